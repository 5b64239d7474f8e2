// The frame ring and transport of board families A, B and C: the picture
// buffers the caller writes into, handing them to the hardware, runs (Play,
// Stop, Pause, with output to tape) and the queue queries.
#include "famdeck.h"
#include "famdevice.h"

#include "dvaudioencoder.h"
#include "rthal/handover.h"
#include "platform/lasterror.h"
#include "platform/timer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// How long a frame buffer waits for the board to make room: about thirty
// frames. A board that does not move within it has stalled; the frame is
// then dropped and the next queue query reports the underrun.
constexpr DWORD kRoomWaitMs = 1000;
// The end of a run to tape: the last frames leaving the ring, the core
// library's recording window passing.
constexpr int kDrainPolls = 250;  // 40 ms each
constexpr int kWindowPolls = 600; // 100 ms each

} // namespace

bool FamilyHalDevice::WaitForRoom()
{
    const DWORD start = timeGetTime();
    for (;;) {
        {
            LayerLock hold(kDeviceLock);
            const FamilyState& s = State();
            if (!enabled_ || DriverState() != traits_.playing || s.write <= Played() + RingFrames() - 2 ||
                (traits_.audioRing && s.underrun))
                return true;
        }
        if (timeGetTime() - start >= kRoomWaitMs)
            return false;
        Sleep(1);
    }
}

// The underrun watchdog of families B and C: a playback error while the
// queue runs well ahead of the hardware.
void FamilyHalDevice::Watchdog(LONG h)
{
    FamilyState& s = State();
    const auto advance = [h](LONG& count, LONG& frame) {
        if (frame == -1) {
            count = 1;
            frame = h;
        } else if (h > frame) {
            count += h - frame;
            frame = h;
        }
    };
    if (h + 5 < s.write) {
        advance(s.leadCount, s.leadFrame);
    } else {
        s.leadCount = 0;
        s.leadFrame = -1;
    }
    if (!g_core.MavGetPlaybackError()) {
        s.errorCount = 0;
        s.errorFrame = -1;
        return;
    }
    advance(s.errorCount, s.errorFrame);
    g_core.MavClearPlaybackError();
    if (s.errorCount > 0 && s.leadCount > 8)
        s.underrun = true;
}

void* FamilyHalDevice::NextFrameBuffer()
{
    if (State().openCount == 0)
        return nullptr;
    const bool room = WaitForRoom();
    LayerLock hold(kDeviceLock);
    FamilyState& s = State();
    if (!enabled_) {
        EnsureStill();
        return still_.data();
    }
    if (!room && DriverState() == traits_.playing && s.write > Played() + RingFrames() - 2) {
        s.underrun = true;
        SetLastError(ERROR_TIMEOUT);
        EnsureStill();
        return still_.data();
    }
    if (traits_.audioRing) {
        if (g_core.MavGetPlaybackError())
            s.underrun = true;
    } else if (s.playState == kFamilyPlaying && !DvTape()) {
        Watchdog(Played());
    }
    return Ring().slot(static_cast<DWORD>(s.write++));
}

void* FamilyHalDevice::ResyncFrameBuffer()
{
    {
        LayerLock hold(kDeviceLock);
        FamilyState& s = State();
        if (s.openCount == 0)
            return nullptr;
        if (!enabled_)
            return still_.empty() ? nullptr : still_.data();
        s.write = s.base = s.audio = Played() + 1;
    }
    return NextFrameBuffer();
}

void* FamilyHalDevice::GetStillBuffer()
{
    LayerLock hold(kDeviceLock);
    EnsureStill();
    return still_.data();
}

// During family C's output to tape the frame is a DV slot; its picture
// slot carries the preview.
int FamilyHalDevice::GetLastFrameBuffers(void** picture, void** dvFrame)
{
    const bool dv = DvTape();
    void* next = NextFrameBuffer();
    LayerLock hold(kDeviceLock);
    if (dv && enabled_ && next != still_.data()) {
        *dvFrame = next;
        *picture = g_core.MavGetPlaybackFrameAddr(static_cast<DWORD>(State().write - 1));
    } else {
        *picture = next;
        *dvFrame = nullptr;
    }
    return 0;
}

