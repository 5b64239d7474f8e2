// CTransitionList: the transitions between the timeline's Main AV entries,
// sorted by their A entry, each with its effect record and its rendered
// file. It knows where each lies on the sequence, adds, sizes, moves and
// removes them as their entries change, keeps their cross-fade level points
// on the entries' envelopes and keeps the frame cache a run reads their
// ranges from. The timeline holds it over its Main AV track, follows the
// edits it reports and forwards to it.
#pragma once

#include "media/effectparam.h"
#include "media/mainentry.h"
#include "media/nobufferingfile.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CTransitionList {
public:
    // A transition: the end of Main AV entry a overlaps the start of b.
    struct Entry {
        DWORD a = 0;       // Main AV entry before the overlap
        DWORD offset = 0;  // frames of A shown before it
        DWORD b = 0;       // entry after the overlap
        WORD aSide = 0;    // 1: the overlap shows and finds A
        std::unique_ptr<CEffectParam> effect;
        std::unique_ptr<std::string> fileName;  // of the rendered file
        std::unique_ptr<CNoBufferingFile> file; // open while rendered
        WORD rendered = 0;                      // the file holds every frame
    };

    // What an edit did to the sequence, in order, for the timeline to follow
    // with its titles, its free entries and its frame count: the picture
    // over [from, to] changed, or the frames from `from` on moved by delta
    // (the sequence grew or shrank).
    struct SequenceEdit {
        enum class Kind { Redrawn, Moved };
        Kind kind = Kind::Redrawn;
        LONG from = 0;
        LONG to = 0;
        LONG delta = 0;
        bool operator==(const SequenceEdit&) const = default;
    };
    using SequenceEdits = std::vector<SequenceEdit>;

    // Over the timeline's Main AV track; runReadsCache tells whether a run
    // is going on that reads the ranges from the frame cache built for it.
    CTransitionList(std::vector<MainEntry>& mainTrack, std::function<BOOL()> runReadsCache);

    LONG Count() const { return static_cast<LONG>(entries.size()); }
    BOOL Valid(LONG k) const { return k >= 0 && k < Count(); }
    // k must be valid.
    Entry& operator[](LONG k) { return entries[static_cast<std::size_t>(k)]; }
    const Entry& operator[](LONG k) const { return entries[static_cast<std::size_t>(k)]; }
    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }
    // Every transition deleted with its record and file, the cache with them.
    void Clear();

    // While set no transition is found at any frame.
    void SetEffectsOff(BOOL on) { effectsOff = on ? 1 : 0; }
    // While set discarding a rendered transition does nothing.
    void SetDiscardHold(BOOL on) { discardHold = on ? 1 : 0; }
    // The overscan safe area the effect records are set for.
    void SetSafeArea(DWORD width, DWORD height);

    // ---- Where they lie ----
    // A transition's length is A's duration less its A offset plus the
    // entries between A and B, its start A's start plus the A offset.

    DWORD Length(LONG k) const;
    // From the frame cache while a run reads it, computed otherwise; nothing
    // for a transition that does not exist.
    void Range(LONG k, LONG* start, LONG* end);
    // The first frame of Main AV entry index (at most the track's end): the
    // durations before it less the overlaps of the transitions before it;
    // -1 for a negative index.
    LONG EntryStart(LONG index) const;
    // 0 or 1: how many transitions end at or before the entry, modulo 2.
    LONG Side(LONG entry) const;
    // A <= entry < B.
    BOOL IsEntryIn(LONG entry, LONG k) const;
    // The first transition with A <= entry < B; outs may be null.
    BOOL FindStartingAt(LONG entry, DWORD* offset, LONG* index) const;
    // The first transition whose B entry is the entry; outs may be null.
    BOOL FindEndingAt(LONG entry, DWORD* length, LONG* index) const;
    // The frames the transitions before the entry overlap.
    DWORD OverlapBefore(LONG entry) const;
    LONG FindByEntries(LONG a, LONG b) const;
    // After an entry was inserted (delta 1) or removed (-1) before them;
    // the count.
    LONG ShiftEntries(LONG from, LONG delta);
    // The longest overlap A and B allow beside the other transitions at
    // their ends (excluded aside); -1 when none is possible.
    LONG MaxLength(LONG a, LONG b, LONG excluded);

    // ---- Looking them up at a frame ----

    // The first transition over the frame; index may be null. During a run
    // the thread that did not make the list keeps a memo of its last lookup.
    BOOL FindAt(LONG frame, LONG* index);
    BOOL EntriesAt(LONG k, LONG frame, LONG* a, LONG* b);
    // The entry a transition shows at the frame (A when its A-side flag is
    // set, else B); -1.
    LONG EntryAt(LONG frame);
    BOOL IsEntryInFlagged(LONG entry) const;
    // For the timeline drawing; both outs start at -1.
    BOOL CheckEntry(LONG k, LONG entry, LONG* first, LONG* start);
    // The user selected the entry: the A-side flags follow it. TRUE when
    // one changed.
    BOOL ToggleFlags(LONG entry);
    // The Main AV entry and its frame that offset into transition k shows
    // from A's side or B's; FALSE when the overlap does not reach there.
    BOOL SourceOf(LONG k, LONG offset, BOOL sideA, DWORD* entry, DWORD* position) const;
    // The frame cache of a run built from the entries, the memo reset; the
    // cache dropped when the run ends.
    void RebuildCache();
    void ClearCache() { cache.clear(); }

    // ---- Edits; each reports what it did to the sequence in edits ----

    // A transition after entry (offset -1: of the length asked for, else
    // from that A offset), cut to what the entries allow. The list takes the
    // record (null: the default cross-fade) when it succeeds. The new index,
    // or -1 with nothing changed.
    LONG Add(LONG entry, LONG offset, DWORD length, CEffectParam* effect, SequenceEdits& edits);
    // FALSE for a transition that does not exist or entries that allow no
    // overlap.
    BOOL SetLength(LONG k, DWORD length, SequenceEdits& edits);
    BOOL SetStart(LONG k, DWORD offset, SequenceEdits& edits);
    BOOL Remove(LONG k, SequenceEdits& edits);
    // Removes the transitions that touch the entry; the count left.
    LONG RemoveOverEntry(LONG entry, SequenceEdits& edits);
    // Before a trim of the entry by delta frames is stored: its transitions
    // fitted to the new duration, removed where none is left.
    void FitToEntry(LONG entry, LONG delta, BOOL inChanged, BOOL outChanged, SequenceEdits& edits);
    // Puts the cross-fade points back on A's and B's envelopes; a level of
    // 0xFFFF takes the envelope's own level there.
    void RestoreLevelPoints(LONG k, BOOL onA, BOOL onB, WORD levelA, WORD levelB);

    // ---- Effect records and rendered files ----

    // The transition's record, made when it has none, set for the variant
    // with the transition's length and the safe area.
    void MakeEffect(LONG k, const std::string& name);
    std::string EffectName(LONG k) const;
    // FALSE (nothing changed) for a transition that does not exist or has
    // no record.
    BOOL SetEffectName(LONG k, const std::string& name);
    // Takes ownership of block (new BYTE[]) when it returns TRUE.
    BOOL SetParams(LONG k, BYTE* block, DWORD size);
    // The rendered file let go (it stays on disk); nothing while discards
    // are held.
    void Discard(LONG k);
    // A rendered file taken for the transition when it holds its frames of
    // the current standard. Otherwise why not.
    EngineResult Attach(LONG k, const std::string& fileName);
    BOOL AnyUnrendered() const;
    // The transitions part of the project's effect section; loads into an
    // empty list, dropping what the track does not hold and attaching the
    // rendered files that fit. The frames the loaded overlaps take from the
    // sequence (0 when storing).
    DWORD Serialize(CArchive& ar);

