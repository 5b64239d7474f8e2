/*
 * Turns wheel notches and button presses into lists of deck command codes; it sends nothing
 * itself, so the caller must issue the codes in order. In jog each notch is looked up by deck
 * mode, otherwise notches drive a shuttle whose speed class depends on their spacing and the keys
 * held. The caller passes the current mode each time and must call TimerTick while the shuttle
 * timer is on, because the ticks are what end a shuttle when the notches stop.
 */
#include "konavi/wheeljog.h"

#include <algorithm>
#include <initializer_list>

namespace navi {

namespace {

bool In(int m, std::initializer_list<int> modes) { return std::find(modes.begin(), modes.end(), m) != modes.end(); }

bool ForwardShuttle(int m) { return In(m, {7, 8, 12, 15, 16, 17}); }
bool ReverseShuttle(int m) { return In(m, {9, 19, 20, 21, 23}); }

// Jog: the code of a step in a deck mode; 0 for none.
DWORD JogCode(int m, bool towardUser)
{
    struct Row {
        std::initializer_list<int> modes;
        DWORD toward, away;
    };
    // No mode stands in two rows, so row order does not matter. A 0 means no code in that
    // direction: mode 9 gives 150 toward the user and nothing away.
    static const Row rows[] = {{{7, 16}, 141, 140}, {{8, 17}, 0, 141}, {{9, 23}, 150, 0}, {{10, 11, 14, 18}, 143, 147},
                               {{12}, 135, 143},    {{13}, 145, 135},  {{15}, 140, 138},  {{19}, 142, 148},
                               {{20}, 147, 149},    {{21}, 148, 150},  {{22}, 149, 151}};
    for (const Row& r : rows)
        if (In(m, r.modes))
            return towardUser ? r.toward : r.away;
    return 0;
}

DWORD SpeedCode(int speedClass, bool towardUser)
{
    // The class indexes these arrays unchecked and must be 0 to 3.
    static constexpr DWORD toward[] = {139, 140, 135, 145};
    static constexpr DWORD away[] = {146, 148, 149, 151};
    return towardUser ? toward[speedClass] : away[speedClass];
}

} // namespace

std::vector<DWORD> WheelJog::Step(bool towardUser, int m, Keys keys, DWORD now)
{
    std::vector<DWORD> codes;
    // These modes ignore the notch and leave the timer and speed state as they were.
    if (In(m, {1, 5, 6}))
        return codes;
    if (In(m, {2, 3}))
        codes.push_back(138);
    else if (m == 4)
        codes.push_back(142);
    if (jog_) {
        if (const DWORD code = JogCode(m, towardUser))
            codes.push_back(code);
        return codes;
    }
    const bool plain = (!keys.shift && !keys.ctrl) || keys.keyboard;
    // The first notch has no earlier one to be timed against, so it starts at class 0 and only
    // records its time.
    if (!timer_) {
        if (!In(m, {10, 14}))
            codes.push_back(138);
        codes.push_back(SpeedCode(0, towardUser));
        timer_ = true;
        state_ = speed_ = 0;
        last_ = now;
        return codes;
    }
    // Unsigned subtraction stays right when the tick counter wraps: last 0xFFFFFFF6 and now 10
    // give 20.
    const DWORD t = now - last_;
    last_ = now;
    int speed = -1;
    if (state_ != 0) {
        // A notch against the running direction ends the shuttle without a speed code. With timer_
        // cleared, the next notch starts afresh.
        if ((towardUser && ReverseShuttle(m)) || (!towardUser && ForwardShuttle(m))) {
            codes.push_back(towardUser ? 138 : 142);
            state_ = 0;
            timer_ = false;
            return codes;
        }
        // Back to 2 on each notch, so that two ticks must pass before TimerTick stops the shuttle.
        state_ = 2;
        if (speed_ != 2 && plain)
            speed = 2;
        else if (keys.shift && speed_ != 3)
            speed = 3;
        else if (keys.ctrl && !keys.keyboard && speed_ != 1)
            speed = 1;
    } else {
        state_ = 2;
        // Without keys, a gap of 30 selects class 2, 70 class 1 and 120 class 0. Class 0 keeps
        // state_ at 0, so the next notch is timed again.
        if (t < 50 && plain) {
            speed = 2;
        } else if (t >= 100) {
            speed = 1;
            if (!keys.ctrl || keys.keyboard) {
                state_ = 0;
                speed = 0;
            }
        } else {
            speed = keys.shift ? 3 : 1;
        }
    }
    // speed is still -1 when the class stays the same, and no code is repeated.
    if (speed >= 0) {
        speed_ = speed;
        codes.push_back(SpeedCode(speed, towardUser));
    }
    return codes;
}

std::vector<DWORD> WheelJog::StopShuttle(int m)
{
    std::vector<DWORD> codes;
    if (ForwardShuttle(m))
        codes.push_back(138);
    else if (ReverseShuttle(m))
        codes.push_back(142);
    // timer_ is left to the callers, which both clear it.
    state_ = 0;
    return codes;
}

std::vector<DWORD> WheelJog::TimerTick(int m)
{
    std::vector<DWORD> codes;
    // A notch leaves 2, the first tick makes it 1 and the second stops the shuttle. At state 0 a
    // single tick just ends the timer, with no code.
    if (state_ == 2)
        state_ = 1;
    else if (state_ == 1)
        codes = StopShuttle(m);
    if (state_ == 0)
        timer_ = false;
    return codes;
}

std::vector<DWORD> WheelJog::MiddlePress()
{
    std::vector<DWORD> codes;
    if (jog_)
        codes.push_back(138);
    jog_ = !jog_;
    return codes;
}

std::vector<DWORD> WheelJog::RightPress(int m)
{
    if (jog_)
        return In(m, {10, 14}) ? std::vector<DWORD>{} : std::vector<DWORD>{69};
    // With no shuttle under way the press does nothing.
    if (!timer_ && state_ == 0)
        return {};
    std::vector<DWORD> codes = StopShuttle(m);
    timer_ = false;
    return codes;
}

std::vector<DWORD> WheelJog::ToggleJog(int m)
{
    std::vector<DWORD> codes;
    // Unlike MiddlePress, leaving jog here depends on the mode: none for 10 and 14, 142 for 4,
    // otherwise 138.
    if (jog_ && !In(m, {10, 14}))
        codes.push_back(m == 4 ? 142 : 138);
    jog_ = !jog_;
    return codes;
}

DWORD WheelJog::PlayPauseCode(int m, bool avcCommands)
{
    if (m == 7 || m == 21)
        return avcCommands ? 69 : 5;
    return avcCommands ? 70 : 4;
}

} // namespace navi
