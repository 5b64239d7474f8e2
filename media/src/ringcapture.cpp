// The capture loops over the board's ring that the AVI and the WAVE captures
// share; what becomes of a frame is the medium's.
#include "media/ringcapture.h"

#include "media/deckstate.h"
#include "media/devicelink.h"
#include "media/enginemessages.h"

#include <algorithm>

// Takes ring frames one at a time until the job leaves the capturing state, the frame limit is
// reached or a frame cannot be taken. ringFramesDone is the next frame to take and boardFrame the
// board's own count, so the difference between them is the backlog. Audio is flushed last, after
// the remaining frames have gone in.
void CAVIThread::RingCapture::CaptureBoard()
{
    CAVIThread& t = job_;
    t.overflow = FALSE;
    DWORD lastBoard = 0;
    while (t.jobState == kStateCapturing) {
        if (!t.PollCaptureBoard(lastBoard, medium_.maxLag)) {
            // Every other end of the poll stopped the job already.
            if (t.overflow)
                t.Stop();
            break;
        }
        if (t.ringFramesDone >= t.boardFrame) {
            t.WaitBoardFrame(t.boardFrame);
            continue;
        }
        if (!TakeFrame(medium_.pauseSkips && t.paused)) {
            t.Stop();
            break;
        }
        // normalEnd has to be set as well as stopping the job: it keeps the drain after the loop
        // from writing frames beyond the limit.
        if (CountFrame()) {
            t.normalEnd = TRUE;
            t.Stop();
            break;
        }
    }
    t.DispatchPendingMessages();
    if (!t.writeFailed && !t.normalEnd && !t.paused) {
        // The stop released the device; what it had captured still goes in.
        for (DWORD waiting = std::min(t.ringFrames, t.boardFrame - t.ringFramesDone); waiting > 0 && !t.normalEnd;
             --waiting) {
            // The capture's audio ends with it: the resamplers start afresh.
            if (waiting == 1)
                t.rateChanged = TRUE;
            if (!TakeFrame(medium_.pauseSkips && t.paused))
                break;
        }
    }
    FlushAudio();
}

// Captures one range per in point: cue the deck, bring the counters level with the board, start,
// take the range, stop. A failed cue or a refused start ends the whole run, and that result is
// returned.
EngineResult CAVIThread::RingCapture::CaptureDeckRanges()
{
    CAVIThread& t = job_;
    const LONG mode = deck::Mode();
    // A deck that does not stop is found out by the cue that follows.
    if (mode != deck::kModePlaying && mode != deck::kModeForwardPause && mode != deck::kModeReversePause)
        (void)medium_.stopDeck();
    EngineResult ended;
    for (std::size_t i = 0; i < t.inPoints.size() && t.jobState == kStateCapturing; ++i) {
        t.stopRequest = FALSE;
        t.overflow = FALSE;
        if (ended = t.CueDeck(static_cast<LONG>(t.inPoints[i])); !ended)
            break;
        const DWORD board = EngineCall<&EngineDeviceLink::KdvGetCapturedFrame>();
        // Frames the board counted between ranges are booked as skipped, so the written count
        // stays put. With 100 done, 10 skipped and the board at 130, skipped becomes 40 and done
        // 130: still 90 written.
        t.skippedFrames += board - t.ringFramesDone;
        t.ringFramesDone = t.boardFrame = board;
        EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(board);
        if (!EngineCall<&EngineDeviceLink::KdvStartCapture>()) {
            ended = HardwareInUse();
            break;
        }
        // An in point without a matching out point gives a range of a single frame.
        CaptureRange(t.inPoints[i], i < t.outPoints.size() ? t.outPoints[i] : t.inPoints[i]);
        EngineCall<&EngineDeviceLink::KdvStopCapture>();
    }
    if (t.jobState == kStateCapturing)
        t.Stop();
    t.DispatchPendingMessages();
    FlushAudio();
    return ended;
}

void CAVIThread::RingCapture::CaptureRange(DWORD in, DWORD out)
{
    CAVIThread& t = job_;
    // Both ends belong to the range: 100 to 109 is 10 frames.
    DWORD wanted = out - in + 1;
    InFrameSearch search(in, medium_.exactInFrame, medium_.holdSearchSlot);
    BOOL found = FALSE;
    deck::RunOffWatch runOff;
    DWORD lastBoard = t.boardFrame;
    while (t.jobState == kStateCapturing && t.PollCaptureBoard(lastBoard, medium_.maxLag)) {
        if (t.ringFramesDone >= t.boardFrame) {
            // The range keeps what it took; one that never reached its in
            // frame says so, as when the search runs out.
            if (runOff.RanOut()) {
                if (!found)
                    ReportResult(t.owner, NoInFrame(), MB_OK);
                return;
            }
            t.WaitBoardFrame(t.boardFrame);
            continue;
        }
        runOff.FrameCame();
        if (!found) {
            const InFrame seen = t.SearchInFrame(search, t.ringFramesDone);
            if (seen == InFrame::Missing)
                return;
            if (seen == InFrame::Looking)
                continue;
            found = TRUE;
        }
        // Frames passed over during a pause do not lower wanted, so a pause moves the end of the
        // range instead of shortening what is written.
        const BOOL skip = t.paused || wanted == 0;
        if (!TakeFrame(skip)) {
            t.Stop();
            return;
        }
        if (!skip)
            --wanted;
        const BOOL full = CountFrame();
        if (wanted == 0 || full)
            return;
    }
}

// Takes the frame at ringFramesDone: writes it, or counts it as skipped. Returns FALSE once the
// capture should end, through a failed write or normalEnd. A null address without skip still
// counts as a write and is recorded as a lost frame.
BOOL CAVIThread::RingCapture::TakeFrame(BOOL skip)
{
    CAVIThread& t = job_;
    const DWORD n = t.ringFramesDone;
    const BYTE* frame = skip ? nullptr : EngineCall<&EngineDeviceLink::KdvGetCapturedFrameAddr>(n);
    const Admit admit = skip ? Admit::PassOver : frame && medium_.admit ? medium_.admit(frame) : Admit::Write;
    // skippedFrames and ringFramesDone both rise by one for such a frame, which leaves their
    // difference, the written count, unchanged.
    if (admit != Admit::Write)
        ++t.skippedFrames;
    if (admit == Admit::GiveUp)
        t.normalEnd = TRUE;
    if (admit == Admit::Write)
        t.KeepWriteFailure(frame ? medium_.write(frame) : BoardFrameLost());
    t.ringFramesDone = n + 1;
    if (t.normalEnd || t.writeFailed)
        return FALSE;
    // The board hears of the progress only now, after the write has finished with the frame's
    // address.
    EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(n + 1);
    return TRUE;
}

// Refreshes the displayed count and tells whether the limit is reached; 130 done with 40 skipped
// shows 90.
BOOL CAVIThread::RingCapture::CountFrame()
{
    const DWORD written = job_.ringFramesDone - job_.skippedFrames;
    job_.displayFrame = static_cast<LONG>(written);
    return written >= job_.frameLimit;
}

void CAVIThread::RingCapture::FlushAudio()
{
    if (!job_.writeFailed)
        job_.KeepWriteFailure(medium_.flush());
}
