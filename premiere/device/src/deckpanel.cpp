/*
 * Maps a control and the deck's mode to a command code, a lit button or a display text. The
 * functions keep no state and send nothing; the dialog passes in the current mode and sends what
 * comes back.
 */
#include "deckdialog.h"

#include "dv/dvformat.h"

#include <algorithm>

namespace DeckPanel {
namespace {

bool StoppedOrWinding(BYTE mode) { return mode >= 2 && mode <= 4; }
bool InPause(BYTE mode) { return mode == 10 || mode == 14; }
bool ReverseMoving(BYTE mode) { return mode == 4 || mode == 9 || (mode >= 18 && mode <= 23); }

} // namespace

DWORD ButtonCommand(int id, BYTE mode)
{
    // Four buttons have two codes: fast forward gives 131 in modes 2 to 4 and 145 in the others.
    const bool still = StoppedOrWinding(mode);
    switch (id) {
    case kStop: return 130;
    case kPlay: return 135;
    case kPause: return 69;
    case kReview: return still ? 132 : 151;
    case kFastForward: return still ? 131 : 145;
    case kPrevious: return still ? 142 : 146;
    case kNext: return still ? 138 : 139;
    default: return kNoCommand;
    }
}

int Highlight(bool connected, bool shuttling, BYTE mode)
{
    if (!connected)
        return -1;
    // Tested before the mode, so the pause button stays lit throughout a shuttle.
    if (shuttling)
        return 2;
    switch (mode) {
    case 2: return 0;
    case 3:
    case 8:
    case 13:
    case 17: return 4;
    case 4:
    case 9:
    case 22:
    case 23: return 3;
    case 6:
    case 10:
    case 14: return 2;
    case 7:
    case 16: return 1;
    default: return -1;
    }
}

DWORD ShuttleRestCommand(BYTE mode)
{
    if (InPause(mode))
        return kNoCommand;
    // Mode 9 gives 142, mode 7 gives 138.
    return ReverseMoving(mode) ? 142 : 138;
}

DWORD ShuttleCommand(int position, BYTE mode)
{
    // Indexed by position + 5: -5 gives 151 and 3 gives 135. The 0 in the middle is not reached,
    // since position 0 is handled first.
    static constexpr DWORD kCodes[11] = {151, 150, 149, 148, 147, 0, 143, 140, 135, 141, 145};
    if (position == 0) {
        if (InPause(mode))
            return kNoCommand;
        // Mode 4 is not counted as reverse here, unlike in ShuttleRestCommand.
        return mode == 9 || (mode >= 18 && mode <= 23) ? 142 : 138;
    }
    return position < -5 || position > 5 ? kNoCommand : kCodes[position + 5];
}

DWORD WheelCommand(int delta, BYTE mode)
{
    if (mode == 1 || mode == 5 || mode == 6)
        return kNoCommand;
    // The wheel steps only a paused deck; in other accepted modes the first turn just pauses it.
    if (InPause(mode))
        return delta < 0 ? 139 : 146;
    return 138;
}

std::string TimecodeText(const DeckTimecode& tc, bool valid, bool dropFrame)
{
    if (!valid)
        return dropFrame ? "--;--;--;--" : "--:--:--:--";
    // This panel marks drop frame between every field, not only before the frames.
    std::string text = dvformat::FormatTimecode(tc.hours, static_cast<int>(tc.minutes), static_cast<int>(tc.seconds),
                                                        static_cast<int>(tc.frames));
    if (dropFrame)
        std::replace(text.begin(), text.end(), ':', ';');
    return text;
}

} // namespace DeckPanel
