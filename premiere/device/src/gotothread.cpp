/*
 * Moves the tape to a frame on a worker thread. StartLocate claims busy and starts Body, which
 * runs Locate: CoarseLocate winds and searches to a point ahead of the target, then single steps
 * cover the rest. A deck that ends up stopped is handled by LocateFromStop instead. Commands wait
 * for a stable deck before they are sent, and the polling loops watch for a stop request or a lost
 * device. busy stays set until Body has finished, and StopAndWait relies on that.
 */
#include "gotothread.h"

#include "deviceapp.h"

#include "kovacore/kovaapi.h"
#include "media/timecode.h"
#include "platform/timer.h"

#include <cstdlib>

namespace {

constexpr DWORD kStableWaitMs = 9999;
constexpr DWORD kStepWaitMs = 3000;
constexpr DWORD kStallMs = 10000;
// In frames: 5 seconds at 30 frames a second, 6 at 25.
constexpr LONG kPreroll = 150;
// Within this many frames the tape is searched only; beyond it, it is wound first.
constexpr LONG kWindDistance = 3600;

// Deck transport modes the locate tells apart.
constexpr BYTE kModeLoading = 1;
constexpr BYTE kModeStopped = 2;
constexpr BYTE kModeForwardPause = 10;
constexpr BYTE kModeReversePause = 14;

// Board states of a running output: the deck's own time code holds then.
bool BoardPlaysOut()
{
    const DWORD state = KdvGetActualDriverState();
    return state == 512 || state == 513 || state == 514 || state == 528;
}

// A packed time code (hours in the high byte) of a frame.
DWORD PackTimecode(const DeckTimecode& tc)
{
    // The largest unit lies highest, so packed values compare in tape order: 01:00:00:00 is
    // 0x01000000, above 00:59:59:29 at 0x003B3B1D.
    return DWORD(tc.hours) << 24 | DWORD(tc.minutes) << 16 | DWORD(tc.seconds) << 8 | DWORD(tc.frames);
}

// Readings of the tape's position as the deck moves: five unreadable ones in
// a row end the locate; the changes between readable ones are counted.
struct PositionReadings {
    LONG last;
    int invalid = 0;
    int changes = 0;

    // False on the fifth unreadable reading in a row.
    bool Take(LONG position)
    {
        // Four unreadable readings in a row still pass; a readable one starts the count again.
        if (position == -1)
            return ++invalid < 5;
        invalid = 0;
        if (position != last) {
            last = position;
            ++changes;
        }
        return true;
    }
};

} // namespace

CGotoThread::~CGotoThread() { StopAndWait(); }

BOOL CGotoThread::StartLocate(LONG target)
{
    // The exchange lets one locate run at a time; a second call is refused.
    if (busy.exchange(true))
        return FALSE;
    // A finished thread is still joinable, and assigning over a joinable std::thread ends the
    // program.
    if (thread_.joinable())
        thread_.join();
    fps_ = app_.IsPal() ? 25 : 30;
    target_ = target;
    running = false;
    thread_ = std::thread(&CGotoThread::Body, this);
    return TRUE;
}

void CGotoThread::StopAndWait()
{
    stopRequest = true;
    while (busy)
        Sleep(1);
    if (thread_.joinable())
        thread_.join();
}

void CGotoThread::Body()
{
    stopRequest = false;
    running = true;
    result_ = Locate(target_);
    running = false;
    // Cleared last, because StartLocate and StopAndWait take it as the end of the work.
    busy = false;
}

bool CGotoThread::Gone() const { return !DeviceControlApp::DeviceConnected(); }

// On a stop request this also stops the deck, so callers just return. With the device gone nothing
// is sent.
bool CGotoThread::Ended()
{
    if (Gone())
        return true;
    const bool stop = stopRequest;
    if (stop)
        StopDeck();
    return stop;
}

// False can mean the time ran out, the device went or a stop was requested; callers that must tell
// them apart ask Ended or Gone. The condition is tested first, so it runs once even with ms at 0.
bool CGotoThread::WaitFor(DWORD ms, const std::function<bool()>& condition)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= ms || Gone() || stopRequest)
            return false;
        Sleep(1);
    }
    return true;
}