BOOL FamilyHalDevice::CommitFrames(BOOL repeatStill)
{
    if (repeatStill && !WaitForRoom())
        State().underrun = true;
    LayerLock hold(kDeviceLock | kOverlayLock | kAudioLock);
    FamilyState& s = State();
    if (s.openCount == 0)
        return 0;
    if (!enabled_) {
        RepaintWhileDisabled();
        return 1;
    }
    if (!s.ringHeld) {
        if (!handover::StartLocked(s.common) && s.Word(kWordCaptureBusy) == 0 && DriverState() == 0) {
            if (traits_.audioRing)
                g_core.MavSetupAudioEx(static_cast<DWORD>(rate_), 16);
            const RingCalls ring = Ring();
            if (ring.begin()) {
                s.ringHeld = true;
                s.write = s.base = s.audio = 0;
                WaitForState(traits_.begun, 100, 100);
                ring.start();
            }
        }
        return 1;
    }
    const bool tape = s.TapeArmed();
    const RingCalls ring = Ring();
    // A DV slot of the tape output takes no picture: the still is not repeated there.
    if (repeatStill && !ring.dv) {
        EnsureStill();
        if (DriverState() != traits_.playing)
            g_core.MavStartPlayback();
        std::memcpy(g_core.MavGetPlaybackFrameAddr(static_cast<DWORD>(s.write++)), still_.data(), s.pictureBytes);
    }
    ring.queue(static_cast<DWORD>(s.write));
    if (DriverState() != traits_.playing && !tape)
        g_core.MavStartPlayback();
    if (firstCommit_ && !(ring.dv && s.playState != kFamilyPlaying)) {
        if (!tape || s.playState != kFamilyPlaying) {
            s.underrun = false;
            if (!traits_.audioRing)
                g_core.MavClearPlaybackError();
            if (DriverState() != traits_.playing)
                g_core.MavStartPlayback();
            SetVideoWindow(window_, &rect_);
        } else {
            FirstCommit();
        }
    }
    DrawDiagnosticText();
    return 1;
}

// The run's first frames are in the ring: synchronous recording to tape
// begins with them (family A restarts its ring from frame 0 first).
void FamilyHalDevice::FirstCommit()
{
    FamilyState& s = State();
    SetVideoWindow(window_, &rect_);
    if (traits_.audioRing) {
        g_core.MavStopPlayback();
        g_core.MavEndPlayback();
        g_core.MavBeginPlayback();
        g_core.MavSetupAudioEx(static_cast<DWORD>(rate_), 16);
        g_core.KdvSyncRecStart(static_cast<DWORD>(out_ - start_ - 1));
    } else {
        g_core.KdvSyncRecStart(static_cast<DWORD>(out_ - start_));
        g_core.MavClearPlaybackError();
    }
    Ring().queue(static_cast<DWORD>(s.write));
    s.underrun = false;
    firstCommit_ = false;
}

