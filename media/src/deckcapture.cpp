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
        ReportResult(owner, NoDvDevice(), MB_OK);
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

CAVIThread::InFrameSearch::InFrameSearch(DWORD inPoint, BOOL exactPoint, BOOL hold, std::atomic<DWORD>* skip)
    : in(inPoint), exact(exactPoint), holdSlot(hold), skipped(skip),
      byTimecode(EngineGetAdjustment(kAdjustTapePosition) != 0),
      limit(20 * static_cast<DWORD>(g_dvEngine.geometry.framesPerSecond))
{
}

CAVIThread::InFrame CAVIThread::SearchInFrame(InFrameSearch& search, DWORD n)
{
    const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
    const LONG position = frame ? FrameTapePosition(frame, search.byTimecode) : -1;
    // A valid position that differs from the last one decides.
    if (position >= 0 && position != search.last) {
        const LONG in = static_cast<LONG>(search.in);
        if (search.exact ? position == in : position >= in)
            return InFrame::Found;
        search.last = position;
    }
    if (search.skipped)
        ++*search.skipped;
    ringFramesDone = n + 1;
    EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(search.holdSlot ? n : n + 1);
    if (++search.examined > search.limit) {
        ReportResult(owner, NoInFrame(), MB_OK);
        return InFrame::Missing;
    }
    return InFrame::Looking;
}

void CAVIThread::CaptureDeckRange(DWORD in, DWORD out)
{
    // An out point of -2 has no end of its own: the range runs until stopped.
    DWORD wanted = out - in + 1;
    InFrameSearch search(in, FALSE, TRUE, nullptr);
    BOOL found = FALSE;
    DWORD lastBoard = boardFrame;
    while (jobState == kStateCapturing && PollCaptureBoard(lastBoard, kMaxCaptureLag)) {
        if (ringFramesDone >= boardFrame) {
            WaitBoardFrame(boardFrame);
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
        if (wanted > 0 && paused) {
            ++pausedFrames;
        } else if (wanted > 0) {
            const BYTE* frame = EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
            if (!frame || !WriteCapturedFrame(frame)) {
                Stop();
                writeFailed = TRUE;
                return;
            }
            --wanted;
            displayFrame = static_cast<LONG>(frameOffsets.size());
        }
        ringFramesDone = n + 1;
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n + 1);
        if (wanted == 0 || frameOffsets.size() >= frameLimit)
            return;
    }
}