// Does not look at stopRequest: StopDeck sends its command through here and must still work after
// a stop was requested.
bool CGotoThread::WaitStable()
{
    const DWORD start = GetTickCount();
    while (!app_.DeckStable()) {
        if (GetTickCount() - start >= kStableWaitMs || Gone())
            return false;
        Sleep(1);
    }
    return true;
}

bool CGotoThread::Send(DWORD code)
{
    if (!WaitStable())
        return false;
    const DWORD start = GetTickCount();
    while (!Gone() && GetTickCount() - start < kStableWaitMs) {
        if (KdvDeckControl(code))
            return true;
        Sleep(1);
    }
    return false;
}

// Returns only when the deck is stable again, so commands can be chained.
bool CGotoThread::Command(DWORD code) { return Send(code) && WaitStable(); }

void CGotoThread::StopDeck() { Send(130); }

LONG CGotoThread::TapePosition(bool wait)
{
    // While an output runs, the board's time code is passed over for the deck's. wait affects only
    // the deck reading.
    if (!BoardPlaysOut())
        if (const LONG n = BoardTimecodeFrame(); n != -1)
            return n;
    return app_.DeckTimecodeFrame(wait);
}

BOOL CGotoThread::Locate(LONG t)
{
    if (!WaitStable() || !CoarseLocate(t))
        return FALSE;
    // CoarseLocate may succeed with the deck stopped, for instance when a search ran into the end
    // of the tape's movement.
    if (app_.DeckMode() == kModeStopped)
        return LocateFromStop(t);
    LONG p = TapePosition(false);
    // The deck plays up to 45 frames before the target: for 1000 the loop ends at 955 or later.
    // StepLoop covers the rest.
    while (p < t - 45) {
        Sleep(1);
        if (Ended())
            return FALSE;
        p = TapePosition(false);
    }
    int perFrame = 0;
    // Calibration needs a paused deck, and a result of 0 means the step could not be measured.
    if (!Command(138) || (perFrame = CalibrateStep()) == 0) {
        StopDeck();
        return FALSE;
    }
    return StepLoop(t, p, perFrame);
}

BOOL CGotoThread::StepLoop(LONG t, LONG p, int perFrame)
{
    PositionReadings readings{p};
    while (p < t) {
        const LONG d = TapePosition(true);
        for (int i = 0; i < perFrame; ++i)
            if (!Command(139)) {
                StopDeck();
                return FALSE;
            }
        const DWORD sent = GetTickCount();
        // The deck pauses on the next frame; a deck that never does ends the
        // locate rather than holding the thread.
        if (!WaitFor(kStepWaitMs,
                     [&] { return app_.DeckMode() == kModeForwardPause && GetTickCount() - sent >= 100; })) {
            StopDeck();
            return FALSE;
        }
        // The new position gets what is left of the 3 seconds: 1800 ms if 1200 are used. The min
        // keeps the unsigned subtraction from going below zero. The lambda writes p, which Take
        // then judges.
        WaitFor(kStepWaitMs - std::min<DWORD>(kStepWaitMs, GetTickCount() - sent), [&] {
            p = TapePosition(true);
            return p != d || p == -1;
        });
        if (!readings.Take(p)) {
            StopDeck();
            return FALSE;
        }
        // An unreadable position is below the target, so the loop steps again.
        if (p == -1)
            continue;
        Sleep(1);
        if (Ended())
            return FALSE;
        if (readings.changes >= 500)
            return TRUE;
    }
    return TRUE;
}

