// Whether a change of the program's activation, as the window system reports
// it, is one the program's windows are told of (WM_ACTIVATEAPP).
//
// A window of the program that is shown and gone again before the window
// system activated it (a dialog ended at once, a progress window of a short
// job) leaves that activation in the queue with no window: the system then
// reports the program inactive although no other program took the focus.
// Such a loss is not passed on; the frame takes the focus back instead, as an
// owner is activated when its owned window goes. Repeats of the state last
// passed on are dropped.
#pragma once

#include <chrono>
#include <optional>
#include <set>

namespace ui {

class ActivationRule {
public:
    using Clock = std::chrono::steady_clock;
    enum class Step {
        Deliver,  // tell the windows
        Ignore,   // the windows already know
        TakeBack, // a stray loss: activate the frame again, tell nobody
    };

    // How long after an unactivated window went a loss counts as its echo.
    static constexpr Clock::duration kEchoLimit = std::chrono::seconds(2);

    // A top window of the program shown, activated, hidden or destroyed.
    void Shown(const void* window) { unactivated_.insert(window); }
    void Activated(const void* window) { unactivated_.erase(window); }
    void Gone(const void* window, Clock::time_point now);

    // The window system's report of the program's state.
    Step Changed(bool active, Clock::time_point now);
    // The windows were told directly (a posted WM_ACTIVATEAPP).
    void Told(bool active) { told_ = active; }

private:
    std::set<const void*> unactivated_;
    std::optional<Clock::time_point> strayGone_;
    std::optional<bool> told_;
};

} // namespace ui
