// Deck-driven capture: for each in/out range of the capture list the deck is
// cued before the in point and played, and exactly the frames whose tape
// position lies in the range go into one AVI file.
#include "media/avithread.h"

#include "media/deckstate.h"
#include "media/enginemessages.h"
#include "media/timecode.h"
#include "platform/dialogs.h"

void CAVIThread::DeckCapture()
{
    if (!EngineCall<&EngineDeviceLink::KdvIsConnectedDV2>()) {
        ShowEngineMessage(owner, kTextNoDvDevice, MB_OK);
        return;
    }
    if (clipPath.empty() || !BeginAviCapture(0))
        return;
    const LONG mode = deck::Mode();
    if (mode != deck::kModePlaying && mode != deck::kModeForwardPause && mode != deck::kModeReversePause)
        StopDeck();

    pausedFrames = 0;
    CaptureDeckRanges([this](DWORD in, DWORD out) { CaptureDeckRange(in, out); }, nullptr);
    if (jobState == kStateCapturing)
        Stop();
    DispatchPendingMessages();
    if (!writeFailed && !FlushCapturedAudio())
        writeFailed = TRUE;
    paused = FALSE;
    frameCount = static_cast<LONG>(frameOffsets.size());
    startPaused = FALSE;
    FinishCapture();
    StopDeck();
}

void CAVIThread::CaptureDeckRanges(const std::function<void(DWORD in, DWORD out)>& captureRange,
                                   std::atomic<DWORD>* gapFrames)
{
    for (std::size_t i = 0; i < inPoints.size() && jobState == kStateCapturing; ++i) {
        stopRequest = FALSE;
        overflow = FALSE;
        if (!CueDeck(static_cast<LONG>(inPoints[i])))
            break;
        const DWORD board = EngineCall<&EngineDeviceLink::KdvGetCapturedFrame>();
        if (gapFrames)
            *gapFrames += board - ringFramesDone;
        ringFramesDone = boardFrame = board;
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(board);
        if (!EngineCall<&EngineDeviceLink::KdvStartCapture>())
            break;
        captureRange(inPoints[i], i < outPoints.size() ? outPoints[i] : inPoints[i]);
        EngineCall<&EngineDeviceLink::KdvStopCapture>();
    }
}

void CAVIThread::CaptureDeckRange(DWORD in, DWORD out)
{
    // An out point of -2 has no end of its own: the range runs until stopped.
    DWORD wanted = out - in + 1;
    const bool byTimecode = EngineGetAdjustment(kAdjustTapePosition) != 0;
    const DWORD searchLimit = 20 * static_cast<DWORD>(g_dvEngine.geometry.framesPerSecond);
    BOOL found = FALSE;
    DWORD examined = 0;
    LONG last = -1;
    DWORD lastBoard = boardFrame;
    // One ring frame into the file; FALSE on a write failure.
    const auto write = [this, &wanted](DWORD n) -> bool {
        if (paused) {
            ++pausedFrames;
            return true;
        }
        const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
        if (!frame || !WriteCapturedFrame(frame))
            return false;
        --wanted;
        displayFrame = static_cast<LONG>(frameOffsets.size());
        return true;
    };

    while (jobState == kStateCapturing && PollCaptureBoard(lastBoard, kMaxCaptureLag)) {
        if (ringFramesDone >= boardFrame) {
            JobWait();
            continue;
        }
        const DWORD n = ringFramesDone;
        if (!found) {
            const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
            LONG position = -1;
            if (frame)
                position = FrameTapePosition(frame, byTimecode);
            if (position >= 0 && position != last) {
                if (position >= static_cast<LONG>(in)) {
                    found = TRUE;
                } else if (last >= static_cast<LONG>(in)) {
                    // The time code jumped back below the in point: the
                    // range starts with the frame before the jump.
                    found = TRUE;
                    if (!write(n - 1)) {
                        Stop();
                        writeFailed = TRUE;
                        return;
                    }
                }
                last = position;
            }
            if (!found) {
                // The slot stays held until the next frame has been looked at.
                ringFramesDone = n + 1;
                EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n);
                if (++examined > searchLimit) {
                    ShowEngineMessage(owner, kTextNoInFrame, MB_OK);
                    return;
                }
                continue;
            }
        }
        if (wanted > 0 && !write(n)) {
            Stop();
            writeFailed = TRUE;
            return;
        }
        ringFramesDone = n + 1;
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n + 1);
        if (wanted == 0 || frameOffsets.size() >= frameLimit)
            return;
    }
}
