// The deck transport panel's rules without a display: its buttons found by
// colour in a hit map, the shuttle strip's speed bands, the commands with
// their guards and deck codes, the retrying deck command sender and the
// stop of a running deck before the application uses the board.
#pragma once

#include "platform/wintypes.h"

#include <QImage>
#include <QPoint>

#include <functional>
#include <vector>

namespace kovideo {

// One button of the panel: its colour in the hit map (0x00BBGGRR), its
// top-left corner and size, and its command.
struct DeckButton {
    COLORREF hitColour;
    QPoint position;
    int width, height;
    int command;
};
// The nine buttons and the shuttle strip; the Sync Rec button's row.
const std::vector<DeckButton>& DeckButtonTable();
inline constexpr int kSyncRecRow = 7;
inline constexpr int kShuttleRow = 9;
inline constexpr int kShuttleCommand = 32826;
inline constexpr int kSyncRecCommand = 32825;
inline constexpr int kDeckPanelWidth = 140, kDeckPanelHeight = 132;

// The hit map: every button's area in its exact colour, black elsewhere.
QImage DrawDeckHitMap();
// The colours of a hit map as COLORREF values, top row first.
std::vector<COLORREF> HitMapColours(const QImage& map);

// The row under (x, y), -1 for none (outside, background, or Sync Rec
// while it is disabled).
int DeckHitTest(const std::vector<COLORREF>& map, int width, int height, int x, int y, bool syncRecEnabled);

// The shuttle position 0..10 for a horizontal offset from the press (5 is
// the centre, -6 to 5).
int ShuttlePosition(int offset);
// The deck code of a shuttle position; 0 for none (the centre while the
// deck already stands in playback pause).
DWORD ShuttleCode(int position, int deckMode);

// How a panel command treats the owner's playback first.
enum class StopOwner { No, Yes, OnlyDvcpro };
struct DeckCommandRule {
    int command;
    bool guarded; // dropped while the application's deck-mode check refuses
    StopOwner stopOwner;
    DWORD code; // 0: the shuttle's code by position
};
// The rule of a panel command; null for none.
const DeckCommandRule* FindDeckCommand(int command);

// KdvDeckControl repeated while a DV device is connected, for at most 10 s,
// with one message dispatched between tries. What it calls is replaceable.
class DeckCommandSender {
public:
    struct Calls {
        std::function<BOOL(DWORD code)> control;
        std::function<bool()> connected;
        std::function<DWORD()> clock; // milliseconds
        std::function<void()> pump;   // one message, the wheel dropped
    };
    DeckCommandSender();
    explicit DeckCommandSender(Calls calls) : calls_(std::move(calls)) {}

    // FALSE without a device, after 10 s of refusals, and at once while a
    // send of this sender is under way (a message dispatched meanwhile).
    BOOL SendDeckCommand(DWORD code);
    bool Busy() const { return busy_; }
    static constexpr DWORD kRetryMs = 10000;

private:
    Calls calls_;
    bool busy_ = false;
};

// What stopping a running deck reads of the board.
struct DeckState {
    bool usable = true; // the application's deck-mode check passed
    bool connected = false;
    DWORD driverState = 0;
    bool streamRuns = false;
    int deckMode = 0;
    BYTE status = 0;     // bit 0x40: the deck answered
    bool dvcpro = false; // DV format 258
};
// Whether the deck must be sent its stop (device-independent code 130).
bool DeckNeedsStop(const DeckState& s);

// Stops a running deck before the application uses the board; with wait,
// waits (at most 5 s, then 500 ms more once it stopped) while the user
// interface keeps running. read gives the board's state, pump runs one
// round of the user interface.
void StopDeckIfRunning(DeckCommandSender& sender, bool wait, const std::function<DeckState()>& read,
                       const std::function<void()>& pump);

} // namespace kovideo
