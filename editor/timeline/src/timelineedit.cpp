/*
 * Turns mouse positions and drag frames into edits of timeline entries by plain arithmetic;
 * results are returned, and only MoveStart also changes an argument. A trim takes two steps: an
 * Open function widens the entry to the clip material beyond the dragged edge, and its Commit
 * function turns the final drag frame, measured from the widened entry's start, back into in, out
 * and start. In and out are inclusive clip frames.
 */
#include "koedit/timelineedit.h"

#include <algorithm>
#include <cstdlib>

namespace koedit {

namespace {

constexpr int kEdgePixels = 4;

} // namespace

// Both handles lie inside the box, 0 to 4 pixels from its edges. The end is tested first, so it
// wins where a narrow box makes them overlap.
int EdgeAt(const TimelineGeometry& g, int x, DWORD start, DWORD end)
{
    const DWORD first = g.FirstFrame(), last = g.LastVisibleFrame();
    if (end > first && end < last) {
        const int d = g.FrameToX(end) - x;
        if (d >= 0 && d <= kEdgePixels)
            return kDragEndEdge;
    }
    if (start >= first && start <= last) {
        const int d = x - g.FrameToX(start);
        if (d >= 0 && d <= kEdgePixels)
            return kDragStartEdge;
    }
    return kDragNone;
}

int TitleEffectEdgeAt(const TimelineGeometry& g, int x, const TitleSpan& t)
{
    const auto near = [&](LONG frame) {
        if (frame < 0 || !g.Visible(static_cast<DWORD>(frame)))
            return false;
        return std::abs(g.FrameToX(static_cast<DWORD>(frame)) - x) <= kEdgePixels;
    };
    if (near(t.start + t.duration - t.outDuration))
        return kDragTitleOutEffect;
    if (near(t.start + t.inDuration))
        return kDragTitleInEffect;
    return kDragNone;
}

// With start 100, in 20 and out 59, a start drag opens clip frames 0 to 59 at 100 and begins at
// frame 120; CommitMainTrim turns a drag to 130 into in 30.
OpenedTrim OpenMainTrim(int edge, LONG start, DWORD in, DWORD out, LONG clipLength)
{
    if (edge == kDragStartEdge)
        return {{0, out, start}, start + static_cast<LONG>(in), in};
    return {{in, static_cast<DWORD>(clipLength - 1), start}, start + static_cast<LONG>(out - in), 0};
}

OpenedTrim OpenInsertTrim(int edge, DWORD in, DWORD out, LONG start, LONG clipLength)
{
    if (edge == kDragStartEdge) {
        // Too little room lies left of the entry for its whole head. Start 10 with in 30 opens at
        // frame 0 from clip frame 20, so clip frame 30 stays at frame 10.
        if (start < static_cast<LONG>(in))
            return {{in - static_cast<DWORD>(start), out, 0}, start, 0};
        return {{0, out, start - static_cast<LONG>(in)}, start, 0};
    }
    return {{in, static_cast<DWORD>(clipLength - 1), start}, start + static_cast<LONG>(out - in), 0};
}

OpenedTrim OpenExAudioTrim(int edge, DWORD in, DWORD out, LONG start, LONG clipLength)
{
    if (edge == kDragStartEdge)
        return {{0, out, start}, start, in};
    return {{in, static_cast<DWORD>(clipLength - 1), start}, start + static_cast<LONG>(out - in), 0};
}

EntryTrim CommitMainTrim(int edge, LONG dragFrame, const EntryTrim& opened)
{
    const LONG d = dragFrame - opened.start;
    if (edge == kDragStartEdge)
        return {static_cast<DWORD>(d), opened.out, opened.start};
    return {opened.in, static_cast<DWORD>(d + static_cast<LONG>(opened.in)), opened.start};
}

// A negative nextStart means no following entry. Start 100, in 20, out 79 fills 60 frames; with
// the next entry at 150, out becomes 69, leaving frames 100 to 149.
DWORD LimitBeforeNext(const EntryTrim& t, LONG nextStart)
{
    if (nextStart < 0 || t.start + static_cast<LONG>(t.out - t.in) + 1 <= nextStart)
        return t.out;
    return static_cast<DWORD>(nextStart - t.start + static_cast<LONG>(t.in) - 1);
}

EntryTrim CommitInsertTrim(int edge, LONG dragFrame, const EntryTrim& opened, LONG savedStart, bool shift,
                           LONG nextStart)
{
    EntryTrim t{opened.in, opened.out, savedStart};
    const LONG d = dragFrame - opened.start;
    if (edge == kDragStartEdge) {
        t.in = opened.in + static_cast<DWORD>(d);
        // Moving the start by as much as in keeps the entry's last frame in place; without Shift
        // the start stays and the end moves instead.
        if (shift)
            t.start = dragFrame;
    } else {
        t.out = static_cast<DWORD>(d + static_cast<LONG>(opened.in));
    }
    t.out = LimitBeforeNext(t, nextStart);
    return t;
}

EntryTrim CommitExAudioTrim(int edge, LONG dragFrame, const EntryTrim& opened, bool shift, LONG releaseFrame,
                            LONG nextStart)
{
    EntryTrim t = opened;
    const LONG d = dragFrame - opened.start;
    if (edge == kDragStartEdge) {
        t.in = static_cast<DWORD>(d);
        if (shift)
            t.start = releaseFrame;
    } else {
        t.out = static_cast<DWORD>(d + static_cast<LONG>(opened.in));
    }
    t.out = LimitBeforeNext(t, nextStart);
    return t;
}

LONG TransitionTrimLength(int edge, LONG dragFrame, LONG start, LONG end)
{
    return edge == kDragStartEdge ? end - dragFrame : dragFrame - start;
}

std::optional<TitleSpan> UpdateTitleTiming(int mode, LONG dragFrame, const TitleSpan& t)
{
    TitleSpan n = t;
    switch (mode) {
    case kDragStartEdge: {
        // The in-effect may not pass the out-effect.
        const LONG f = std::max<LONG>(0, std::min(dragFrame, t.start + t.duration - t.outDuration - t.inDuration));
        if (f == t.start)
            return std::nullopt;
        n.start = f;
        // The end stays fixed: start 100, duration 50 and effects of 10 each stop at start 130
        // with duration 20.
        n.duration = t.duration - (f - t.start);
        break;
    }
    case kDragEndEdge: {
        const LONG last = t.start + t.duration - 1;
        const LONG f = std::max({dragFrame, LONG{0}, t.start + t.inDuration + t.outDuration - 1});
        if (f == last)
            return std::nullopt;
        n.duration = t.duration + (f - last);
        break;
    }
    case kDragTitleInEffect: n.inDuration = std::max<LONG>(0, dragFrame - t.start); break;
    case kDragTitleOutEffect: n.outDuration = std::max<LONG>(0, t.start + t.duration - dragFrame); break;
    default: return std::nullopt;
    }
    if (n == t)
        return std::nullopt;
    return n;
}

LONG MoveStart(LONG f, LONG currentStart, LONG& moveStartFrame, bool ctrl)
{
    // The grab distance survives the clamp: start 100 grabbed at 110 and dragged to 5 gives start
    // 0 and moveStartFrame 10.
    const LONG s = ctrl ? f : std::max<LONG>(0, f + (currentStart - moveStartFrame));
    moveStartFrame += s - currentStart;
    return s;
}

LONG TransitionCutAt(LONG entry, LONG entryCount, LONG position, LONG start, LONG duration)
{
    // Cut k lies between entries k and k + 1. The first half picks the cut before the entry, the
    // second the one after. The first entry falls back to cut 0, the last to the cut before it,
    // and a lone entry gives -1.
    const bool firstHalf = position <= start + (duration + 1) / 2;
    if (firstHalf || entry == entryCount - 1) {
        if (entry > 0)
            return entry - 1;
        return entryCount < 2 ? -1 : 0;
    }
    return entry;
}

int LevelAtY(int top, int y, bool clamped)
{
    // One pixel is 5 percent: top + 41 is 0, top + 21 is 100 and top + 1 is 200.
    const int level = (top + 41 - y) * 5;
    return clamped ? std::clamp(level, 0, 200) : level;
}

} // namespace koedit

