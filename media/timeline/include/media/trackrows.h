// CTrackRows: the timeline's free rows, Insert AV and the two Ex Audio rows.
// Each row keeps its entries in index order, each with its own timeline
// start; the rows place, move, trim and remove them, find the entry at a
// frame and move along with the sequence when Main AV grows or shrinks.
// The timeline keeps the entries' clips in its pools, follows the frames an
// Insert AV edit touched with its titles and forwards to the rows.
#pragma once

#include "media/audiolevel.h"
#include "media/sndthread.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One entry of a free row, with its own timeline start.
template <class Clip>
struct FreeEntry {
    Clip* clip = nullptr;
    DWORD in = 0;
    DWORD duration = 0;
    DWORD start = 0;
    std::unique_ptr<CAviAudioLevel> level;
};

// Timeline frames from .. to, which an edit of a row touched.
struct FrameSpan {
    LONG from = 0;
    LONG to = 0;
    bool operator==(const FrameSpan&) const = default;
};
using FrameSpans = std::vector<FrameSpan>;

// One free row. The edits' touched (may be null) gets the frames of the
// entry before and after the edit, for the titles over them.
template <class Clip>
class CFreeRow {
public:
    DWORD Count() const { return static_cast<DWORD>(entries.size()); }
    BOOL Valid(LONG index) const { return index >= 0 && static_cast<DWORD>(index) < Count(); }
    // index must be valid.
    const FreeEntry<Clip>& operator[](LONG index) const { return entries[static_cast<std::size_t>(index)]; }
    void Clear();

    // The entry the window drags (-1: none), which lookups skip; FALSE
    // (nothing changed) for an entry that does not exist.
    BOOL SetDragged(LONG index);
    // A disabled row finds nothing at any frame.
    void SetEnabled(BOOL on) { enabled = on ? 1 : 0; }
    BOOL IsEnabled() const { return enabled != 0; }

    // ---- Edits ----

    // A new entry at index (at most the count) over in .. out of the clip,
    // fitted to it; FALSE (nothing added) for a place past the end, a clip
    // without frames or an out before the in.
    BOOL Add(LONG index, Clip* clip, DWORD in, DWORD out, DWORD start, FrameSpans* touched);
    // The entry taken out; its clip, null for an entry that does not exist.
    Clip* Remove(LONG index, FrameSpans* touched);
    // Entry index put before entry newIndex (-1: to the end); a move before
    // the entry right after it changes nothing. The entry's new index, -1
    // for an entry that does not exist.
    LONG Move(LONG index, LONG newIndex, FrameSpans* touched);
    // The entry's range set (fitted to its clip) and its start (nothing:
    // kept); its level points outside the range dropped. FALSE (nothing
    // changed) as for Add.
    BOOL Trim(LONG index, DWORD in, DWORD out, std::optional<DWORD> start, FrameSpans* touched);
    // Another clip for the entry; the one it had.
    Clip* ReplaceClip(LONG index, Clip* clip);
    // The ripple: the entries from a frame on moved by delta, each only
    // where it stays behind the end of the entry before it and at or after
    // frame 0.
    void Shift(LONG from, LONG delta);

    // ---- Queries; -1, null or FALSE for an entry that does not exist ----

    LONG Start(LONG index) const;
    LONG End(LONG index) const;
    // The start; duration and path (may be null) get the entry's frames and
    // its clip's file.
    LONG Placement(LONG index, DWORD* duration, std::string* path) const;
    // The clip; in and out (may be null) get the entry's source range.
    Clip* ClipOf(LONG index, DWORD* in, DWORD* out) const;
    // The entry's clip file, source range and start, and the clip's frames;
    // the outs may be null.
    BOOL Info(LONG index, std::string* path, DWORD* in, DWORD* out, DWORD* start, LONG* clipLength) const;
    // The first entry over the frame, the dragged one skipped; sourceFrame
    // (may be null) gets its clip frame there. -1 for none.
    LONG FindAt(LONG frame, DWORD* sourceFrame) const;
    // As Info, for the entry FindAt gives; index gets it.
    BOOL InfoAt(LONG frame, std::string* path, LONG* index, DWORD* in, DWORD* out) const;
    // Entries whose clip it is.
    DWORD UseCount(const Clip* clip) const;

private:
    std::vector<FreeEntry<Clip>> entries;
    LONG dragged = -1;
    DWORD enabled = 1;
};

extern template class CFreeRow<CAVIThread>;
extern template class CFreeRow<CSNDThread>;

class CTrackRows {
public:
    CFreeRow<CAVIThread>& Insert() { return insert; }
    const CFreeRow<CAVIThread>& Insert() const { return insert; }
    // Ex Audio row 0 or 1; null for a row that does not exist.
    CFreeRow<CSNDThread>* ExAudio(LONG row) { return ValidExRow(row) ? &exAudio[row] : nullptr; }
    const CFreeRow<CSNDThread>* ExAudio(LONG row) const { return ValidExRow(row) ? &exAudio[row] : nullptr; }

    // Every entry gone, every row enabled, none dragged.
    void Clear();
    // The ripple of every row (CFreeRow::Shift).
    void Shift(LONG from, LONG delta);
    // The last frame of the last entry of any row; -1 when they are empty.
    LONG LastFrame() const;
    // An Ex Audio entry plays the sound.
    BOOL UsesSound(const CSNDThread* sound) const;

private:
    static bool ValidExRow(LONG row) { return row == 0 || row == 1; }

    CFreeRow<CAVIThread> insert;
    CFreeRow<CSNDThread> exAudio[2];
};