BOOL FamilyHalDevice::Play(int in, int out, int start)
{
    bool tape = false;
    {
        LayerLock hold(kDeviceLock);
        const FamilyState& s = State();
        if (s.openCount == 0 || !enabled_)
            return 0;
        tape = s.TapeArmed();
    }
    // The deck's cue takes seconds: it runs before the locks are taken, so
    // that the device's other operations and the hand-over timer go on.
    if (tape)
        KeepDeckCause(famdeck::Cue(traits_.record));
    LayerLock hold(kDeviceLock | kOverlayLock | kAudioLock);
    FamilyState& s = State();
    if (s.openCount == 0 || !enabled_)
        return 0;
    if (traits_.record == kRecordFamilyB)
        FillColourKey();
    s.write = s.base = s.audio = Played() + 1;
    // A driver that stays idle is begun anew after a second.
    for (int i = 0; i < 10 && DriverState() == 0; ++i)
        Sleep(100);
    const RingCalls ring = Ring();
    if (!InPlayback(DriverState())) {
        g_core.MavEndPlayback();
        if (traits_.record != kRecordFamilyC)
            g_core.MavSetupAudioEx(static_cast<DWORD>(rate_), 16);
        ring.begin();
    }
    if (!InPlayback(DriverState()))
        return 0;
    ring.stop();
    if (ring.dv) {
        s.write = s.base = s.audio = Played() + 1;
        if (!s.tapePreview.joinable())
            StartTapePreview();
        FillColourKey();
    } else if (tape) {
        s.write = s.base = s.audio = 0;
    } else {
        g_core.MavStartPlayback();
        if (!traits_.audioRing)
            g_core.MavClearPlaybackError();
        if (WaitForState(traits_.playing, 100, 100))
            s.write = s.base = s.audio = Played() + 1;
    }
    s.underrun = false;
    ring.queue(static_cast<DWORD>(s.write));
    in_ = std::min(in, out);
    out_ = std::max(in, out);
    start_ = start;
    s.playState = kFamilyPlaying;
    s.framesPlayed = 0;
    s.leadCount = 0;
    if (!tape && !s.overlay)
        SetVideoWindow(window_, &rect_);
    if (traits_.record == kRecordFamilyA)
        FillColourKey();
    restart_ = 0;
    return 1;
}

// Waits for the run's last frames to leave the ring and the recording to
// end, stops the deck and restarts idle output with the still from frame 0.
void FamilyHalDevice::EndTapeRun()
{
    FamilyState& s = State();
    const RingCalls ring = Ring();
    s.SetWord(kWordTapeOutput, 0);
    if (!traits_.audioRing || !g_core.MavGetPlaybackError()) {
        for (int i = 0; i < kDrainPolls && static_cast<LONG>(ring.played()) < s.write - 1; ++i)
            Sleep(40);
        Sleep(40);
    }
    if (s.write - s.base < out_ - start_) {
        g_core.KdvSyncRecAbort();
    } else {
        for (int i = 0; i < kWindowPolls && g_core.KdvIsSyncRec(); ++i)
            Sleep(100);
    }
    const DWORD stop = g_core.KdvGetAdjustment(famdeck::DeckControlAdjustment(traits_.record)) != 0 ? 130 : 2;
    KeepDeckCause(famdeck::CommandAndWait(traits_.record, stop, 2, true));
    Sleep(340);
    ring.stop();
    ring.end();
    s.SetWord(kWordTapeOutput, 0);
    g_core.MavSetupAudioEx(static_cast<DWORD>(rate_), 16);
    g_core.MavBeginPlayback();
    EnsureStill();
    std::memcpy(g_core.MavGetPlaybackFrameAddr(0), still_.data(), s.pictureBytes);
    g_core.MavStartPlayback();
    if (!traits_.audioRing) {
        WaitForState(traits_.playing, 100, 60);
        KeepDeckCause(famdeck::CommandAndWait(traits_.record, 66, 2, true));
    }
}

// The output frozen on the frame the hardware shows.
void FamilyHalDevice::FreezeOnShownFrame()
{
    FamilyState& s = State();
    LONG a = 0;
    if (s.playState == kFamilyPlaying || window_ == 0xFFFFFFFFu) {
        const bool paused = g_core.MavPausePlayback(TRUE);
        if (paused || traits_.audioRing)
            Sleep(traits_.audioRing ? 40 : 80);
        g_core.MavSetPlaybackFrame(static_cast<DWORD>(Played() + 1));
        g_core.MavPausePlayback(FALSE);
        if (traits_.audioRing)
            Sleep(40);
        a = Played() + 1;
        s.framesPlayed = a - s.base - (traits_.record == kRecordFamilyB ? 1 : 0);
    } else {
        Sleep(traits_.record == kRecordFamilyB ? 80 : 40);
        a = Played() + 1;
        if (traits_.record != kRecordFamilyB)
            return;
    }
    s.write = s.base = s.audio = a;
    s.playState = kFamilyIdle;
    block_.index = -2;
    restart_ = 0;
    audioSource_ = 0;
}

