// The view's deck jog and shuttle from the mouse wheel, the middle and right
// buttons and their keys, without a display: each input gives the deck
// codes to send (in order) and whether the wheel timer runs.
#pragma once

#include "platform/wintypes.h"

#include <vector>

namespace navi {

inline constexpr UINT kWheelTimerMs = 250;

class WheelJog {
public:
    struct Keys {
        bool shift = false, ctrl = false;
        bool keyboard = false; // a step of Ctrl+comma or Ctrl+period
    };

    // One wheel step toward the user (or away) in deck mode m at time now.
    std::vector<DWORD> Step(bool towardUser, int m, Keys keys, DWORD now);
    // The wheel timer fired.
    std::vector<DWORD> TimerTick(int m);
    // The middle button went down: leaves or enters jog mode.
    std::vector<DWORD> MiddlePress();
    // The right button went down.
    std::vector<DWORD> RightPress(int m);
    // Ctrl+Alt+Enter: jog mode on or off.
    std::vector<DWORD> ToggleJog(int m);
    // Ctrl+Alt+F2: play or pause; avcCommands is adjustment 266.
    static DWORD PlayPauseCode(int m, bool avcCommands);

    bool JogMode() const { return jog_; }
    bool TimerRunning() const { return timer_; }
    int ShuttleState() const { return state_; }
    int SpeedClass() const { return speed_; }

private:
    std::vector<DWORD> StopShuttle(int m);

    bool jog_ = false;
    bool timer_ = false;
    int state_ = 0;
    int speed_ = 0;
    DWORD last_ = 0;
};

} // namespace navi
