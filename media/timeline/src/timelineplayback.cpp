// The timeline's playback rules: the edit points a jump lands on, the
// timeline frames of a play's ring frames, and the transport's words.
#include "media/timelineplayback.h"

#include "media/avithread.h"

#include <algorithm>

// ---- Edit points ----

LONG CTimelinePlayback::PreviousEditPoint(TimelineEdges& tracks, LONG current)
{
    // Collects the nearest Insert AV edge at or behind the cursor. For an entry from 100 to 149, a
    // cursor at 120 gives its start, 100, and one at 200 gives 150, the frame after it.
    LONG insertEdge = 0;
    for (LONG i = 0; i < tracks.InsertCount(); ++i) {
        const FrameSpan entry = tracks.InsertSpan(i);
        if (entry.from >= current)
            continue;
        insertEdge = std::max(insertEdge, current <= entry.to ? entry.from : entry.to + 1);
    }
    const LONG holding = tracks.MainEntryAt(current);
    const LONG mainEdge = holding >= 0 ? tracks.MainStart(holding) : 0;
    const LONG total = tracks.FrameCount();
    // Transitions are walked from the last one, the frame after each before its first frame, and
    // the first edge that beats both other edges wins. The -1 standing in for an end too close to
    // the timeline's end never passes, as insertEdge is at least 0.
    for (LONG k = tracks.TransitionCount() - 1; k >= 0; --k) {
        const FrameSpan t = tracks.TransitionSpan(k);
        for (const LONG edge : {t.to + 1 < total - 1 ? t.to + 1 : -1, t.from})
            if (edge > mainEdge && edge < current && edge > insertEdge)
                return edge;
    }
    return tracks.InsertCount() == 0 ? mainEdge : std::max(mainEdge, insertEdge);
}

LONG CTimelinePlayback::NextEditPoint(TimelineEdges& tracks, LONG current)
{
    // The next Insert AV edge: the end + 1 of the entry under the cursor, or
    // the first start after it.
    LONG insertEdge = -1;
    for (LONG i = 0; i < tracks.InsertCount(); ++i) {
        const FrameSpan entry = tracks.InsertSpan(i);
        if (entry.from <= current && current <= entry.to) {
            insertEdge = entry.to + 1;
            break;
        }
        if (entry.from > current && (insertEdge < 0 || entry.from < insertEdge))
            insertEdge = entry.from;
    }
    const LONG total = tracks.FrameCount();
    // The last frame is the target when no edge comes earlier.
    LONG target = total - 1;
    const LONG holding = tracks.MainEntryAt(current);
    if (holding >= 0) {
        LONG next = holding + 1;
        // A cursor that has already reached the next entry's start aims one entry further, or the
        // jump would not move forward. With starts at 200 and 300, a cursor at 205 goes to 300.
        if (next < tracks.MainCount() && current >= tracks.MainStart(next))
            ++next;
        if (next < tracks.MainCount())
            target = tracks.MainStart(next);
    }
    if (insertEdge >= 0)
        target = std::min(target, insertEdge);
    if (const LONG k = tracks.TransitionAt(current); k >= 0) {
        const LONG after = tracks.TransitionSpan(k).to + 1;
        if (after < total && (insertEdge < 0 || after < insertEdge))
            target = std::min(target, after);
    }
    return target;
}

// ---- Status ----

std::string CTimelinePlayback::StatusText(LONG state, BOOL paused)
{
    const bool capturing = state == kStateCapturing || state == kStateListCapturing;
    // The paused flag is ignored in the other states.
    if (!capturing && state != kStatePlaying)
        return "STOP";
    std::string text = capturing ? "REC" : "PLAY";
    if (paused)
        text += " PAUSE";
    return text;
}

// ---- One play of a range ----

void CTimelinePlayback::BeginPlay(LONG first, LONG last, LONG from, DWORD ring)
{
    start = first;
    end = last;
    // Counts from the frame the play begins at, inclusive: from 15 in a range of 10 to 19 leaves
    // 5. The range's start is kept apart because a repeat goes back to it.
    remaining = last - from + 1;
    passes = {{ring, from}};
}

void CTimelinePlayback::DropShownPasses(DWORD board)
{
    // A pass is dropped once the board reaches the ring frame where the next one begins. One pass
    // is always left, since the callers read passes.front().
    while (passes.size() > 1 && RingReached(board, passes[1].ring))
        passes.pop_front();
}

LONG CTimelinePlayback::FollowBoard(DWORD board, BOOL repeat)
{
    DropShownPasses(board);
    const LONG shown = std::max(start, passes.front().FrameAt(board));
    if (shown <= end || repeat)
        return shown;
    // Past the end without repeat, nothing is left to feed and the last frame stays the one shown.
    remaining = 0;
    return end;
}

BOOL CTimelinePlayback::ResumeFeedAt(DWORD ring)
{
    // With end 99 and a ring frame that maps to 90, 10 frames remain. A ring frame past the end
    // gives zero or less, and so FALSE.
    remaining = end - FrameToFeed(ring) + 1;
    return remaining > 0;
}

void CTimelinePlayback::QueueRepeatPass(DWORD ring)
{
    // The earlier pass stays queued, because the board may still be showing its frames.
    passes.push_back({ring, start});
    remaining = end - start + 1;
}

LONG CTimelinePlayback::StoppedFrame(DWORD board)
{
    DropShownPasses(board);
    return std::clamp(passes.front().FrameAt(board), start, end);
}