BOOL CGotoThread::CoarseLocate(LONG t)
{
    // A target of 100 gives 0, not -50.
    const LONG pre = std::max<LONG>(t - kPreroll, 0);
    if (TapePosition(true) == -1) {
        // A tape without time code here: play a little, then rewind to where there is one.
        if (!Command(135))
            return FALSE;
        if (!WaitFor(3000, [&] { return TapePosition(false) != -1; })) {
            // Tells a stop or a lost device from a plain timeout; only the timeout goes on to the
            // rewind.
            if (Ended())
                return FALSE;
            if (!Command(130) || !Command(132)) {
                StopDeck();
                return FALSE;
            }
            for (;;) {
                const BYTE mode = app_.DeckMode();
                // Stopping before a time code appears means there is none to be found. Ended comes
                // last, so a deck already stopped gets no further command.
                if (mode == kModeStopped || mode == kModeLoading || Ended())
                    return FALSE;
                if (TapePosition(false) != -1)
                    break;
                Sleep(1);
            }
        }
    }
    if (!Command(135) || !Command(138)) {
        StopDeck();
        return FALSE;
    }
    const LONG b = TapePosition(false);
    // An unknown position skips the wind, and SearchTowards then searches backwards.
    if (b != -1 && std::labs(b - pre) > kWindDistance && !WindTowards(pre, b, b < pre))
        return FALSE;
    // b is still the position before the wind. The wind aims short of pre on the same side, so b
    // keeps giving the right direction.
    return SearchTowards(pre, b);
}

BOOL CGotoThread::WindTowards(LONG pre, LONG b, bool forward)
{
    // Aims short of the point because winding is coarse: with pre at 10000, the target is 6700
    // going forward and 12700 going back.
    const LONG windTarget = forward ? pre - 3300 : std::max<LONG>(pre + 2700, 0);
    const DWORD packed = PackTimecode(app_.FrameToTimecode(std::max<LONG>(windTarget, 0)));
    if (!Command(130))
        return FALSE;
    KdvGetTimecode();
    if (!Command(b >= pre ? 132 : 131)) {
        StopDeck();
        return FALSE;
    }
    if (!WaitFor(kStallMs, [] { return KdvGetTimecode() != 0xFFFFFFFFu; })) {
        if (!Gone())
            StopDeck();
        return FALSE;
    }
    DWORD previous = 0xFFFFFFFFu, stalled = GetTickCount();
    int counted = 0;
    // Two differing readings in a row must lie past the target, so one misread time code does not
    // end the wind. A reading that stays the same for 10 seconds does.
    while (counted < 2) {
        if (Ended())
            return FALSE;
        const DWORD now = KdvGetTimecodeNoWait();
        if (now == previous) {
            if (GetTickCount() - stalled >= kStallMs) {
                StopDeck();
                return FALSE;
            }
        } else {
            stalled = GetTickCount();
            previous = now;
            if (now != 0xFFFFFFFFu)
                counted = (forward ? now >= packed : now <= packed) ? counted + 1 : 0;
        }
        Sleep(1);
    }
    if (!Command(130) || !Command(135) || !Command(138)) {
        StopDeck();
        return FALSE;
    }
    TapePosition(true);
    return TRUE;
}

BOOL CGotoThread::SearchTowards(LONG pre, LONG b)
{
    // 137 searches backwards and 136 forwards, as the arrival test below shows.
    DWORD search = 137;
    if (b != -1 && b < pre) {
        // Already less than 150 frames before the point, playing is enough: with pre at 1000 and b
        // at 900, 1000 < 1050.
        if (pre < b + kPreroll) {
            if (Command(135))
                return TRUE;
            StopDeck();
            return FALSE;
        }
        search = 136;
    }
    if (!Send(search)) {
        StopDeck();
        return FALSE;
    }
    // No position reads as -2, so the first readable one counts as new.
    LONG previous = -2;
    bool stalling = false;
    DWORD stalledSince = 0;
    int arrivals = 0;
    while (!stopRequest) {
        const LONG f = TapePosition(false);
        if (f == -1 || f == previous) {
            // A repeated frame keeps the arrivals counted so far; an unreadable one clears them.
            if (f == -1)
                arrivals = 0;
            if (!stalling) {
                stalling = true;
                stalledSince = GetTickCount();
            } else if (GetTickCount() - stalledSince >= kStallMs) {
                StopDeck();
                return FALSE;
            } else if (app_.DeckMode() == kModeStopped) {
                return TRUE;
            } else if (search == 137 && app_.DeckMode() == kModeReversePause) {
                // Stopped on purpose, so that Locate takes the same path.
                return Command(130);
            }
        } else {
            // Going forward the search ends 150 frames early: with pre at 1000, from 850 on. Going
            // back it ends at 1000 or below. Two new readings must agree.
            const bool arrived = search == 137 ? f <= pre : f + kPreroll >= pre;
            arrivals = arrived ? arrivals + 1 : 0;
            if (arrivals >= 2) {
                if (Command(135))
                    return TRUE;
                StopDeck();
                return FALSE;
            }
            stalling = false;
            previous = f;
        }
        Sleep(1);
    }
    StopDeck();
    return FALSE;
}

