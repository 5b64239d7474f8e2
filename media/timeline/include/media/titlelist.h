// CTitleList: the titles laid over the timeline's sequence, in start order,
// each with its in and out effects' blocks and its rendered file. It places,
// finds, moves and removes titles and lets their rendered files go when the
// picture under them changes; the timeline forwards to it.
#pragma once

#include "media/nobufferingfile.h"
#include "titles/titleobj.h"

#include <memory>
#include <string>
#include <vector>

class CTitleList {
public:
    // A title over the sequence; it ends at start + duration - 1.
    struct Entry {
        DWORD start = 0;
        DWORD duration = 0;
        DWORD inDuration = 0; // frames of the in effect at the start
        std::string inEffect; // effect manager names
        std::vector<BYTE> inParams;
        DWORD outDuration = 0; // frames of the out effect at the end
        std::string outEffect;
        std::vector<BYTE> outParams;
        std::unique_ptr<CTitleObj> title;
        std::unique_ptr<std::string> fileName;  // the rendered file's
        std::unique_ptr<CNoBufferingFile> file; // open for reading while rendered
        WORD rendered = 0;                      // the file holds the title's frames
    };

    DWORD Count() const { return static_cast<DWORD>(entries.size()); }
    BOOL Valid(LONG index) const { return index >= 0 && static_cast<std::size_t>(index) < entries.size(); }
    // index must be valid.
    Entry& operator[](LONG index) { return entries[static_cast<std::size_t>(index)]; }
    const Entry& operator[](LONG index) const { return entries[static_cast<std::size_t>(index)]; }
    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }
    void Clear() { entries.clear(); }

    // While set, discarding a rendered title does nothing.
    void SetDiscardHold(BOOL on) { discardHold = on ? 1 : 0; }

    // -1 (nothing added) for a start past the sequence's frames. A title
    // ends on the last frame at the latest and before the next title; one
    // cut so loses its effect durations.
    LONG Add(DWORD sequenceFrames, Entry entry);
    // The first title over the frame; index may be null.
    BOOL FindAt(LONG frame, LONG* index) const;
    // FALSE (nothing changed) for a title that does not exist.
    BOOL Remove(LONG index);
    // The file object and name let go (the file stays on disk).
    void Discard(LONG index);
    // A rendered file taken for the title when it holds a record for each
    // of its frames inside the sequence. Otherwise why not.
    EngineResult Attach(LONG index, const std::string& fileName, DWORD sequenceFrames);
    // The rendered titles over [from, to] discarded unless the picture under
    // them stays: the entry there changed its source range from [oldIn,
    // oldOut] to [newIn, newOut]; four -1: every title over it.
    void InvalidateRange(LONG from, LONG to, LONG oldIn, LONG oldOut, LONG newIn, LONG newOut);
    // The titles ending at or after the frame; the titles a cut there splits.
    void InvalidateFrom(LONG frame);
    void InvalidateAcross(LONG frame);
    // The title put back in start order: its new index.
    LONG Resort(LONG index);
    // The titles from a frame on moved by delta where their new place is
    // free; one that cannot move keeps its place and loses its file.
    void Shift(LONG from, LONG delta);
    // FALSE when a title other than excluded overlaps [start, start + length - 1].
    BOOL IsSpanFree(LONG excluded, DWORD start, DWORD length) const;
    BOOL IsPlacementFree(LONG index, DWORD start) const;
    // Any title not rendered.
    BOOL AnyUnrendered() const;
    // The titles part of the project's effect section; loads into an empty
    // list, attaching the rendered files named.
    void Serialize(CArchive& ar, DWORD sequenceFrames);

private:
    std::vector<Entry> entries;
    DWORD discardHold = 0;
};