private:
    // Cross-fade points taken off before a transition moves: the sides whose
    // point was found, and its level.
    struct LiftedLevelPoints {
        BOOL onA = FALSE;
        BOOL onB = FALSE;
        WORD levelA = 0;
        WORD levelB = 0;
    };
    struct Span {
        DWORD start = 0;
        DWORD end = 0;
    };

    DWORD MainCount() const { return static_cast<DWORD>(main.size()); }
    void ComputeRange(LONG k, LONG* start, LONG* end) const;
    // The last entry the overlap reaches.
    DWORD LastEntry(LONG k) const;
    LiftedLevelPoints LiftLevelPoints(LONG k);

    std::vector<MainEntry>& main;
    std::function<BOOL()> runReadsCache;
    std::vector<Entry> entries;
    // The first and last frame of each transition for a run, and the job
    // thread's last lookup: frame (-1 after a rebuild), index, found flag.
    std::vector<Span> cache;
    DWORD memoFrame = 0xFFFFFFFF;
    DWORD memoIndex = 0xFFFFFFFF;
    DWORD memoFound = 0;
    // The thread the list was made on (the user-interface thread); the memo
    // belongs to the other thread of a run.
    std::thread::id ownerThread = std::this_thread::get_id();
    DWORD effectsOff = 0;
    DWORD discardHold = 0;
    DWORD safeWidth = 672;
    DWORD safeHeight = 452;
};
