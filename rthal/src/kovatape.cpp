// Output to tape: while the deck dialog of the device control module has
// armed it, the playback module writes finished DV frames into the ring,
// and a run starts the deck's recording and the device library's
// synchronous recording and ends them at its stop. The deck is driven
// through the board's deck routines (DvRingBoard).
#include "kovadevice.h"

#include "platform/timer.h"

#include <cstring>

namespace {

// The longest waits of a run's start and end: the board starting to send
// (after the recording's lead-in of 192 frames and the start delay), and
// the device library's recording window passing.
constexpr int kStartPolls = 3000;    // 10 ms each
constexpr int kWindowPolls = 600;    // 100 ms each
constexpr int kRestartPolls = 100;   // 60 ms each
constexpr DWORD kTapeSettleMs = 340; // the deck's record head stops after the last frame

} // namespace

void KovaHalDevice::FirstTapeCommit()
{
    KovaState& s = Kova();
    SetVideoWindow(window_, &rect_);
    if (g_core.KdvSyncRecStart(static_cast<DWORD>(out_ - start_))) {
        const LONG h = Played();
        QueueFrames(s.write);
        // The material starts once the lead-in has passed; a recording that
        // ended meanwhile (the deck went away) ends the wait too.
        for (int i = 0; i < kStartPolls && s.write > h && Played() == h && g_core.KdvIsSyncRec(); ++i)
            Sleep(10);
    }
    commitPending_ = false;
}

void KovaHalDevice::EndTapeRun()
{
    KovaState& s = Kova();
    StopWorker();
    s.Common(kCommonTapeOutput) = 0;
    if (s.write - s.base < out_ - start_) {
        g_core.KdvSyncRecAbort();
        KeepDeckCause(Board().deckStop());
    } else {
        for (int i = 0; i < kWindowPolls && g_core.KdvIsSyncRec(); ++i)
            Sleep(100);
    }
    Sleep(kTapeSettleMs);
    g_core.KdvStopPlayback();
    g_core.KdvEndPlayback();
    s.Common(kCommonTapeOutput) = 0;
    Board().begin();
    EnsureStill();
    std::memcpy(s.Slot(0), still_.data(), s.pictureBytes);
    std::memcpy(g_core.KdvGetPlaybackFrameAddr(0), stillDv_.data(), s.dvBytes);
    // Queued, so that the board really sends the still.
    QueueFrames(1);
    g_core.KdvStartPlayback();
    for (int i = 0; i < kRestartPolls && DriverState() != Board().playing; ++i)
        Sleep(60);
}
