// The KOVA device's playback ring: handing written frames to the board,
// the buffers the caller writes into, runs (Play, Stop, Pause) and the
// queue queries.
#include "kovadevice.h"

#include "platform/lasterror.h"
#include "platform/timer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

// How long a frame buffer waits for the board to make room: about thirty
// frames. A board that does not move within it has stalled; the frame is
// then dropped and the next queue query reports the underrun.
constexpr DWORD kRoomWaitMs = 1000;

} // namespace

bool KovaHalDevice::WaitForRoom()
{
    const DWORD start = timeGetTime();
    for (;;) {
        {
            LayerLock hold(kDeviceLock);
            const KovaState& s = Kova();
            if (!enabled_ || DriverState() != Board().playing || s.write <= Played() + kRingSlots - 2)
                return true;
        }
        if (timeGetTime() - start >= kRoomWaitMs)
            return false;
        Sleep(1);
    }
}

// The next buffer, W advanced; the caller holds the device lock and has
// waited for room.
void* KovaHalDevice::TakeFrameBuffer()
{
    KovaState& s = Kova();
    if (!enabled_) {
        EnsureStill();
        return still_.data();
    }
    if (s.TapeArmed())
        return g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(s.write++));
    return s.Slot(s.write++);
}

void* KovaHalDevice::NextFrameBuffer()
{
    if (Kova().openCount == 0)
        return nullptr;
    const bool room = WaitForRoom();
    LayerLock hold(kDeviceLock);
    KovaState& s = Kova();
    if (!room && enabled_ && DriverState() == Board().playing && s.write > Played() + kRingSlots - 2) {
        MarkUnderrun();
        SetLastError(ERROR_TIMEOUT);
        EnsureStill();
        return still_.data();
    }
    return TakeFrameBuffer();
}

void* KovaHalDevice::ResyncFrameBuffer()
{
    {
        LayerLock hold(kDeviceLock);
        KovaState& s = Kova();
        if (s.openCount == 0)
            return nullptr;
        if (!enabled_)
            return still_.empty() ? nullptr : still_.data();
        s.write = s.audio = s.base = Played() + 1;
    }
    return NextFrameBuffer();
}

int KovaHalDevice::GetLastFrameBuffers(void** picture, void** dvFrame)
{
    const bool tape = Kova().TapeArmed();
    void* next = NextFrameBuffer();
    LayerLock hold(kDeviceLock | kAudioLock);
    KovaState& s = Kova();
    if (!enabled_ || next == still_.data()) {
        *picture = next;
        *dvFrame = nullptr;
    } else if (tape) {
        *dvFrame = next;
        *picture = s.Slot(s.write - 1);
    } else {
        *picture = next;
        *dvFrame = g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(s.write - 1));
    }
    return 0;
}

BOOL KovaHalDevice::CommitFrames(BOOL repeatStill)
{
    if (repeatStill && !WaitForRoom())
        MarkUnderrun();
    LayerLock hold(kDeviceLock);
    KovaState& s = Kova();
    if (s.openCount == 0)
        return 0;
    if (!enabled_) {
        RepaintWhileDisabled();
        return 1;
    }
    if (!s.playbackBegun) {
        DrawDiagnosticText();
        return 1;
    }
    const bool tape = s.TapeArmed();
    if (repeatStill) {
        EnsureStill();
        PaintStillWhereMoved();
        if (DriverState() != Board().playing)
            g_core.KdvStartPlayback();
        // During output to tape the buffer is a DV slot: the picture goes to
        // the frame's YUY2 slot instead, never over the DV ring.
        void* buffer = TakeFrameBuffer();
        std::memcpy(tape ? s.Slot(s.write - 1) : buffer, still_.data(), s.pictureBytes);
        std::memcpy(g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(s.write - 1)), stillDv_.data(), s.dvBytes);
    }
    QueueFrames(s.write);
    if (DriverState() != Board().playing && !tape)
        g_core.KdvStartPlayback();
    if (commitPending_) {
        if (!tape) {
            if (DriverState() != Board().playing)
                g_core.KdvStartPlayback();
            SetVideoWindow(window_, &rect_);
        } else if (s.playState == kPlayPlaying) {
            FirstTapeCommit();
        }
    }
    DrawDiagnosticText();
    return 1;
}

// W, A and B just behind the hardware, and the driver brought into a
// playback state when it is in none.
void KovaHalDevice::BeginPlaybackRun()
{
    KovaState& s = Kova();
    s.write = s.audio = s.base = Played() + 1;
    const DWORD state = DriverState();
    if (state < Board().begun || state > Board().paused) {
        g_core.KdvEndPlayback();
        Board().begin();
    }
}

// Family D's output to tape: the ring stops, then the deck's cue (seconds)
// runs outside the locks, so that the device's other callers and the
// hand-over timer go on meanwhile. False when the device cannot play.
bool KovaHalDevice::CueOutsideLocks()
{
    {
        LayerLock hold(kDeviceLock);
        const KovaState& s = Kova();
        if (s.openCount == 0 || !enabled_)
            return false;
        if (!s.TapeArmed())
            return true;
        const DWORD state = DriverState();
        if (state == Board().playing || state == Board().paused)
            g_core.KdvStopPlayback();
    }
    KeepDeckCause(Board().cue());
    return true;
}

