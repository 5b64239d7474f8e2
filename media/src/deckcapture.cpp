// Deck-driven capture: for each in/out range of the capture list the deck is
// cued before the in point and played, and exactly the frames whose tape
// position lies in the range go into one AVI file.
#include "media/avithread.h"

#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "media/ringcapture.h"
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
    // Why the ranges ended early is told before the capture's total.
    ReportUnlessCancelled(owner, AviRingCapture().CaptureDeckRanges());
    EndAviCapture();
    // The ranges are in; a deck that does not stop loses none of them.
    (void)StopDeck();
}

CAVIThread::InFrameSearch::InFrameSearch(DWORD inPoint, BOOL exactPoint, BOOL hold)
    : in(inPoint), exact(exactPoint), holdSlot(hold),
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
    ++skippedFrames;
    ringFramesDone = n + 1;
    EngineCall<&EngineDeviceLink::KdvSetCapturedFrame>(search.holdSlot ? n : n + 1);
    if (++search.examined > search.limit) {
        ReportResult(owner, NoInFrame(), MB_OK);
        return InFrame::Missing;
    }
    return InFrame::Looking;
}
