// The timeline window's edit rules without a display: which edge a point
// hits, how a trim opens an entry for the drag and what it commits, the
// title edge update, the start a moved entry takes and the limits between
// neighbours on the free tracks.
#pragma once

#include "koedit/timelinegeometry.h"

#include <optional>

namespace koedit {

// Drag modes of the window.
enum DragMode : int {
    kDragNone = 0,
    kDragStartEdge = 1,
    kDragEndEdge = 2,
    kDragMove = 3,
    kDragLevelPoint = 4,
    kDragTitleInEffect = 5,
    kDragTitleOutEffect = 6,
    kDragLevelOffset = 7,
};

// An entry's source range (out inclusive) and timeline start.
struct EntryTrim {
    DWORD in = 0, out = 0;
    LONG start = 0;
    bool operator==(const EntryTrim&) const = default;
};

// A title's place and effect lengths as the Title row trims them.
struct TitleSpan {
    LONG start = 0, duration = 0, inDuration = 0, outDuration = 0;
    bool operator==(const TitleSpan&) const = default;
};

// The edge of an item [start, end) that x hits: kDragStartEdge within 4
// pixels right of the start, kDragEndEdge within 4 pixels left of the end
// (the end wins), else kDragNone.
int EdgeAt(const TimelineGeometry& g, int x, DWORD start, DWORD end);
// A title's effect boundaries within 4 pixels either side: the out-effect
// start (wins) or the in-effect end; kDragNone.
int TitleEffectEdgeAt(const TimelineGeometry& g, int x, const TitleSpan& t);

// A trim's opened entry: the whole clip on the dragged side, with the edge
// frame and the drag limits.
struct OpenedTrim {
    EntryTrim trim;      // the entry as opened
    LONG edgeFrame = 0;  // the dragged edge's timeline frame
    DWORD firstFrameShift = 0; // the strip moves right by it (Main AV start edge)
};
// Main AV entry starting at start with in, out of a clip of clipLength frames.
OpenedTrim OpenMainTrim(int edge, LONG start, DWORD in, DWORD out, LONG clipLength);
// Insert AV entry at start; an entry opened before frame 0 starts at 0.
OpenedTrim OpenInsertTrim(int edge, DWORD in, DWORD out, LONG start, LONG clipLength);
// Ex Audio entry: the strip keeps the sound in place.
OpenedTrim OpenExAudioTrim(int edge, DWORD in, DWORD out, LONG start, LONG clipLength);

// What the release commits. opened: the entry as the press opened it,
// placed at opened.start; saved: the entry at the press.
EntryTrim CommitMainTrim(int edge, LONG dragFrame, const EntryTrim& opened);
// nextStart: the next entry's start, -1 for none. releaseFrame: the frame
// under the release (Ex Audio start edge with Shift).
EntryTrim CommitInsertTrim(int edge, LONG dragFrame, const EntryTrim& opened, LONG savedStart, bool shift,
                           LONG nextStart);
EntryTrim CommitExAudioTrim(int edge, LONG dragFrame, const EntryTrim& opened, bool shift, LONG releaseFrame,
                            LONG nextStart);
// out cut so that the entry ends before nextStart (-1: no next entry).
DWORD LimitBeforeNext(const EntryTrim& t, LONG nextStart);
// A transition trimmed from its range [start, end]: the new length (0 or
// less removes it).
LONG TransitionTrimLength(int edge, LONG dragFrame, LONG start, LONG end);
// The title's timing after its edge or effect boundary moved to dragFrame;
// nothing when it stays as it was.
std::optional<TitleSpan> UpdateTitleTiming(int mode, LONG dragFrame, const TitleSpan& t);

// The start a moved free entry or title takes for the pointer's frame f:
// it follows the pointer by the distance travelled since moveStartFrame,
// or jumps to the pointer with Ctrl; moveStartFrame follows.
LONG MoveStart(LONG f, LONG currentStart, LONG& moveStartFrame, bool ctrl);

// The cut a transition command uses for Main AV entry `entry` (of count)
// that starts at start, lasts duration and holds the position: the cut
// before it in its first half or on the last entry, else the cut after it;
// the first entry takes the cut after it. The A entry, -1 for none.
LONG TransitionCutAt(LONG entry, LONG entryCount, LONG position, LONG start, LONG duration);

// The level of y in a level band whose top is top (100 at top + 21): 0 to
// 200 when clamped, else the straight line through them.
int LevelAtY(int top, int y, bool clamped);

} // namespace koedit

