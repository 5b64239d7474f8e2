// The trim of an item's start or end with the mouse, decided without a
// display: which item and edge a press takes on which row, what the entry
// is opened to for the drag, where each move may take the edge, and what
// the release commits. The rows are read through TrimRows; the window
// carries out what the trim returns on the engine and shows it.
#pragma once

#include "koedit/timelineedit.h"

#include <optional>
#include <vector>

namespace koedit {

// An item of a row: an entry, transition or title as [start, end).
struct TrimItem {
    LONG index = 0;
    DWORD start = 0, end = 0;
    bool operator==(const TrimItem&) const = default;
};

// An entry's source range (out inclusive) and start, with its clip's length.
struct TrimEntry {
    EntryTrim trim;
    LONG clipLength = 0;
};

// The timeline engine's rows as a trim reads them.
class TrimRows {
public:
    virtual ~TrimRows() = default;
    // The row's items in timeline order.
    virtual std::vector<TrimItem> Items(int track) = 0;
    // The Main AV entry shown at frame f; -1 for none.
    virtual LONG MainEntryAt(LONG f) = 0;
    // Inside a transition, the Main AV entry it shows at f; none outside one.
    virtual std::optional<LONG> TransitionEntryAt(LONG f) = 0;
    // The title at frame f; -1 for none.
    virtual LONG TitleAt(LONG f) = 0;
    virtual TrimEntry Entry(int track, LONG index) = 0;
    virtual TitleSpan Title(LONG index) = 0;
    // Whether the entry is a clip made from a still.
    virtual bool Generated(int track, LONG index) = 0;
    // The start of the entry after index on the row; -1 for none.
    virtual LONG NextStart(int track, LONG index) = 0;
};

// What a press on an edge starts.
struct TrimPress {
    int track = -1;
    int edge = kDragNone; // kDragStartEdge, kDragEndEdge or a title effect's boundary
    TrimItem item;        // as pressed, for the drag's outline
    EntryTrim saved;      // the entry at the press
    // What the engine holds for the drag: the whole clip on the dragged side.
    std::optional<EntryTrim> opened;
    DWORD firstFrameShift = 0; // the strip moves right by it so that the picture stays
    LONG frame = 0;            // the dragged edge's frame
    LONG min = 0, max = 0;     // where a move may take it
    bool insertRowOff = false; // Insert AV is silenced during the drag
    bool effectsOff = false;   // transitions and titles are left out during the drag
    bool seek = false;         // the position goes to the edge at the press
};

// What the release does to the engine.
struct TrimCommit {
    bool dropUndo = false;             // nothing changed: no undo step is kept
    std::optional<EntryTrim> restore;  // the press's values go back first, so that one edit is seen
    std::optional<EntryTrim> trim;     // the entry's new range and start
    std::optional<LONG> transitionLength; // 0 or less removes the transition
    std::optional<LONG> seek;          // the position afterwards
    bool operator==(const TrimCommit&) const = default;
};

class TrimDrag {
public:
    // A press at x on the track's row (Ctrl held: a title's effect
    // boundaries come before its edges); false when no edge is there.
    bool Press(TrimRows& rows, const TimelineGeometry& g, int track, int x, bool ctrl);
    const TrimPress& Pressed() const { return press_; }
    LONG Frame() const { return frame_; }

    // A move of the pointer to frame f: the edge's frame, kept within the
    // limits.
    LONG Move(LONG f);
    // A step of the position takes the edge along as it is.
    void Follow(LONG f);
    // Whether the position follows the edge while it moves: not for sound,
    // nor for a clip made from a still.
    bool MoveSeeks(TrimRows& rows) const;
    // A title's timing with the dragged edge or boundary at the edge's frame;
    // none when it stays, or would run onto another title.
    std::optional<TitleSpan> TitleTiming(TrimRows& rows) const;

    // The release with Shift held or not, over frame releaseFrame.
    TrimCommit Release(TrimRows& rows, bool shift, LONG releaseFrame) const;

private:
    bool PressMain(TrimRows& rows, const TimelineGeometry& g, int x);
    bool PressRow(TrimRows& rows, const TimelineGeometry& g, int track, int x, bool ctrl);

    TrimPress press_;
    LONG frame_ = 0;
    bool changed_ = false;
};

} // namespace koedit
