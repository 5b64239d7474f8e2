// CTimelinePlayback: the rules of moving through and playing the timeline
// that need neither the board nor a display. Where the previous and next
// edit points lie; for a play of a range, which timeline frame each ring
// frame holds as passes of a repeat follow one another and as the board
// catches up with the feed; the transport's status words. The timeline runs
// the board and the sound and keeps a play's state here; it shows its
// tracks to the edit points through TimelineEdges.
#pragma once

#include "media/trackrows.h"

#include <deque>
#include <string>

// What the edit points read of the tracks. Frames are timeline frames;
// a span's to is inclusive.
class TimelineEdges {
public:
    virtual ~TimelineEdges() = default;
    virtual LONG FrameCount() const = 0;
    virtual LONG MainCount() const = 0;
    virtual LONG MainStart(LONG entry) const = 0;
    // The Main AV entry holding the frame (an overlap's frames belong to the
    // earlier entry), -1 past the last.
    virtual LONG MainEntryAt(LONG frame) = 0;
    virtual LONG InsertCount() const = 0;
    virtual FrameSpan InsertSpan(LONG entry) const = 0;
    virtual LONG TransitionCount() const = 0;
    virtual FrameSpan TransitionSpan(LONG k) = 0;
    // The first transition over the frame, -1 for none.
    virtual LONG TransitionAt(LONG frame) = 0;
};

class CTimelinePlayback {
public:
    // ---- Edit points (the cursor at current) ----

    // Back: the later of the start of the Main AV entry under the cursor and
    // the last Insert AV edge before it, or a transition edge between them.
    static LONG PreviousEditPoint(TimelineEdges& tracks, LONG current);
    // On: the earliest of the next Main AV entry's start, the next Insert AV
    // edge and the end + 1 of the transition under the cursor; the last
    // frame when none comes.
    static LONG NextEditPoint(TimelineEdges& tracks, LONG current);

    // ---- Status ----

    // The job state a clip list's capture runs in.
    static constexpr LONG kStateListCapturing = 3;
    // The words the transport shows for a capture, a play or neither, with
    // the pause.
    static std::string StatusText(LONG state, BOOL paused);

    // ---- One play of a range ----
    // Ring frames wrap: they compare by distance.

    // A play of start .. end (inclusive) from frame from, whose first frame
    // goes into ring frame ring.
    void BeginPlay(LONG start, LONG end, LONG from, DWORD ring);
    LONG RangeStart() const { return start; }
    LONG RangeEnd() const { return end; }
    // Frames of the range still to feed.
    LONG Remaining() const { return remaining; }
    // The timeline frame that goes into ring frame ring, and the frame fed.
    LONG FrameToFeed(DWORD ring) const { return passes.back().FrameAt(ring); }
    void Fed() { --remaining; }
    // The board moved on to ring frame board: the passes it left behind
    // dropped; the frame it shows, not before the range's start. Past the
    // end without repeat the feed is over and the cursor holds the end.
    LONG FollowBoard(DWORD board, BOOL repeat);
    // The board caught up with the feed, which goes on at ring frame ring
    // rather than queue frames the board should already have shown; FALSE
    // when nothing of the range is left from there.
    BOOL ResumeFeedAt(DWORD ring);
    // A repeat: the whole range again, fed from ring frame ring.
    void QueueRepeatPass(DWORD ring);
    // Where the play leaves the cursor: the frame the board shows, inside
    // the range.
    LONG StoppedFrame(DWORD board);

private:
    // One pass of the range queued in the ring: the ring frame of its first
    // timeline frame.
    struct Pass {
        DWORD ring;
        LONG first;
        LONG FrameAt(DWORD r) const { return first + static_cast<LONG>(r - ring); }
    };
    // The shown passes dropped: the front one is on screen.
    void DropShownPasses(DWORD board);

    // From the one the board shows to the one being fed: a repeat feeds new
    // passes while the board still shows an earlier one, and the ring may
    // hold several short ones.
    std::deque<Pass> passes{{0, 0}};
    LONG start = 0;
    LONG end = 0;
    LONG remaining = 0;
};
