// The deck panel's tables and rules without a display: its buttons with
// their hit colours, the hit test over the hit map, the shuttle, the deck
// code of each transport command, and the texts of the deck status display.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

namespace navi {

using COLORREF = DWORD; // 0x00BBGGRR

struct NaviButton {
    COLORREF hit;
    int x, y, width, height; // the button's bitmaps
    // Where the hit map carries the row's colour: the shape of the button
    // inside its bitmap, apart from every other button's.
    int hitX, hitY, hitWidth, hitHeight;
    int command;
    int bitmaps[3]; // normal, hot, pressed
    const char* tip;
};

// Rows in hit-test order; the shuttle is row kShuttleRow.
const std::vector<NaviButton>& NaviButtonTable();
inline constexpr int kShuttleRow = 7;
inline constexpr int kShuttleCommand = 319;
inline constexpr int kPanelWidth = 261;
inline constexpr int kPanelHeight = 145;

// Each of red, green and blue to 0, 128 or 255.
COLORREF RoundHitColour(COLORREF value);
// The row whose colour the rounded value is; -1 for none.
int HitRow(COLORREF value);

// The hit map: width x height colours, top row first, drawn from the table.
std::vector<COLORREF> BuildHitMap();
// The row under (x, y) of the map; -1 outside it or over no button.
int HitTest(const std::vector<COLORREF>& map, int x, int y);

// The shuttle's position (0-10) for the pointer's offset from the press.
int ShuttlePosition(int offset);
// The deck code of a position in a deck mode; 0 for none.
DWORD ShuttleCode(int position, int deckMode);

// The deck code of a transport command (310-317, 320-324); 0 for others.
DWORD TransportDeckCode(int command);
// Codes after which the deck stands (its position settles) rather than moves.
bool StationaryDeckCode(DWORD code);
// The awaited deck mode, or its alternative (17 and 8, 23 and 9).
bool DeckModeMatches(int mode, int expected);
// Deck modes in which the tape can be searched (not eject, record or record pause).
bool SearchAllowedInMode(int deckMode);


std::string DvFormatText(DWORD format);
std::string AudioModeText(BYTE audioByte);

} // namespace navi
