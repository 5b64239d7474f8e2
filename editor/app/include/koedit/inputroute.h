// What the editor does with a wheel turn, a key, a middle-button press and a
// file named for opening: decisions without a display, taken on the state
// the windows report.
#pragma once

#include <string>

namespace koedit {

struct WheelState {
    bool viewActive = true;
    bool batchCapture = false; // the batch-capture dialog runs
    bool inWheel = false;      // a wheel turn is being handled
    bool outputActive = false; // the engine's device output
    bool rightButton = false;
    bool boardWait = false;
};

enum class WheelAction {
    Framework, // the turn goes on to the window under the mouse
    Swallow,   // consumed, nothing done
    DeckJog,   // the view's deck jog with direction
    LineStep,  // the timeline's line step, right when direction is 1
};

struct WheelDecision {
    WheelAction action = WheelAction::Framework;
    int direction = 0;                // 1 when the wheel turned towards the user
    bool suppressContextMenu = false; // the right button was held
};

WheelDecision RouteWheel(const WheelState& state, bool towardsUser);

// Key codes as the system gives them: 0xDB and 0xDD are the keys right of
// P ("[" and "]" on a US keyboard).
inline constexpr int kVkOem4 = 0xDB, kVkOem6 = 0xDD;
// The default fade command of a key: Ctrl with 0xDB fade in (ID_FADE_IN_DEFAULT), Ctrl
// and Shift with 0xDD fade out (ID_FADE_OUT_DEFAULT); 0 for any other key.
int FadeCommandOfKey(int virtualKey, bool ctrl, bool shift);

// A middle-button press and its release (the frame sees them as cursor
// messages). Press says what to run; nothing while the capture is busy or a
// press is already being handled.
class MiddleButton {
public:
    enum class Action { None, Scrub, DeckPlayPause };
    Action Press(bool captureBusy, bool outputActive, bool boardWait);
    void Release(bool captureBusy);
    bool Down() const { return down_; }

private:
    bool down_ = false;
};

// Where a file named on the command line (or by the sibling) goes once the
// main view has painted: by its extension, either case.
enum class OpenTarget { Ignore, MainTrack, ClipBin, Project };
OpenTarget DeferredOpenTarget(const std::string& path);

} // namespace koedit
