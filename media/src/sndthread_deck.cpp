// The WAVE clip object and the deck: deck-driven capture of in/out ranges
// into one WAVE file, and stopping a play that records to tape.
#include "media/sndthread.h"

#include "media/deckstate.h"
#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "media/ringcapture.h"
#include "media/timecode.h"
#include "platform/dialogs.h"

#include <mutex>

void CSNDThread::Stop()
{
    if (jobState == kStatePlaying) {
        std::lock_guard<std::mutex> hold(EngineStopLock());
        if (recordToTape) {
            recordToTape = FALSE;
            EngineCall<&EngineDeviceLink::KdvSyncRecAbort>();
            // The recording is aborted; a deck that does not stop records
            // nothing more of it.
            (void)StopDeckAnyMode();
        }
    }
    CAVIThread::Stop();
}

void CSNDThread::DeckCapture()
{
    if (!EngineCall<&EngineDeviceLink::KdvIsConnectedDV2>()) {
        ReportResult(owner, NoDvDevice(), MB_OK);
        return;
    }
    if (clipPath.empty() || !BeginWaveCapture(FALSE))
        return;
    // Why the ranges ended early is told before the capture's total.
    ReportUnlessCancelled(owner, WaveRingCapture(TRUE).CaptureDeckRanges());
    (void)FinishWaveCapture(); // tells its owner of its end itself
    // The ranges are in; a deck that does not stop loses none of them.
    (void)StopDeckAnyMode();
}
