/*
 * Brings the tape to a target frame on a thread of its own, in stages that get slower and more
 * exact. JumpTo measures the distance: a far target goes through CoarseApproach, which winds and
 * then searches at speed, and both near and far ones end in FineApproach, which plays close and
 * steps frame by frame. The stages read the position again after moving the tape, because it runs
 * on before it stands. The target and the window to notify must be set before Start, since the
 * thread reads them without a lock.
 */
#include "navisearch/jumpsearch.h"

#include "media/deckstate.h"
#include "navicontrols/decktable.h"
#include "navicontrols/dvframeinfo.h"
#include "navicontrols/naviprofile.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <cstdlib>
#include <string>

namespace navi {

namespace {

constexpr DWORD kPlayLimitMs = 40000;
constexpr DWORD kStallLimitMs = 60000;
constexpr int kMaxStepChanges = 300;

// With the hours in the top byte, packed time codes compare in tape order as plain integers, which
// Wind relies on: 01:02:03:04 becomes 0x01020304.
DWORD PackTimecode(const CTimeCode& tc)
{
    return DWORD{tc.m_hours} << 24 | DWORD{tc.m_minutes} << 16 | DWORD{tc.m_seconds} << 8 | tc.m_frames;
}

CTimeCode UnpackTimecode(DWORD packed)
{
    CTimeCode tc;
    tc.m_hours = static_cast<WORD>(packed >> 24 & 0xFF);
    tc.m_minutes = static_cast<WORD>(packed >> 16 & 0xFF);
    tc.m_seconds = static_cast<WORD>(packed >> 8 & 0xFF);
    tc.m_frames = static_cast<WORD>(packed & 0xFF);
    return tc;
}

constexpr const char* kJumpSection = "Jump";

const NaviProfileKey<JumpSettings> kJumpKeys[] = {
    {"Pre-roll", &JumpSettings::preroll, 8},
    {"FrameStepSec", &JumpSettings::frameStepSec, 1},
    {"FrameStepFrame", &JumpSettings::frameStepFrame, 0},
    {"Vr", &JumpSettings::vr, 0, false},
    {"Sp", &JumpSettings::sp, 0, false},
};

} // namespace

JumpSettings LoadJumpSettings() { return LoadNaviProfileKeys(kJumpSection, kJumpKeys); }

void SaveJumpSettings(const JumpSettings& s) { SaveNaviProfileKeys(kJumpSection, kJumpKeys, s); }

CJumpSearchThread::CJumpSearchThread(SearchDeck& deck, bool pal, bool dropFrame)
    : DeckDriver(deck, pal, dropFrame), settings_(LoadJumpSettings())
{
}

CJumpSearchThread::~CJumpSearchThread()
{
    // A thread that has finished is still joinable and must be joined before it is destroyed. The
    // settings are saved after that, when no other thread uses them.
    if (thread_.joinable()) {
        Cancel();
        thread_.join();
    }
    SaveJumpSettings(settings_);
}

bool CJumpSearchThread::Start()
{
    if (running_.load())
        return false;
    // Assigning to a joinable std::thread ends the program, so the finished thread of the last
    // jump is joined first.
    if (thread_.joinable())
        thread_.join();
    running_.store(true);
    enabled_.store(true);
    // Cleared before the thread starts: a cancel left over from the last jump would make
    // CanContinue false and end this one at once.
    cancel_.store(false);
    reached_.store(false);
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool CJumpSearchThread::CanContinue() { return enabled_.load() && !cancel_.load() && deck_.Connected(); }

void CJumpSearchThread::Run()
{
    deck_.SetCaptureBusy(true);
    reached_.store(JumpTo(target));
    deck_.SetCaptureBusy(false);
    PostMessage(notifyWindow, WM_COMMAND, kJumpEnded, 0);
    // After a cancel the deck is stopped for sure: the stop is retried while
    // the deck is still busy with the last command, and awaited.
    if (cancel_.exchange(false)) {
        CommandAndWait(deck::kAvcStop, deck::kModeStopped, false);
        if (DeckMode() != deck::kModeStopped)
            CommandAndWait(deck::kAvcStop, deck::kModeStopped, false);
    }
    // Falls after the stop sequence, so Start refuses a new jump while this one still drives the
    // deck.
    running_.store(false);
}

bool CJumpSearchThread::JumpTo(LONG t)
{
    if (!deck_.Connected())
        return false;
    DWORD delay = 0;
    // Read before the play and pause below change the mode; the delay chosen from it is spent only
    // after them.
    const int mode = DeckMode();
    if (settings_.vr) {
        if (mode == 8 || mode == 9 || mode == 2)
            delay = 5000;
        else if (mode == 3 || mode == 4)
            delay = 8000;
    } else if (dvcpro) {
        SendCommand(deck::kAvcForwardPause);
    }
    LONG position = GetTapePosition();
    if (position == t)
        return true;
    // Playing until the position moves and then pausing gives a settled reading. The results are
    // not checked, because a failure shows in the position read below.
    if (position == -1 || std::labs(position - t) > rate_) {
        CommandAndWait(deck::kAvcPlay, deck::kModePlaying, true);
        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
    }
    WaitFor([&] { return GetTapePosition() != -1; }, 2000);
    if (delay)
        Wait(delay);
    position = GetTapePosition();
    if (position == -1) {
        SendMessage(notifyWindow, WM_COMMAND, kJumpNoTimecode, 0);
        return false;
    }
    // Below ten seconds winding and searching are skipped: at 30 frames a second, 299 frames go
    // straight to the fine approach and 300 take the coarse one first.
    if (std::labs(position - t) < 10L * rate_)
        return FineApproach(t);
    return CoarseApproach(t) && FineApproach(t);
}

bool CJumpSearchThread::CoarseApproach(LONG t)
{
    const LONG preroll = PrerollFrames(settings_, rate_);
    // Aims short of the target by the pre-roll, but not below frame 0: with 240 frames of
    // pre-roll, target 1000 gives 760 and target 100 gives 0.
    const LONG aim = t < preroll ? 0 : t - preroll;
    if (!Wait(1000))
        return false;
    LONG w = GetTapePosition();
    if (w == -1) {
        if (CommandAndWait(deck::kAvcPlay, deck::kModePlaying, true)) {
            if (!Wait(1000))
                return false;
            WaitFor([&] { return StatusValid() && (w = GetTapePosition()) != -1; }, 10000);
            if (!CanContinue())
                return false;
        }
        if (w == -1) {
            // No frames with time code: rewind and read the deck's own.
            CommandAndWait(deck::kStopAnyMode, deck::kModeStopped, true);
            if (SendCommand(deck::kAvcRewind) == 2)
                return false;
            if (!WaitFor([&] { return StatusValid() && DeckMode() != deck::kModeStopped; }, kDeckWaitLimitMs))
                return false;
            DWORD packed = kNoDeckTimecode;
            // This loop has no time limit of its own; a deck that stops, loses its tape or may not
            // continue ends it and the jump.
            while ((packed = deck_.DeckTimecode()) == kNoDeckTimecode) {
                const int now = DeckMode();
                if (now == deck::kModeNoTape || now == deck::kModeStopped || !CanContinue())
                    return false;
                Yield();
            }
            // The tape may still be rewinding, so this is where it was at that moment, enough to
            // choose a direction and judge the distance.
            w = TimecodeToFrameNumber(UnpackTimecode(packed), pal_, dropFrame_);
        }
    }
    if (!Wind(aim, w))
        return false;
    return SearchInto(aim, w);
}

// Winds when the aim lies more than two minutes away, by the deck's own
// time code (no frames arrive while the tape winds), to 90 seconds short of
// it; then plays and pauses to read the position again.
bool CJumpSearchThread::Wind(LONG aim, LONG& w)
{
    const bool rewind = w >= aim;
    const LONG distance = rewind ? w - aim : aim - w;
    if (distance <= 120L * rate_)
        return true;
    // At 30 frames a second and an aim of 10000, a rewind is stopped from frame 12700 down and a
    // forward wind from 7300 up.
    const LONG markFrame = rewind ? aim + 90L * rate_ : std::max(0L, aim - 90L * rate_);
    const DWORD mark = PackTimecode(FrameNumberToTimecode(static_cast<DWORD>(markFrame), pal_, dropFrame_));
    CommandAndWait(deck::kAvcStop, deck::kModeStopped, true);
    if (SendCommand(rewind ? deck::kAvcRewind : deck::kAvcWindForward) == 2)
        return false;
    if (!WaitFor([&] { return StatusValid() && DeckMode() != deck::kModeStopped; }, kDeckWaitLimitMs))
        return false;
    DWORD last = kNoDeckTimecode;
    const bool reading = WaitFor([&] { return (last = deck_.DeckTimecode()) != kNoDeckTimecode; }, 10000);
    if (!CanContinue())
        return false;
    int beyond = 0, same = 0;
    // Two polls in a row at or past the mark end the wind, so one stray reading does not. Thirty
    // polls in a row that repeat the reading before them end it too, as when the tape stands at
    // its end. A poll without time code leaves beyond as it is.
    while (reading && beyond < 2 && same < 30) {
        if (!CanContinue())
            return false;
        const DWORD now = deck_.DeckTimecode();
        if (now != kNoDeckTimecode)
            beyond = (rewind ? now <= mark : now >= mark) ? beyond + 1 : 0;
        same = now == last ? same + 1 : 0;
        last = now;
        Yield();
    }
    CommandAndWait(deck::kAvcStop, deck::kModeStopped, true);
    if (SendCommand(deck::kAvcPlay) == 2)
        return false;
    WaitFor([&] { return GetTapePosition() != -1; }, 10000);
    CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
    // May be -1 if no time code came up; SearchInto handles that.
    w = GetTapePosition();
    return CanContinue();
}

// The fastest search towards the aim, until two readings in a row fall into
// the minute before it.
bool CJumpSearchThread::SearchInto(LONG aim, LONG w)
{
    const LONG preroll = PrerollFrames(settings_, rate_);
    DWORD code;
    int expected;
    // Tested apart because -1 would otherwise pass for a frame before the aim; an unreadable
    // position searches in reverse.
    if (w != -1 && w < aim) {
        // Already within the pre-roll of the aim, so a search would overshoot: with 240 frames of
        // pre-roll and an aim of 1000, frame 800 is near enough.
        if (w + preroll > aim)
            return true;
        code = dvcpro ? deck::kAvcSearchForwardSlower : deck::kAvcSearchForward;
        expected = deck::kModeSearchForwardSlower;
    } else {
        code = dvcpro ? deck::kAvcSearchReverseSlower : deck::kAvcSearchReverse;
        expected = deck::kModeSearchReverseSlower;
    }
    if (SendCommand(code) == 2)
        return false;
    const DWORD sent = timeGetTime();
    if (!WaitFor([&] { return StatusValid(); }, kDeckWaitLimitMs))
        return false;
    // The ten seconds run from the sending of the command: if the status took 4000 ms to become
    // valid, 6000 remain for the mode and a position.
    const DWORD elapsed = timeGetTime() - sent;
    if (!WaitFor([&] { return DeckModeMatches(DeckMode(), expected) && GetTapePosition() != -1; },
                 elapsed < 10000 ? 10000 - elapsed : 0))
        return false;
    const LONG minute = 60L * rate_;
    int window = 0;
    LONG last = -1;
    bool stalled = false;
    DWORD stallStart = 0;
    while (CanContinue()) {
        const LONG position = GetTapePosition();
        // A stall begins at the first unreadable or unchanged reading and ends at the next new
        // one. The mode is looked at only from the second such poll on. A deck found stopped
        // counts as success, because FineApproach can start from a stopped deck.
        if (position == -1 || position == last) {
            if (position == -1)
                window = 0;
            if (!stalled) {
                stalled = true;
                stallStart = timeGetTime();
            } else if (timeGetTime() - stallStart > kStallLimitMs) {
                return false;
            } else if (DeckMode() == deck::kModeStopped) {
                return true;
            } else if (code == deck::kAvcSearchReverse && DeckMode() == deck::kModeReversePause) {
                CommandAndWait(deck::kAvcStop, deck::kModeStopped, true);
                return Wait(1000);
            }
        } else {
            stalled = false;
            if (code == deck::kAvcSearchReverse) {
                // At 30 frames a second and an aim of 10000, this takes frames 8201 to 10000.
                if (aim - minute < position && position <= aim) {
                    if (window >= 1)
                        return true;
                    window = 1;
                } else if (settings_.sp || settings_.vr) {
                    // With sp or vr set, a reading outside the minute does not reset the count. An
                    // aim close to the tape's start is accepted from above: at 30 frames a second,
                    // aim 100 is reached at frame 399.
                    if (aim <= 5L * rate_ && position < aim + 10L * rate_)
                        return true;
                } else {
                    window = 0;
                }
            } else if (aim <= position + preroll && position + preroll < aim + minute) {
                if (window >= 1) {
                    if (dvcpro)
                        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
                    return true;
                }
                window = 1;
            } else {
                window = 0;
            }
            last = position;
        }
        WaitOneFrame();
    }
    return false;
}

// Gives a paused, settled position, playing first if none can be read. Play is sent once, and the
// position is read again after the pause because the tape has moved on. -1 means the deck is
// stopped or the job may not continue.
LONG CJumpSearchThread::PositionOrCue()
{
    if (DeckMode() == deck::kModeStopped)
        return -1;
    bool played = false;
    while (CanContinue() && DeckMode() != deck::kModeStopped) {
        if (GetTapePosition() != -1) {
            CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
            return GetTapePosition();
        }
        if (!played) {
            SendCommand(deck::kAvcPlay);
            played = true;
        }
        Yield();
    }
    return -1;
}

bool CJumpSearchThread::FineApproach(LONG t)
{
    LONG w = PositionOrCue();
    if (w == -1) {
        // Tells the two meanings of -1 apart: a stopped deck is started here, anything else ends
        // the jump.
        if (DeckMode() != deck::kModeStopped)
            return false;
        CommandAndWait(deck::kAvcPlay, deck::kModePlaying, true);
        CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
        const DWORD start = timeGetTime();
        // Each round moves one frame on, looking for the first one with time code; the ten seconds
        // are checked between steps.
        while ((w = GetTapePosition()) == -1 && CanContinue() && timeGetTime() - start < 10000) {
            Yield();
            CommandAndWait(deck::kAvcNextFrame, deck::kModeForwardPause, true);
        }
        if (w == -1)
            return false;
    }
    if (!PlayTowards(t, w))
        return false;
    return StepTo(t);
}

// Plays (or plays in reverse) to just before the target when it lies more
// than a second away.
bool CJumpSearchThread::PlayTowards(LONG t, LONG w)
{
    const bool nearStart = w <= 2L * rate_;
    // In the first two seconds of the tape a target behind is stepped to, however far back: at 30
    // frames a second, going from frame 55 to 0 takes steps, not reverse play.
    if ((nearStart && t <= w + rate_) || t == w || std::labs(t - w) <= rate_)
        return true;
    const bool forward = t > w + rate_;
    const DWORD code = forward ? deck::kAvcPlay : deck::kAvcReversePlay;
    CommandAndWait(code, forward ? deck::kModePlaying : deck::kModeReversePlaying, true);
    // Leaves the last stretch to StepTo: with frameStepSec 1, frameStepFrame 0 and 30 frames a
    // second, target 3000 is played up to 2970.
    const LONG reach = t - settings_.frameStepSec * rate_ - settings_.frameStepFrame;
    const DWORD start = timeGetTime();
    StillWatch watch;
    while (timeGetTime() - start < kPlayLimitMs) {
        if (!CanContinue())
            return false;
        const LONG position = GetTapePosition();
        bool arrived, pause = dvcpro;
        if (forward)
            arrived = position != -1 && position >= reach;
        else if (t == 0 && settings_.sp) {
            arrived = position != -1 && position < rate_;
            pause = false;
        } else if (t == 0)
            arrived = position != -1 && position < rate_ + 20;
        else
            arrived = position != -1 && position < t;
        if (arrived) {
            if (pause)
                SendCommand(deck::kAvcForwardPause);
            return true;
        }
        ResendWhenStill(code, position, watch);
        WaitOneFrame();
    }
    // Running out of time is no failure: StepTo carries on from wherever the tape stands.
    return true;
}

bool CJumpSearchThread::StepTo(LONG t)
{
    // PlayTowards can return with the tape still moving, and single steps need a paused deck.
    CommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
    LONG d = GetTapePosition();
    if (d == -1)
        d = 0;
    LONG lastValid = d;
    int misses = 0, changes = 0, earlySteps = 0;
    while (changes < kMaxStepChanges) {
        if (!CanContinue())
            return false;
        // When d already equals the target no step is sent; the round only checks the mode, waits
        // and reads the position once more to confirm it.
        DWORD step = 0;
        if (t > d) {
            step = deck::kAvcNextFrame;
        } else if (t < d) {
            // Some decks step back badly right at the tape's start.
            const bool forwardFirst = settings_.vr && t <= rate_ && earlySteps < 5;
            earlySteps += forwardFirst ? 1 : 0;
            step = forwardFirst ? deck::kAvcNextFrame : deck::kAvcPreviousFrame;
        }
        if (step && SendCommand(step) != 1)
            return false;
        const int mode = DeckMode();
        if (mode != deck::kModeForwardPause && mode != deck::kModeReversePause)
            return false;
        // Read too soon, the position could still be that of the frame before, and the next round
        // would step once too often.
        if (!Wait(dvcpro ? 800 : 500))
            return false;
        const LONG position = GetTapePosition();
        if (position == -1) {
            if (++misses > 4)
                return false;
            // An unreadable position counts as frame 0, so the next round steps forward for a
            // target above 0. The fifth miss in a row gives up; a readable position starts the
            // count again.
            d = 0;
            continue;
        }
        misses = 0;
        if (position != lastValid) {
            ++changes;
            lastValid = position;
        }
        if (position == t)
            return true;
        d = position;
    }
    return true;
}

} // namespace navi
