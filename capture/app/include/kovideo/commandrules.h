// When the main view's menu commands are enabled, decided without a display
// from the view's conditions.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <vector>

namespace kovideo {

struct ViewConditions {
    bool listMode = false;       // L: the play list plays as one sequence
    bool serving = false;        // S: the view serves a clip record of the editor
    bool bridge = false;         // B: the view plays for the smart playback bridge
    bool searching = false;      // Q
    bool capturing = false;      // CAP
    bool syncRec = false;        // R: record to tape armed
    bool restartPending = false; // T
    bool open = false;           // O: the engine has a clip or sequence open
    bool sequence = false;       // E: a sequence engine exists
    bool playListShown = false;  // P
    bool selection = false;      // sel
    bool driverBusy = false;     // DRV: driver state 256, 257 or 258
    bool dvConnected = false;    // DV
    bool listEmpty = true;
    bool clipboardHasPath = false;
    bool hasPath = false; // the document has a path
    bool canUseBoardJob = false;
    bool streamRunning = false;  // the board's DV stream runs
    bool fileFrameShown = false; // a frame of a file is on the board
    bool dvcam = false;          // DV format adjustment 257
    LONG in = 0, out = 0, current = 0;
};

// Whether the command is enabled; nothing for a command that is always
// enabled or is not one of the view's.
std::optional<bool> CommandEnabled(int id, const ViewConditions& c);
// The commands CommandEnabled decides.
const std::vector<int>& ConditionalCommands();

} // namespace kovideo