BOOL FamilyHalDevice::Stop()
{
    LayerLock hold(kDeviceLock | kOverlayLock | kAudioLock);
    FamilyState& s = State();
    if (s.openCount == 0 || !enabled_)
        return 0;
    if (s.TapeArmed())
        EndTapeRun();
    FreezeOnShownFrame();
    audioWrite_ = -1;
    return 1;
}

BOOL FamilyHalDevice::Pause()
{
    LayerLock hold(kDeviceLock);
    FamilyState& s = State();
    if (s.openCount == 0 || !s.ringHeld || s.playState != kFamilyPlaying)
        return 0;
    s.playState = kFamilyIdle;
    if (enabled_)
        FillColourKey();
    speed_ = 1;
    if (DriverState() == traits_.begun)
        g_core.MavStartPlayback();
    if (traits_.audioRing && audioBase_)
        audioWrite_ = static_cast<LONG>((g_core.MavGetAudioResumeAddr() - audioBase_) / 4);
    return 1;
}

int FamilyHalDevice::GetQueuedFrames()
{
    LayerLock hold(kDeviceLock);
    FamilyState& s = State();
    if (s.openCount == 0 || !s.ringHeld)
        return 0;
    if (s.underrun) {
        s.underrun = false;
        return kHalQueueUnderrun;
    }
    const LONG played = Played();
    if (s.playState != kFamilyPlaying)
        return std::max<LONG>(2, s.write - played);
    const LONG q = s.write - played - (traits_.audioRing ? 1 : 2);
    if (!s.TapeArmed())
        return q;
    if (!traits_.audioRing && !g_core.KdvIsConnectedDV2())
        return -0xFFFE;
    if (q >= 1)
        return q;
    return g_core.KdvIsSyncRec() ? kHalQueueEndOfOutput : 0;
}

int FamilyHalDevice::GetFramesPlayed()
{
    FamilyState& s = State();
    if (s.openCount == 0)
        return 0;
    if (!s.ringHeld)
        return std::exchange(s.framesPlayed, 0);
    if (s.playState != kFamilyPlaying)
        return s.framesPlayed;
    s.framesPlayed = Played() - s.base + (traits_.playsOnePast ? 1 : 0);
    return s.framesPlayed;
}

int FamilyHalDevice::GetFreeFrames()
{
    LayerLock hold(kDeviceLock);
    const FamilyState& s = State();
    if (s.openCount == 0 || (!traits_.audioRing && !s.ringHeld))
        return 0;
    return Played() - 2 + RingFrames() - s.write;
}

int FamilyHalDevice::AdvanceFrames(int n)
{
    LayerLock hold(kDeviceLock | kAudioLock);
    FamilyState& s = State();
    if (s.openCount == 0)
        return 0;
    const LONG played = Played();
    if (traits_.audioRing) {
        const LONG m = played + n;
        if (m < s.write) {
            s.write = m;
            g_core.MavSetPlaybackFrame(static_cast<DWORD>(m));
        }
    } else {
        s.write = std::min<LONG>(std::max<LONG>(s.write - 1, played + 1), played + n);
        g_core.MavSetPlaybackFrame(static_cast<DWORD>(s.write));
    }
    const int moved = s.write - s.base;
    s.base = s.audio = s.write;
    if (traits_.audioRing && audioBase_ && RingSamples() > 0) {
        const LONG resume = static_cast<LONG>((g_core.MavGetAudioResumeAddr() - audioBase_) / 4);
        audioWrite_ = static_cast<LONG>((FirstSampleOfFrame(s.pal, rate_, n) + resume) % RingSamples());
    }
    return moved;
}
