/*
 * Sends deck codes and waits for their effect by polling the mode and position in the information
 * block while messages are dispatched. The public operations take a Guard first; the private
 * helpers assume it is held, so code inside an operation must call SendNow or Await, as Send and
 * SendAndAwait would find the deck busy. The plan waits and the end search run on Pump and
 * PumpUntil, which also ask for cancellation, while Await leaves its wait to the engine.
 * FindTapeEnd builds on all of these: a fast pass, a slow pass, then single steps.
 */
#include "koaudio/decktalk.h"

#include "kovacore/kovaapi.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>

namespace koaudio {

namespace {

constexpr DWORD kPlanWaitMs = 10000;
// How often the end search repeats its speed command while the deck gets there.
constexpr DWORD kResendMs = 200;

bool Contains(const std::vector<DWORD>& modes, DWORD mode)
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

} // namespace

// Marks the deck busy for one scope. taken_ is read before the flag is set, and only the guard
// that took it clears it, so a refused nested operation cannot release the outer one.
class DeckTalk::Guard {
public:
    explicit Guard(bool& busy) : busy_(busy), taken_(!busy) { busy_ = true; }
    ~Guard()
    {
        if (taken_)
            busy_ = false;
    }
    bool Taken() const { return taken_; }

private:
    bool& busy_;
    bool taken_;
};

DeckTalk::DeckTalk(CAVIThread& engine, DeckInfo info, std::function<bool()> cancelled)
    : engine_(engine), info_(info), cancelled_(std::move(cancelled))
{
}

bool DeckTalk::Pump(DWORD ms)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        if (cancelled_ && cancelled_())
            return false;
        if (!PumpOneMessage())
            Sleep(2);
    }
    return true;
}

// The condition is tested first, so one that already holds succeeds even with no time left.
// Time-out and cancel both give false; a caller that must tell them apart asks cancelled_ again.
bool DeckTalk::PumpUntil(const std::function<bool()>& condition, DWORD ms)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= ms || (cancelled_ && cancelled_()))
            return false;
        if (!PumpOneMessage())
            Sleep(2);
    }
    return true;
}

bool DeckTalk::SendNow(DWORD code)
{
    // The engine's sender retries a busy mailbox for at most 10 s.
    return KdvIsConnectedDV() && engine_.IssueDeckCommand(code).Ok();
}

bool DeckTalk::Send(DWORD code)
{
    Guard guard(busy_);
    return guard.Taken() && SendNow(code);
}

bool DeckTalk::WaitModes(const std::vector<DWORD>& whileModes, const std::vector<DWORD>& untilModes)
{
    if (whileModes.empty() && untilModes.empty())
        return true;
    // whileModes decides alone when it is not empty; untilModes is then ignored.
    return PumpUntil(
        [&] {
            const DWORD mode = info_.Mode();
            return whileModes.empty() ? Contains(untilModes, mode) : !Contains(whileModes, mode);
        },
        kPlanWaitMs);
}

bool DeckTalk::RunPlan(const DeckPlan& plan)
{
    Guard guard(busy_);
    if (!guard.Taken())
        return false;
    for (const DeckStep& step : plan) {
        // A failed send drops the rest of the plan. A step with code 0 only waits.
        if (step.code && !SendNow(step.code))
            return false;
        // A wait that runs out goes on with the next step, as the deck may
        // simply answer slowly.
        WaitModes(step.whileModes, step.untilModes);
    }
    return true;
}

bool DeckTalk::Await(DWORD code, DWORD mode, bool settled, bool)
{
    // The engine's wait: at most 20 s, dispatching messages on this thread.
    return engine_.DeckCommandAndWait(code, static_cast<LONG>(mode), settled).Ok();
}

bool DeckTalk::SendAndAwait(DWORD code, DWORD mode, bool settled, bool avc)
{
    Guard guard(busy_);
    return guard.Taken() && Await(code, mode, settled, avc);
}

