/*
 * Follows one drag of an item's edge in the timeline's rows, from the press to the values to
 * commit. Press finds the item whose edge lies under the pointer and stores in press_ what was
 * grabbed, the trim it had and the frames it may move between. Move and Follow then change just
 * the frame reached, and MoveSeeks and TitleTiming answer questions during the drag. Release works
 * out the result from that frame and the rows' trim at that moment. The rows are used only for
 * what they return; applying the result is left to the caller. The later calls rely on a Press
 * that returned true.
 */
#include "koedit/trimdrag.h"

#include <algorithm>

namespace koedit {

namespace {

// A transition's edge goes as far right as the engine lets it.
constexpr LONG kNoUpperLimit = 0x3FFFFFFF;

// The engine keeps a range within its clip and refuses one that ends
// before it begins, keeping the range it had.
DWORD CommittedDuration(EntryTrim t, const EntryTrim& kept, LONG clipLength)
{
    // With a clip of 100 frames, a range of 30 to 120 is cut to 30 to 99 and gives 70. An in point
    // beyond the clip goes back to 0, not to the last frame.
    const auto frames = static_cast<DWORD>(clipLength);
    if (t.in >= frames)
        t.in = 0;
    if (t.out >= frames)
        t.out = frames - 1;
    // A range that ends before it begins is given up as a whole, and the length of the kept one
    // counts.
    const EntryTrim& held = t.out >= t.in ? t : kept;
    return held.out - held.in + 1;
}

// Rows whose entries carry a trim and a start of their own. Main entries take the way through
// PressMain; titles and transitions have no EntryTrim here.
bool FreeEntryRow(int track) { return track == kTrackInsertAV || track == kTrackExAudio1 || track == kTrackExAudio2; }

} // namespace

// Clears the last drag first, so a press that hits nothing leaves an empty press_. frame_ changes
// only on a hit.
bool TrimDrag::Press(TrimRows& rows, const TimelineGeometry& g, int track, int x, bool ctrl)
{
    press_ = {};
    changed_ = false;
    const bool pressed = track == kTrackMainAV ? PressMain(rows, g, x) : PressRow(rows, g, track, x, ctrl);
    if (pressed)
        frame_ = press_.frame;
    return pressed;
}

bool TrimDrag::PressMain(TrimRows& rows, const TimelineGeometry& g, int x)
{
    // From the entry at the strip's first frame on.
    const LONG first = rows.MainEntryAt(static_cast<LONG>(g.FirstFrame()));
    if (first < 0)
        return false;
    const auto f = static_cast<LONG>(g.XToFrame(x));
    for (const TrimItem& item : rows.Items(kTrackMainAV)) {
        if (item.index < first)
            continue;
        // The items are taken to be in time order: the first one past the strip ends the search.
        if (item.start > g.LastVisibleFrame())
            return false;
        const int edge = EdgeAt(g, x, item.start, item.end);
        if (edge == kDragNone)
            continue;
        // Inside a transition only the entry the transition shows there.
        if (const std::optional<LONG> shown = rows.TransitionEntryAt(f); shown && *shown != item.index)
            continue;
        const TrimEntry entry = rows.Entry(kTrackMainAV, item.index);
        const LONG s = entry.trim.start;
        const OpenedTrim opened = OpenMainTrim(edge, s, entry.trim.in, entry.trim.out, entry.clipLength);
        // Filled by position, so the values must stay in the order of TrimPress's fields. The
        // limits span the opened range: start 1000 with in 0 and out 249 allows frames 1000 to
        // 1249.
        press_ = {kTrackMainAV, edge, item, entry.trim, opened.trim, opened.firstFrameShift, opened.edgeFrame, s,
                  s + static_cast<LONG>(opened.trim.out - opened.trim.in), true, true, true};
        return true;
    }
    return false;
}

// Takes the first item with an edge at x and sets the limits and first frame by kind of row. An
// item's end is exclusive, so the frame of an end edge is e - 1.
bool TrimDrag::PressRow(TrimRows& rows, const TimelineGeometry& g, int track, int x, bool ctrl)
{
    for (const TrimItem& item : rows.Items(track)) {
        if (item.start > g.LastVisibleFrame())
            return false;
        int edge = EdgeAt(g, x, item.start, item.end);
        TitleSpan t;
        if (track == kTrackTitle) {
            t = rows.Title(item.index);
            // A title's own edge goes before an effect's unless ctrl is held. That matters where
            // both meet: with an in effect of 0 frames its edge lies on the title's start, and
            // ctrl picks the effect.
            if (edge == kDragNone || ctrl)
                if (const int effect = TitleEffectEdgeAt(g, x, t); effect != kDragNone)
                    edge = effect;
        }
        if (edge == kDragNone)
            continue;
        TrimPress p;
        p.track = track;
        p.edge = edge;
        p.item = item;
        const LONG s = static_cast<LONG>(item.start), e = static_cast<LONG>(item.end);
        if (FreeEntryRow(track)) {
            const TrimEntry entry = rows.Entry(track, item.index);
            p.saved = entry.trim;
            // Both functions take the start after in and out, while OpenMainTrim takes it before
            // them.
            const auto open = track == kTrackInsertAV ? OpenInsertTrim : OpenExAudioTrim;
            const OpenedTrim o = open(edge, entry.trim.in, entry.trim.out, entry.trim.start, entry.clipLength);
            p.opened = o.trim;
            p.firstFrameShift = o.firstFrameShift;
            p.min = o.trim.start;
            p.max = o.trim.start + static_cast<LONG>(o.trim.out - o.trim.in);
            if (track == kTrackInsertAV) {
                p.frame = o.edgeFrame;
                p.effectsOff = p.seek = true;
            } else {
                // The sound's edge starts under the pointer on the moved strip.
                TimelineGeometry moved = g;
                moved.SetFirstFrame(g.FirstFrame() + o.firstFrameShift);
                p.frame = static_cast<LONG>(moved.XToFrame(x));
            }
        } else if (track == kTrackTransitions) {
            p.min = 0;
            p.max = kNoUpperLimit;
            p.frame = edge == kDragStartEdge ? s : e - 1;
            p.insertRowOff = p.seek = true;
        } else {
            switch (edge) {
            case kDragStartEdge:
            case kDragEndEdge:
                // A title's outer edge can be dragged within the strip shown, no further.
                p.min = static_cast<LONG>(g.FirstFrame());
                p.max = static_cast<LONG>(g.LastVisibleFrame());
                p.frame = edge == kDragStartEdge ? s : e - 1;
                break;
            case kDragTitleInEffect:
                // The in effect may grow until it meets the out effect. For a title at 200 lasting
                // 80 with 20 out, the limits are 200 and 260.
                p.min = t.start;
                p.max = t.start + t.duration - t.outDuration;
                p.frame = t.start + t.inDuration;
                break;
            default:
                // The mirror case: the out effect's edge stays between the end of the in effect
                // and the title's end.
                p.min = t.start + t.inDuration;
                p.max = t.start + t.duration;
                p.frame = t.start + t.duration - t.outDuration;
                break;
            }
            p.seek = true;
        }
        press_ = p;
        return true;
    }
    return false;
}

// Counts as a change even if the limits hold the frame where it was; Release looks at that for
// transitions.
LONG TrimDrag::Move(LONG f)
{
    changed_ = true;
    frame_ = std::clamp(f, press_.min, press_.max);
    return frame_;
}

// Unlike Move, takes the frame as it is, without the limits from the press.
void TrimDrag::Follow(LONG f)
{
    changed_ = true;
    frame_ = f;
}

// No seek for the extra audio rows or for a generated clip; titles and transitions do seek.
bool TrimDrag::MoveSeeks(TrimRows& rows) const
{
    if (press_.track == kTrackExAudio1 || press_.track == kTrackExAudio2)
        return false;
    const bool clip = press_.track == kTrackMainAV || press_.track == kTrackInsertAV;
    return !(clip && rows.Generated(press_.track, press_.item.index));
}

// Gives no timing while the frame lies on another title, so a title cannot be stretched over its
// neighbour. A negative index from TitleAt means no title there.
std::optional<TitleSpan> TrimDrag::TitleTiming(TrimRows& rows) const
{
    const LONG other = rows.TitleAt(frame_);
    if (other >= 0 && other != press_.item.index)
        return std::nullopt;
    return UpdateTitleTiming(press_.edge, frame_, rows.Title(press_.item.index));
}

TrimCommit TrimDrag::Release(TrimRows& rows, bool shift, LONG releaseFrame) const
{
    const int track = press_.track, edge = press_.edge;
    const LONG n = press_.item.index;
    TrimCommit c;
    switch (track) {
    case kTrackMainAV: {
        const TrimEntry now = rows.Entry(track, n);
        const EntryTrim t = CommitMainTrim(edge, frame_, now.trim);
        c.restore = press_.saved;
        c.trim = t;
        // The seek needs the length that will hold after the commit, not the one asked for. At
        // start 1000 with 70 frames left, an end edge seeks to 1069.
        const auto duration = static_cast<LONG>(CommittedDuration(t, press_.saved, now.clipLength));
        c.seek = edge == kDragStartEdge ? now.trim.start : now.trim.start + duration - 1;
        break;
    }
    case kTrackInsertAV: {
        const EntryTrim t =
            CommitInsertTrim(edge, frame_, rows.Entry(track, n).trim, press_.saved.start, shift, rows.NextStart(track, n));
        c.restore = press_.saved;
        c.trim = t;
        c.seek = edge == kDragStartEdge ? t.start : t.start + static_cast<LONG>(t.out - t.in);
        break;
    }
    case kTrackExAudio1:
    case kTrackExAudio2:
        // Sets neither a restore trim nor a seek, in line with MoveSeeks, which refuses these
        // rows.
        c.trim = CommitExAudioTrim(edge, frame_, rows.Entry(track, n).trim, shift, releaseFrame, rows.NextStart(track, n));
        break;
    case kTrackTransitions:
        // A press without a move edits nothing, so the undo step is to be dropped instead of a
        // length being set.
        if (!changed_)
            c.dropUndo = true;
        else
            c.transitionLength = TransitionTrimLength(edge, frame_, static_cast<LONG>(press_.item.start),
                                                      static_cast<LONG>(press_.item.end) - 1);
        break;
    // Titles get an empty commit; their new times come from TitleTiming.
    default: break;
    }
    return c;
}

} // namespace koedit
