/*
 * Turns a command, the deck's current mode and the avc choice into codes or plans, and sends
 * nothing itself. Fixed answers come from tables, while Rewind, Forward and the frame steps branch
 * on the mode. An empty result, or 0 from StepPauseCode, means there is nothing to send.
 * DeckStepper alone keeps state: Step takes the wheel's movements and Tick the timer's, and both
 * change the same state_, so one object must see both.
 */
#include "koaudio/deckcodes.h"
#include "suite/deckcommands.h"

#include <algorithm>
#include <array>

namespace koaudio {

namespace {

bool In(DWORD mode, std::initializer_list<DWORD> modes)
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

struct TransportCodes {
    int command;
    DWORD avc;
    DWORD device;
};

// Commands whose code does not depend on the mode (Rewind, Forward, the
// frame steps and koedit::ID_DECK_PLAY_PAUSE are worked out below).
constexpr TransportCodes kTransport[] = {
    {koedit::ID_DECK_STOP, 66, 2},      {koedit::ID_DECK_PLAY, 70, 4},       {koedit::ID_DECK_PAUSE, 69, 5},
    {koedit::ID_DECK_SLOW_1_5, 88, 10}, {koedit::ID_DECK_SLOW_1_10, 87, 11}, {koedit::ID_DECK_FAST_X2, 90, 13},
    {koedit::ID_DECK_FAST_X20, 91, 14}, {koedit::ID_DECK_SPEED_X1, 89, 12},  {koedit::ID_DECK_REC, 71, 3},
};

DeckPlan Rewind(DWORD mode)
{
    if (In(mode, {1, 2, 3, 5, 6}))
        return {{7}};
    if (mode == 4)
        return {{2}};
    if (In(mode, {9, 23}))
        return {{4}};
    if (mode == 17)
        return {{9}};
    DeckPlan plan;
    // From mode 8 the first 9 only has to take the deck out of that mode. The 9 after it then
    // waits for a listed mode before 14 goes out.
    if (mode == 8)
        plan.push_back({9, {8}, {}});
    plan.push_back({9, {}, {9, 14, 18, 19, 20, 21, 22, 23}});
    plan.push_back({14});
    return plan;
}

DeckPlan Forward(DWORD mode)
{
    if (In(mode, {1, 2, 4, 5, 6}))
        return {{6}};
    if (mode == 3)
        return {{2}};
    if (In(mode, {8, 17}))
        return {{4}};
    if (mode == 23)
        return {{8}};
    // Mirrors the end of Rewind: from mode 9 the codes are 8, 8, 14. In mode 7 they are 8, 14, and
    // the wait ends at once because 7 is itself in the list.
    DeckPlan plan;
    if (mode == 9)
        plan.push_back({8, {9}, {}});
    plan.push_back({8, {}, {7, 8, 10, 11, 12, 13, 15, 16, 17}});
    plan.push_back({14});
    return plan;
}

// Jog ladder rows: the modes, then forward and back without and with 266.
struct JogRow {
    // Does not own its elements. They live as long as kJog because its braces create them, so a
    // row filled in by later assignment would point at dead storage.
    std::initializer_list<DWORD> modes;
    std::array<DWORD, 2> forward, back;
    DWORD forwardAvc, backAvc;
};

// Each mode stands in one row only, so the row order does not matter. In mode 7, forward gives 13,
// 8 without avc and 141 with it; a 0 means no code.
const JogRow kJog[] = {
    {{7, 16}, {13, 8}, {10, 8}, 141, 140},
    {{8, 17}, {0, 0}, {13, 8}, 0, 141},
    {{9, 23}, {13, 9}, {0, 0}, 150, 0},
    {{10, 11, 14, 18}, {11, 8}, {11, 9}, 143, 147},
    {{12}, {4, 0}, {11, 8}, 135, 143},
    {{13}, {14, 8}, {4, 0}, 145, 135},
    {{15}, {10, 8}, {5, 8}, 140, 138},
    {{19}, {5, 0}, {10, 9}, 142, 148},
    {{20}, {11, 9}, {12, 9}, 147, 149},
    {{21}, {10, 9}, {13, 9}, 148, 150},
    {{22}, {12, 9}, {14, 9}, 149, 151},
};

std::vector<DWORD> Codes(std::array<DWORD, 2> pair)
{
    std::vector<DWORD> codes;
    for (DWORD c : pair)
        if (c)
            codes.push_back(c);
    return codes;
}

} // namespace

DeckPlan TransportPlan(int command, DWORD mode, bool avc)
{
    for (const TransportCodes& t : kTransport)
        if (t.command == command)
            return {{avc ? t.avc : t.device}};
    switch (command) {
    case koedit::ID_DECK_REWIND: return avc ? DeckPlan{{68}} : Rewind(mode);
    case koedit::ID_DECK_FORWARD: return avc ? DeckPlan{{67}} : Forward(mode);
    case koedit::ID_DECK_PREV_FRAME:
        if (avc)
            return {{73}};
        return mode == 8 ? DeckPlan{{9, {8}, {}}, {9}} : DeckPlan{{9}};
    case koedit::ID_DECK_NEXT_FRAME:
        if (avc)
            return {{72}};
        // The command is known but needs no code here; RunPlan treats the empty plan as done.
        if (mode == 7)
            return {};
        if (mode == 21)
            return {{4}};
        return mode == 9 ? DeckPlan{{8, {9}, {}}, {8}} : DeckPlan{{8}};
    case koedit::ID_DECK_PLAY_PAUSE: {
        const bool playing = mode == 7 || mode == 21;
        return {{avc ? (playing ? 69u : 70u) : (playing ? 5u : 4u)}};
    }
    default: return {};
    }
}

std::vector<DWORD> JogStep(DWORD mode, bool forward, bool avc)
{
    for (const JogRow& row : kJog) {
        if (!In(mode, row.modes))
            continue;
        if (avc) {
            const DWORD code = forward ? row.forwardAvc : row.backAvc;
            return code ? std::vector<DWORD>{code} : std::vector<DWORD>{};
        }
        return Codes(forward ? row.forward : row.back);
    }
    return {};
}

// Without avc a level may take two codes: level 3 gives 14, 8 forward and 14, 9 back. Codes drops
// the padding zero, so level 0 back is just 9.
std::vector<DWORD> StepLevelCodes(int level, bool forward, bool avc)
{
    static const DWORD kAvcForward[] = {139, 140, 135, 145}, kAvcBack[] = {146, 148, 149, 151};
    static const std::array<DWORD, 2> kForward[] = {{8, 0}, {10, 8}, {4, 0}, {14, 8}};
    static const std::array<DWORD, 2> kBack[] = {{9, 0}, {10, 9}, {12, 9}, {14, 9}};
    if (level < 0 || level > 3)
        return {};
    if (avc)
        return {forward ? kAvcForward[level] : kAvcBack[level]};
    return Codes(forward ? kForward[level] : kBack[level]);
}

// The two avc mode groups are the ones Step uses to notice a step against the deck, so a change to
// one belongs in the other too.
DWORD StepPauseCode(DWORD mode, bool avc)
{
    if (!avc)
        return 5;
    if (In(mode, {7, 8, 12, 15, 16, 17}))
        return 138;
    if (In(mode, {9, 19, 20, 21, 23}))
        return 142;
    return 0;
}

DeckStepper::Action DeckStepper::Step(bool forward, DWORD mode, Keys keys, DWORD now, bool timerRunning)
{
    Action action;
    if (!timerRunning) {
        action.pauseFirst = true;
        action.startTimer = true;
        action.level = 0;
        state_ = 0;
        lastLevel_ = 0;
        lastTime_ = now;
        return action;
    }
    // Unsigned subtraction stays right when the tick count wraps.
    const DWORD elapsed = now - lastTime_;
    lastTime_ = now;
    if (state_ == 0) {
        state_ = 2;
        // Without keys, 30 ms gives level 2, 70 ms level 1 and 150 ms level 0. Level 0 returns to
        // idle, so the next step is timed afresh and no pause follows from Tick.
        if (elapsed < 50 && !keys.shift && !keys.ctrl) {
            action.level = 2;
        } else if (elapsed >= 100) {
            action.level = keys.ctrl ? 1 : 0;
            if (action.level == 0)
                state_ = 0;
        } else {
            action.level = keys.shift ? 3 : 1;
        }
        lastLevel_ = action.level;
        return action;
    }
    const bool against = forward ? In(mode, {9, 19, 20, 21, 23}) : In(mode, {7, 8, 12, 15, 16, 17});
    if (against) {
        action.reverse = true;
        state_ = 0;
        return action;
    }
    state_ = 2;
    // A level already running is not sent again. Without keys, level 1 rises to 2 once; later
    // steps leave the level at -1 but still set state_ to 2, which puts off the pause.
    if (lastLevel_ == 2 || keys.shift || keys.ctrl) {
        if (keys.shift && lastLevel_ != 3)
            action.level = 3;
        else if (keys.ctrl && lastLevel_ != 1)
            action.level = 1;
    } else {
        action.level = 2;
    }
    if (action.level >= 0)
        lastLevel_ = action.level;
    return action;
}

// The first tick after a step lowers 2 to 1, the second asks for the pause. A step in between
// starts the count again.
bool DeckStepper::Tick()
{
    if (state_ == 2) {
        state_ = 1;
        return false;
    }
    if (state_ == 1) {
        state_ = 0;
        return true;
    }
    return false;
}

} // namespace koaudio
