// The WAVE clip object and the deck: deck-driven capture of in/out ranges
// into one WAVE file, and stopping a play that records to tape.
#include "media/sndthread.h"

#include "media/deckstate.h"
#include "media/devicelink.h"
#include "media/enginemessages.h"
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
    const LONG mode = deck::Mode();
    if (mode != deck::kModePlaying && mode != deck::kModeForwardPause && mode != deck::kModeReversePause)
        StopDeckAnyMode();

    CaptureDeckRanges([this](DWORD in, DWORD out) { CaptureWaveRange(in, out); }, &skippedFrames);
    if (jobState == kStateCapturing)
        Stop();
    DispatchPendingMessages();
    if (!writeFailed && !FlushWaveAudio())
        writeFailed = TRUE;
    FinishWaveCapture();
    StopDeckAnyMode();
}

void CSNDThread::CaptureWaveRange(DWORD in, DWORD out)
{
    // An out point of -2 has no end of its own: the range runs until stopped.
    DWORD wanted = out - in + 1;
    // The range starts with the frame that shows the in point itself.
    InFrameSearch search(in, TRUE, FALSE, &skippedFrames);
    BOOL found = FALSE;
    DWORD lastBoard = boardFrame;
    while (jobState == kStateCapturing && PollCaptureBoard(lastBoard, kNoLagLimit)) {
        if (ringFramesDone >= boardFrame) {
            JobWait();
            continue;
        }
        const DWORD n = ringFramesDone;
        if (!found) {
            const InFrame seen = SearchInFrame(search, n);
            if (seen == InFrame::Missing)
                return;
            if (seen == InFrame::Looking)
                continue;
            found = TRUE;
        }
        if (paused) {
            ++skippedFrames;
        } else if (wanted > 0) {
            const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
            if (!frame || !CaptureFrameAudio(frame)) {
                ringFramesDone = n + 1;
                Stop();
                writeFailed = !normalEnd;
                return;
            }
            --wanted;
        }
        ringFramesDone = n + 1;
        displayFrame = static_cast<LONG>(ringFramesDone - skippedFrames);
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n + 1);
        if (wanted == 0 || ringFramesDone - skippedFrames >= frameLimit)
            return;
    }
}
