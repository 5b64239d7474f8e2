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

// A WAVE job stops the deck with the stop that works in any mode.
BOOL CSNDThread::StopDeckAnyMode()
{
    return DeckCommandAndWait(deck::UsesAvcCommands() ? deck::kStopAnyMode : deck::kTypeStop, deck::kModeStopped,
                              FALSE);
}

void CSNDThread::Stop()
{
    if (jobState == kStatePlaying) {
        std::lock_guard<std::mutex> hold(EngineStopLock());
        if (recordToTape) {
            recordToTape = FALSE;
            EngineCall<&EngineDeviceLink::KdvSyncRecAbort>();
            StopDeckAnyMode();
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
    WaveRingCapture(TRUE).CaptureDeckRanges();
    FinishWaveCapture();
    StopDeckAnyMode();
}