BOOL CGotoThread::LocateFromStop(LONG t)
{
    if (!Command(135)) {
        StopDeck();
        return FALSE;
    }
    for (;;) {
        const BYTE mode = app_.DeckMode();
        if (mode == kModeStopped || mode == kModeLoading)
            break;
        if (Ended())
            return FALSE;
        if (app_.DeckTimecodeFrame(true) != -1)
            break;
    }
    if (!Command(138)) {
        StopDeck();
        return FALSE;
    }
    const LONG b = TapePosition(false);
    if (b == t)
        return TRUE;
    // The direction is fixed once from the starting position; an unreadable start counts as before
    // the target and steps forward.
    const DWORD step = b < t ? 139 : 146;
    PositionReadings readings{b};
    for (;;) {
        if (!Command(step)) {
            StopDeck();
            return FALSE;
        }
        LONG r = TapePosition(true);
        if (r == -1)
            r = app_.DeckTimecodeFrame(true);
        if (!readings.Take(r)) {
            StopDeck();
            return FALSE;
        }
        // Passing the target counts as reaching it, as a reading may skip a frame. From 100 to
        // 103, 103 or 104 both end the loop.
        if (r != -1 && ((b < t && r >= t) || (b >= t && r <= t)))
            return TRUE;
        Sleep(1);
        if (Ended())
            return FALSE;
        if (readings.changes >= 300)
            return TRUE;
    }
}

// Measures how many step commands (139) move the tape one frame: 1 or 2, or 0 if the readings fit
// neither. StepLoop sends that many per frame.
int CGotoThread::CalibrateStep()
{
    const auto paused = [this] { return app_.DeckMode() == kModeForwardPause; };
    const auto stepAndRead = [&](LONG& position) {
        if (!Command(139) || !WaitFor(kStepWaitMs, paused))
            return false;
        position = TapePosition(true);
        return true;
    };
    if (!WaitFor(kStallMs, paused))
        return 0;
    Sleep(1000);
    const LONG p0 = TapePosition(true);
    LONG e = -1, g = -1;
    if (!stepAndRead(e) || !stepAndRead(g))
        return 0;
    // Readings of 100, 101, 102 mean one command a frame.
    if (g == p0 + 2 && g == e + 1)
        return 1;
    if (g == p0 + 1) {
        // Readings of 100, 101, 101 leave the deck on the second step of a frame. One more puts it
        // on the first step of the next, where 100, 100, 101 already ends.
        if (e == p0 + 1 && e == g) {
            if (!Command(139))
                return 0;
            WaitFor(kStepWaitMs, paused);
        }
        return 2;
    }
    // Measured again, with pauses to let the deck settle.
    const LONG l = TapePosition(true);
    LONG o = -1, t2 = -1;
    if (!Command(139))
        return 0;
    Sleep(1000);
    o = TapePosition(true);
    if (!Command(139))
        return 0;
    Sleep(1000);
    t2 = TapePosition(true);
    // The same tests on the second set of readings, taken a second after each step; a result that
    // fits neither gives up.
    if (t2 == l + 2 && t2 == o + 1)
        return 1;
    if (t2 != l + 1)
        return 0;
    if (o == l + 1 && o == t2) {
        Command(139);
        Sleep(1000);
    }
    return 2;
}