bool DeckTalk::PauseFromStop(bool avc)
{
    Guard guard(busy_);
    if (!guard.Taken())
        return false;
    // With avc one code chosen by the mode is enough and nothing is awaited. Otherwise play must
    // reach mode 7 before the pause is sent, and the first failure ends the chain.
    if (avc)
        return SendNow(info_.Mode() == 4 ? 142 : 138);
    return SendNow(4) && WaitModes({}, {7}) && SendNow(5) && WaitModes({}, {10, 14});
}

// Runs the tape towards the border of the recorded part and pauses there. Without a position the
// tape is taken to be past the end and runs back until one appears; with a position it runs
// forward until it is lost. reverse tells the caller which way the pass went.
DeckTalk::EndSearch DeckTalk::SearchPass(bool fast, bool& reverse, bool avc)
{
    reverse = !info_.HasPosition();
    const DWORD direction = reverse ? 9 : 8, pauseMode = reverse ? 14 : 10;
    const std::vector<DWORD> targets = reverse ? (fast ? std::vector<DWORD>{23, 9} : std::vector<DWORD>{20, 9})
                                               : (fast ? std::vector<DWORD>{17, 8} : std::vector<DWORD>{12, 8});
    Await(direction, pauseMode, true, avc);
    if (!Pump(1000))
        return EndSearch::Cancelled;
    int changes = 0;
    DWORD last = info_.TrackNumber();
    // Backdated by one interval so that the first speed command goes out at once.
    DWORD lastSent = GetTickCount() - kResendMs;
    const bool shuttled = PumpUntil(
        [&] {
            if (GetTickCount() - lastSent >= kResendMs) {
                KdvDeckControl(fast ? 14 : 10);
                lastSent = GetTickCount();
            }
            if (info_.TrackNumber() != last) {
                last = info_.TrackNumber();
                ++changes;
            }
            // Going forward, the mode alone is not enough: the track number must have changed at
            // least four times, or the position be lost already.
            return Contains(targets, info_.Mode()) && (reverse || !info_.HasPosition() || changes > 3);
        },
        10000);
    if (!shuttled)
        return cancelled_ && cancelled_() ? EndSearch::Cancelled : EndSearch::NoDevice;
    // Watch the tape: the deck stopping means the whole tape is recorded.
    for (;;) {
        if (!Pump(20))
            return EndSearch::Cancelled;
        if (info_.Mode() == 2)
            return EndSearch::NoEnd;
        if (reverse ? info_.HasPosition() : !info_.HasPosition()) {
            if (reverse)
                break;
            // A short gap in the position is not the end: it must still be missing after half a
            // second.
            if (!Pump(500))
                return EndSearch::Cancelled;
            if (!info_.HasPosition())
                break;
        }
    }
    Await(5, pauseMode, true, avc);
    return EndSearch::Found;
}

DeckTalk::EndSearch DeckTalk::FindTapeEnd(bool avc)
{
    Guard guard(busy_);
    if (!guard.Taken())
        return EndSearch::Cancelled;
    const DWORD mode = info_.Mode();
    if (mode != 7 && mode != 10 && mode != 14)
        Await(2, 2, true, avc);
    Await(4, 7, false, avc);
    Await(5, 10, true, avc);
    if (!Pump(7000))
        return EndSearch::Cancelled;
    bool reverse = false;
    // The slow pass chooses its direction anew, so it can run back over what the fast pass
    // overshot. Its reverse then steers the fine steps.
    for (bool fast : {true, false}) {
        const EndSearch pass = SearchPass(fast, reverse, avc);
        if (pass != EndSearch::Found)
            return pass;
    }
    // Fine steps, one a second, until the recorded part's last frame.
    for (int changes = 0; changes < 30000; ++changes) {
        if (!Pump(1000))
            return EndSearch::Cancelled;
        // After a backward pass the tape steps forward until the position is lost. After a forward
        // pass it steps back until a position shows, then one step forward, so both ways finish
        // just past the last frame with a position.
        if (reverse) {
            if (!info_.HasPosition())
                break;
            Await(8, 10, false, avc);
        } else {
            if (info_.HasPosition()) {
                Await(8, 10, true, avc);
                break;
            }
            Await(9, 14, false, avc);
        }
    }
    return EndSearch::Found;
}

} // namespace koaudio