BOOL KovaHalDevice::Play(int in, int out, int start)
{
    if (!Board().cueUnderLocks && !CueOutsideLocks())
        return 0;
    LayerLock hold(kDeviceLock | kOverlayLock | kAudioLock);
    KovaState& s = Kova();
    if (s.openCount == 0 || !enabled_)
        return 0;
    const bool tape = s.TapeArmed();
    PaintColourKey(window_, rect_);
    if (tape && Board().cueUnderLocks)
        KeepDeckCause(Board().cue());
    BeginPlaybackRun();
    DWORD state = DriverState();
    if (state < Board().begun || state > Board().paused)
        return 0;
    if (tape) {
        if (state == Board().playing || state == Board().paused)
            g_core.KdvStopPlayback();
        s.write = s.audio = s.base = Played() + 1;
        // The run's first commit arms the recording, also when the device
        // was enabled (and its video placed) before the output was armed.
        commitPending_ = true;
    } else {
        g_core.KdvStopPlayback();
        g_core.KdvStartPlayback();
        for (int i = 0; i < 100 && (state = DriverState()) != Board().playing; ++i)
            Sleep(100);
        if (state == Board().playing)
            s.write = s.audio = s.base = Played() + 1;
    }
    QueueFrames(s.write);
    in_ = std::min(in, out);
    out_ = std::max(in, out);
    start_ = start;
    s.playState = kPlayPlaying;
    s.framesPlayedMemo = 0;
    s.underrun = false;
    if (!tape && !s.overlayActive)
        SetVideoWindow(window_, &rect_);
    audioState_ = 0;
    return 1;
}

BOOL KovaHalDevice::Stop()
{
    StoppedWorkerJoin join;
    LayerLock hold(kDeviceLock);
    KovaState& s = Kova();
    if (s.openCount == 0 || !enabled_)
        return 0;
    if (s.TapeArmed())
        EndTapeRun();
    LONG n = s.write;
    if (s.playState == kPlayPlaying || window_ == 0xFFFFFFFFu) {
        g_core.KdvPausePlayback(TRUE);
        Sleep(40);
        n = Played() + 1;
        QueueFrames(n);
        g_core.KdvPausePlayback(FALSE);
        s.framesPlayedMemo = n - s.base;
    }
    s.write = s.audio = s.base = n;
    s.playState = kPlayIdle;
    block_.index = -2;
    audioState_ = 0;
    audioSource_ = 0;
    return 1;
}

BOOL KovaHalDevice::Pause()
{
    LayerLock hold(kDeviceLock);
    KovaState& s = Kova();
    if (s.openCount == 0 || !s.playbackBegun || s.playState != kPlayPlaying)
        return 0;
    s.playState = kPlayIdle;
    PaintColourKey(window_, rect_);
    speed_ = 1;
    if (DriverState() == Board().begun)
        g_core.KdvStartPlayback();
    return 1;
}

int KovaHalDevice::GetQueuedFrames()
{
    LayerLock hold(kDeviceLock);
    KovaState& s = Kova();
    if (s.openCount == 0 || !s.playbackBegun)
        return 0;
    if (s.underrun) {
        s.underrun = false;
        return kHalQueueUnderrun;
    }
    const LONG played = Played();
    if (s.playState != kPlayPlaying) {
        const LONG r = s.write - played;
        if (Board().watchdog && played == s.watchdogSeen && --s.watchdog < 0) {
            QueueFrames(s.write);
            s.watchdog = 1024;
            return 2;
        }
        s.watchdogSeen = played;
        return std::max<LONG>(r, 2);
    }
    const LONG r = s.write - played - 2;
    if (!s.TapeArmed())
        return r;
    if (Board().watchdog && !g_core.KdvIsConnectedDV2())
        return kHalQueueEndOfOutput;
    if (r > 0)
        return r;
    return g_core.KdvIsSyncRec() ? kHalQueueEndOfOutput : 0;
}

int KovaHalDevice::GetFramesPlayed()
{
    LayerLock hold(kDeviceLock);
    KovaState& s = Kova();
    if (s.openCount == 0)
        return 0;
    if (!s.playbackBegun)
        return std::exchange(s.framesPlayedMemo, 0);
    if (s.playState != kPlayPlaying)
        return s.framesPlayedMemo;
    s.framesPlayedMemo = Played() - s.base + 1;
    return s.framesPlayedMemo;
}

int KovaHalDevice::GetFreeFrames()
{
    LayerLock hold(kDeviceLock);
    const KovaState& s = Kova();
    if (s.openCount == 0 || !s.playbackBegun)
        return 0;
    return Played() + kRingSlots - s.write - 2;
}

int KovaHalDevice::AdvanceFrames(int n)
{
    LayerLock hold(kDeviceLock | kAudioLock);
    KovaState& s = Kova();
    if (s.openCount == 0 || !enabled_)
        return 0;
    const LONG played = Played();
    s.write = std::min<LONG>(std::max<LONG>(s.write - 1, played + 1), played + n);
    QueueFrames(s.write);
    const int moved = s.write - s.base;
    s.base = s.audio = s.write;
    return moved;
}
