// What the capture command does, decided without a display: whether it is
// taken, how its target file is chosen and what the user is asked, and
// whether the job records the input as it comes or starts the deck from
// where it stands in playback pause.
#pragma once

#include "kovadrv/deckstatus.h"
#include "platform/wintypes.h"

#include <functional>
#include <optional>
#include <string>

namespace kovideo {

// The view's state the command waits on.
struct CaptureConditions {
    bool callbackRegistered = false; // the board's frames reach the view
    bool dvConnected = false;
    bool restartPending = false;     // the preview restarts after a hand-over
    bool engineIdle = false;         // no job of the engine runs
    bool linked = false;             // the view serves the editor
    bool scrubbing = false;
    bool outputActive = false;       // a clip plays out to the board
    bool searching = false;
};
bool CaptureTaken(const CaptureConditions& c);

// What the target file is when the command is given.
struct CaptureTargetFacts {
    bool hasPath = false;       // the document names a file
    bool fileExists = false;    // that file is on disk
    bool playListHolds = false; // a play list entry holds it open
};
struct CaptureTargetSettings {
    bool createNewFileName = false; // captures go to numbered free names
    bool checkOverwrite = false;    // ask before writing over a file
};
enum class CaptureTargetStep {
    Write,            // the document's file as it stands
    NumberedInFolder, // a free numbered name from the name setting, in the capture folder
    NumberedBeside,   // a free numbered name beside the existing file
    AskForFile,       // the capture file dialog names it
    RefuseHeldOpen,   // the sharing violation is shown, nothing changes
    AskOverwrite,     // the overwrite question decides
};
CaptureTargetStep CaptureTargetFor(const CaptureTargetFacts& facts, const CaptureTargetSettings& settings);
// The overwrite question's text for the file.
std::string OverwriteQuestion(const std::string& path);

// The job the command starts once the target is chosen and the view stopped.
struct CaptureJob {
    LONG mode = 0;                   // kJobCapture or kJobDeckCapture
    std::optional<LONG> deckStart;   // the deck capture's first tape frame
    bool startPaused = false;        // the input capture waits paused for its start
    bool operator==(const CaptureJob&) const = default;
};
struct CaptureJobFacts {
    bool outputActive = false;
    bool shiftHeld = false;   // Shift at the command: start paused
    LONG subcodeFrame = -1;   // the newest frame's subcode time code as a tape frame, -1 for none
};
// A deck that has answered standing in playback pause (and no output runs)
// is captured from its position: the subcode's, else the one the driver is
// asked for (askDeckFrame, called only then; -1 for none). Without a
// position the input is captured as it comes.
CaptureJob PlanCaptureJob(const kovadrv::DeckStatus& status, const CaptureJobFacts& facts,
                          const std::function<LONG()>& askDeckFrame);

// A deck in playback pause (either way) shows one frame over and over: a
// still's second frame needs a frame step, and the sound of a repeated
// frame is not played again.
bool DeckShowsOneFrame(int mode);

} // namespace kovideo
