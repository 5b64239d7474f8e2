// The transition list: where transitions lie over the Main AV entries,
// adding, sizing, moving, finding and removing them, following edits of
// their entries, their cross-fade level points, their records and rendered
// files, the run's frame cache and the project's archive of them.
#include "media/transitionlist.h"

#include "media/dvglobals.h"
#include "media/effectengine.h"
#include "renderedfile.h"

#include <algorithm>

namespace {

// Marks an empty memo. Cast back to LONG it reads -1, the index FindAt gives when nothing is
// found.
constexpr DWORD kNone = 0xFFFFFFFFu;
// A level of 0xFFFF asks for the envelope's own level at the point.
constexpr WORD kLevelFromEnvelope = 0xFFFF;

using Edit = CTransitionList::SequenceEdit;

// Both ends are inclusive sequence frames.
Edit Redrawn(LONG from, LONG to)
{
    return {.kind = Edit::Kind::Redrawn, .from = from, .to = to};
}

// A negative delta means that what follows from this frame comes earlier, a positive one later.
Edit Moved(LONG from, LONG delta)
{
    return {.kind = Edit::Kind::Moved, .from = from, .delta = delta};
}

} // namespace

CTransitionList::CTransitionList(std::vector<MainEntry>& mainTrack, std::function<BOOL()> runReadsCache)
    : main(mainTrack), runReadsCache(std::move(runReadsCache))
{
}

void CTransitionList::Clear()
{
    entries.clear();
    cache.clear();
}

void CTransitionList::SetSafeArea(DWORD width, DWORD height)
{
    safeWidth = width;
    safeHeight = height;
}

// ---- Where they lie ----

DWORD CTransitionList::Length(LONG k) const
{
    // The length is not stored but derived: from offset in entry a to the end of entry b - 1. With
    // 100 frames in a, offset 70 and b right behind it, that is 30; with a 20-frame entry between
    // them it is 50. A bad index gives 0.
    if (!Valid(k) || entries[k].a >= MainCount())
        return 0;
    DWORD length = main[entries[k].a].duration - entries[k].offset;
    for (DWORD e = entries[k].a + 1; e < entries[k].b && e < MainCount(); ++e)
        length += main[e].duration;
    return length;
}

// An entry starts after the frames before it, less the overlaps that pulled it forward. For
// entries of 100, 80 and 60 frames with a 30-frame transition between the first two, the starts
// are 0, 70 and 150. An index past the end gives the end of the track.
LONG CTransitionList::EntryStart(LONG index) const
{
    if (index < 0)
        return -1;
    const DWORD n = std::min(static_cast<DWORD>(index), MainCount());
    DWORD start = 0;
    for (DWORD i = 0; i < n; ++i)
        start += main[i].duration;
    start -= OverlapBefore(static_cast<LONG>(n));
    return static_cast<LONG>(start);
}

// Works from the entries as they are now, without the cache; k must be valid. With a starting at
// 0, offset 70 and length 30, the range is 70..99, so its start is also the start of entry b.
void CTransitionList::ComputeRange(LONG k, LONG* start, LONG* end) const
{
    const Entry& t = entries[k];
    const LONG first = EntryStart(static_cast<LONG>(t.a)) + static_cast<LONG>(t.offset);
    if (start)
        *start = first;
    if (end)
        *end = first + static_cast<LONG>(Length(k)) - 1;
}

void CTransitionList::Range(LONG k, LONG* start, LONG* end)
{
    if (!Valid(k))
        return;
    // During a run the cached range is answered, even if the entries have been edited since. A k
    // beyond the cache is computed afresh.
    if (runReadsCache() && static_cast<std::size_t>(k) < cache.size()) {
        if (start)
            *start = static_cast<LONG>(cache[k].start);
        if (end)
            *end = static_cast<LONG>(cache[k].end);
        return;
    }
    ComputeRange(k, start, end);
}

// Finds the entry in which the overlap ends on the B side. With length 50 and entries of 20 and 40
// frames from b on, the sum reaches 60 at b + 1. If the frames run out first, the track's last
// entry is the answer.
DWORD CTransitionList::LastEntry(LONG k) const
{
    const DWORD length = Length(k);
    DWORD sum = 0;
    for (DWORD e = entries[k].b; e < MainCount(); ++e) {
        sum += main[e].duration;
        if (sum >= length)
            return e;
    }
    return MainCount() - 1;
}

// Entries alternate between side 0 and side 1, switching at the b of each transition. With b at 1
// and 3, entry 0 is on side 0, entries 1 and 2 on side 1, and entry 3 on side 0 again.
LONG CTransitionList::Side(LONG entry) const
{
    DWORD previousB = 0;
    for (LONG k = 0; k < Count(); ++k) {
        if (static_cast<LONG>(previousB) <= entry && entry < static_cast<LONG>(entries[k].b))
            return k % 2;
        previousB = entries[k].b;
    }
    return Count() % 2;
}

// The range is half open: b belongs to the incoming side and is not counted.
BOOL CTransitionList::IsEntryIn(LONG entry, LONG k) const
{
    return Valid(k) && static_cast<LONG>(entries[k].a) <= entry && entry < static_cast<LONG>(entries[k].b);
}

BOOL CTransitionList::FindStartingAt(LONG entry, DWORD* offset, LONG* index) const
{
    for (LONG k = 0; k < Count(); ++k) {
        if (IsEntryIn(entry, k)) {
            // The offset counts from the start of entry a, also when the entry asked for is a
            // later one before b.
            if (offset)
                *offset = entries[k].offset;
            if (index)
                *index = k;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CTransitionList::FindEndingAt(LONG entry, DWORD* length, LONG* index) const
{
    for (LONG k = 0; k < Count(); ++k) {
        if (static_cast<LONG>(entries[k].b) == entry) {
            if (length)
                *length = Length(k);
            if (index)
                *index = k;
            return TRUE;
        }
    }
    return FALSE;
}

DWORD CTransitionList::OverlapBefore(LONG entry) const
{
    DWORD overlap = 0;
    for (LONG k = 0; k < Count(); ++k) {
        // Stopping at the first transition that does not end by this entry relies on the list
        // being in track order; Add inserts accordingly.
        if (!(static_cast<LONG>(entries[k].a) < entry && static_cast<LONG>(entries[k].b) <= entry))
            break;
        overlap += Length(k);
    }
    return overlap;
}

LONG CTransitionList::FindByEntries(LONG a, LONG b) const
{
    for (LONG k = 0; k < Count(); ++k)
        if (static_cast<LONG>(entries[k].a) == a && static_cast<LONG>(entries[k].b) == b)
            return k;
    return -1;
}

LONG CTransitionList::ShiftEntries(LONG from, LONG delta)
{
    for (Entry& t : entries) {
        if (static_cast<LONG>(t.a) >= from) {
            // Adding a negative delta as DWORD wraps to the right result: 5 plus -1 gives 4. A
            // transition whose a lies before from keeps both indexes, even if its b does not.
            t.a += static_cast<DWORD>(delta);
            t.b += static_cast<DWORD>(delta);
        }
    }
    return Count();
}

// The longest overlap the two entries have room for. A transition at a's first frame or b's last
// frame uses up frames, unless it is the excluded one being resized. With 100 frames in a, 30 of
// them taken, and 40 free in b, the answer is 40. No room gives -1.
LONG CTransitionList::MaxLength(LONG a, LONG b, LONG excluded)
{
    if (a < 0 || b < 0 || static_cast<DWORD>(a) >= MainCount() || static_cast<DWORD>(b) >= MainCount())
        return -1;
    LONG k = -1;
    DWORD fromA = main[a].duration;
    if (FindAt(EntryStart(a), &k) && k != excluded)
        fromA -= Length(k);
    DWORD fromB = main[b].duration;
    if (FindAt(EntryStart(b) + static_cast<LONG>(main[b].duration) - 1, &k) && k != excluded)
        fromB -= Length(k);
    const LONG most = static_cast<LONG>(std::min(fromA, fromB));
    return most <= 0 ? -1 : most;
}

// ---- Looking them up at a frame ----

BOOL CTransitionList::FindAt(LONG frame, LONG* index)
{
    // This return leaves *index untouched, while a search that finds nothing sets it to -1.
    if (effectsOff)
        return FALSE;
    LONG found = -1;
    if (runReadsCache()) {
        // Threads other than the owner remember their last frame's answer during a run, so
        // repeated questions about one frame skip the search. The owner thread bypasses the memo
        // and does not overwrite it.
        const bool memo = std::this_thread::get_id() != ownerThread;
        if (memo && static_cast<DWORD>(frame) == memoFrame) {
            if (index)
                *index = static_cast<LONG>(memoIndex);
            return static_cast<BOOL>(memoFound);
        }
        for (std::size_t k = 0; k < cache.size(); ++k) {
            if (static_cast<LONG>(cache[k].start) <= frame && frame <= static_cast<LONG>(cache[k].end)) {
                found = static_cast<LONG>(k);
                break;
            }
        }
        if (memo) {
            memoFrame = static_cast<DWORD>(frame);
            // A miss is remembered too, with -1 stored as DWORD.
            memoIndex = static_cast<DWORD>(found);
            memoFound = found >= 0 ? 1 : 0;
        }
    } else {
        // Outside a run the ranges are computed anew, because edits change the entries without
        // updating the cache.
        for (LONG k = 0; k < Count(); ++k) {
            LONG start = 0, end = 0;
            ComputeRange(k, &start, &end);
            if (start <= frame && frame <= end) {
                found = k;
                break;
            }
        }
    }
    if (index)
        *index = found;
    return found >= 0;
}

BOOL CTransitionList::EntriesAt(LONG k, LONG frame, LONG* a, LONG* b)
{
    if (!Valid(k))
        return FALSE;
    LONG start = 0, end = 0;
    Range(k, &start, &end);
    // A frame outside the overlap leaves both outputs untouched.
    if (frame < start || frame > end)
        return FALSE;
    if (a)
        *a = static_cast<LONG>(entries[k].a);
    if (b)
        *b = static_cast<LONG>(entries[k].b);
    return TRUE;
}

LONG CTransitionList::EntryAt(LONG frame)
{
    for (LONG k = 0; k < Count(); ++k) {
        LONG start = 0, end = 0;
        Range(k, &start, &end);
        // Ranges come in ascending order, so none after this one can hold the frame.
        if (start > frame)
            break;
        // aSide decides which of the two entries answers for the overlap: a when set, b when
        // clear.
        if (frame <= end)
            return static_cast<LONG>(entries[k].aSide ? entries[k].a : entries[k].b);
    }
    return -1;
}

BOOL CTransitionList::IsEntryInFlagged(LONG entry) const
{
    for (LONG k = 0; k < Count(); ++k)
        if (IsEntryIn(entry, k) && entries[k].aSide)
            return TRUE;
    return FALSE;
}

BOOL CTransitionList::CheckEntry(LONG k, LONG entry, LONG* first, LONG* start)
{
    if (first)
        *first = -1;
    if (start)
        *start = -1;
    if (!Valid(k) || entry < 0 || static_cast<DWORD>(entry) >= MainCount())
        return FALSE;
    LONG from = 0, to = 0;
    Range(k, &from, &to);
    const LONG entryStart = EntryStart(entry);
    // With aSide clear, the entries from a up to b qualify, and *start gets the overlap's first
    // frame when the entry began before it. With it set, an entry qualifies when its own first
    // frame lies in the overlap.
    if (IsEntryIn(entry, k) && !entries[k].aSide) {
        if (start && entryStart < from)
            *start = from;
        return TRUE;
    }
    return entries[k].aSide && from <= entryStart && entryStart <= to;
}

// Makes the overlaps around this entry favour it: the flag is set where the entry lies on the
// outgoing side and cleared where it lies on the incoming one. The loop does not stop at a hit,
// since an entry can be the b of one transition and the a of the next.
BOOL CTransitionList::ToggleFlags(LONG entry)
{
    BOOL changed = FALSE;
    for (LONG k = 0; k < Count(); ++k) {
        if (IsEntryIn(entry, k) && !entries[k].aSide) {
            entries[k].aSide = 1;
            changed = TRUE;
        } else if (entries[k].aSide && static_cast<LONG>(entries[k].b) <= entry
                   && entry <= static_cast<LONG>(LastEntry(k))) {
            entries[k].aSide = 0;
            changed = TRUE;
        }
    }
    return changed;
}

// Turns a frame of the overlap into an entry and a position in it. With a of 100 frames and offset
// 70, frame 35 is position 105, which carries over to position 5 of the next entry if that still
// lies before b.
BOOL CTransitionList::SourceOf(LONG k, LONG offset, BOOL sideA, DWORD* entry, DWORD* position) const
{
    if (!Valid(k) || offset < 0)
        return FALSE;
    DWORD e = 0, p = 0;
    if (sideA) {
        e = entries[k].a;
        p = entries[k].offset + static_cast<DWORD>(offset);
    } else {
        const DWORD length = Length(k);
        if (length == 0 || static_cast<DWORD>(offset) >= length)
            return FALSE;
        e = entries[k].b;
        p = static_cast<DWORD>(offset);
    }
    while (e < MainCount() && p >= main[e].duration) {
        p -= main[e].duration;
        ++e;
    }
    // Side A has no length test above; reaching b is what ends it.
    if (e >= MainCount() || (sideA && e >= entries[k].b))
        return FALSE;
    *entry = e;
    *position = p;
    return TRUE;
}

void CTransitionList::RebuildCache()
{
    // Uses ComputeRange and not Range, which could read the cache being rebuilt. Edits do not
    // refill the cache, so their effect shows in cached lookups after this call. The memo is
    // dropped because its answer came from the old ranges.
    cache.clear();
    for (LONG k = 0; k < Count(); ++k) {
        LONG start = 0, end = 0;
        ComputeRange(k, &start, &end);
        cache.push_back({static_cast<DWORD>(start), static_cast<DWORD>(end)});
    }
    memoFrame = kNone;
    memoIndex = kNone;
    memoFound = 0;
}

// ---- Cross-fade level points ----

CTransitionList::LiftedLevelPoints CTransitionList::LiftLevelPoints(LONG k)
{
    // A cross-fade shows in two places: an end level of 0 on a with a point where the overlap
    // begins, and a start level of 0 on b with a point at the overlap's length. This takes both
    // out and remembers their levels for RestoreLevelPoints. It must run before a, b or offset
    // change, since the points are found through them.
    LiftedLevelPoints lifted;
    const DWORD a = entries[k].a, b = entries[k].b;
    const auto lift = [](CAviAudioLevel* level, DWORD frame, WORD* remembered) {
        for (DWORD i = 0; i < level->pointCount; ++i) {
            if (level->pointFrames[i] == frame) {
                *remembered = level->pointLevels[i];
                level->RemovePoint(i);
                return TRUE;
            }
        }
        return FALSE;
    };
    if (a < MainCount() && main[a].level && main[a].level->endLevel == 0) {
        CAviAudioLevel* level = main[a].level.get();
        // Points are in source frames: in 10 and offset 70 give frame 80.
        lifted.onA = lift(level, main[a].in + entries[k].offset, &lifted.levelA);
        // Without a point at that frame, the 0 is not taken for the transition's and stays.
        if (lifted.onA)
            level->endLevel = CAviAudioLevel::kUnchanged;
    }
    if (b < MainCount() && main[b].level && main[b].level->startLevel == 0) {
        CAviAudioLevel* level = main[b].level.get();
        lifted.onB = lift(level, main[b].in + Length(k), &lifted.levelB);
        if (lifted.onB)
            level->startLevel = CAviAudioLevel::kUnchanged;
    }
    return lifted;
}

void CTransitionList::RestoreLevelPoints(LONG k, BOOL onA, BOOL onB, WORD levelA, WORD levelB)
{
    // An overlap under three frames gets no fade points. The new offset and entries must be in
    // place by now, as the points are set from them.
    if (!Valid(k) || Length(k) < 3)
        return;
    const auto place = [](CAviAudioLevel* level, DWORD frame, WORD value, DWORD in, DWORD out) {
        if (value == kLevelFromEnvelope)
            value = level->GetLevelAt(frame, in, out);
        // Points lie in ascending frame order. One at the same frame is replaced, otherwise the
        // new one goes before the first later point or at the end.
        for (DWORD i = 0; i < level->pointCount; ++i) {
            if (level->pointFrames[i] == frame) {
                level->SetPoint(i, frame, value);
                return;
            }
            if (level->pointFrames[i] > frame) {
                level->InsertPoint(i, frame, value);
                return;
            }
        }
        level->AppendPoint(frame, value);
    };
    const DWORD a = entries[k].a, b = entries[k].b;
    if (onA && a < MainCount() && main[a].level) {
        place(main[a].level.get(), main[a].in + entries[k].offset, levelA, main[a].in,
              main[a].in + main[a].duration - 1);
        // Set after the point, so a level asked of the envelope is read before the fade's own 0 is
        // in it.
        main[a].level->endLevel = 0;
    }
    if (onB && b < MainCount() && main[b].level) {
        place(main[b].level.get(), main[b].in + Length(k), levelB, main[b].in, main[b].in + main[b].duration - 1);
        main[b].level->startLevel = 0;
    }
}

// ---- Adding, sizing, moving and removing ----

LONG CTransitionList::Add(LONG entry, LONG offset, DWORD length, CEffectParam* effect, SequenceEdits& edits)
{
    // The last entry has none behind it to overlap with.
    if (entry < 0 || entry >= static_cast<LONG>(MainCount()) - 1)
        return -1;
    const LONG most = MaxLength(entry, entry + 1, -1);
    if (most == -1)
        return -1;
    LONG k = 0;
    for (; k < Count(); ++k) {
        // An entry can be the a of one transition only. The same loop finds the place that keeps
        // the list ordered by a.
        if (static_cast<LONG>(entries[k].a) == entry)
            return -1;
        if (static_cast<LONG>(entries[k].a) > entry)
            break;
    }
    const DWORD duration = main[entry].duration;
    // An offset of -1 means the length counts; otherwise the overlap runs from offset to the
    // entry's end, so 100 frames and offset 70 ask for 30.
    const DWORD wanted = offset == -1 ? length : duration - static_cast<DWORD>(offset);
    const DWORD len = std::min(wanted, static_cast<DWORD>(most));

    Entry added;
    added.a = static_cast<DWORD>(entry);
    // Recomputed from the limited length: with 100 frames and room for 20, the offset becomes 80
    // whatever was asked for.
    added.offset = duration - len;
    added.b = static_cast<DWORD>(entry + 1);
    // The list takes ownership of the effect here; on the earlier -1 returns it is still the
    // caller's.
    added.effect.reset(effect);
    entries.insert(entries.begin() + k, std::move(added));
    // The entry has to be in the list by now, because MakeEffect reads its length through k.
    if (!effect)
        MakeEffect(k, DefaultTransitionName());

    LONG start = 0, end = 0;
    ComputeRange(k, &start, &end);
    // The overlap pulls the rest of the sequence forward: 30 frames starting at 70 give a move of
    // -30 from 70, then a redraw of 70..99 in the new frame numbers.
    edits.push_back(Moved(start, -static_cast<LONG>(len)));
    edits.push_back(Redrawn(start, end));
    return k;
}

BOOL CTransitionList::SetLength(LONG k, DWORD length, SequenceEdits& edits)
{
    if (!Valid(k))
        return FALSE;
    const DWORD old = Length(k);
    // An unchanged length succeeds without giving up the rendered file.
    if (length == old)
        return TRUE;
    const LONG most = MaxLength(static_cast<LONG>(entries[k].a), static_cast<LONG>(entries[k].b), k);
    if (most == -1)
        return FALSE;
    const LiftedLevelPoints lifted = LiftLevelPoints(k);
    length = std::min(length, static_cast<DWORD>(most));
    LONG oldStart = 0, oldEnd = 0;
    ComputeRange(k, &oldStart, &oldEnd);
    // The old range is noted first, in frame numbers from before the move.
    edits.push_back(Redrawn(oldStart, oldEnd));
    Discard(k);

    // The incoming side has to cover the overlap, so the length is held to the frames from b to
    // the end of the track.
    DWORD following = 0;
    for (DWORD e = entries[k].b; e < MainCount(); ++e)
        following += main[e].duration;
    length = std::min(length, following);

    // The overlap ends where B starts: walk back from B for its new start.
    DWORD rest = length;
    DWORD a = 0, offset = 0;
    // The start may fall into an earlier entry than before. For length 50 with entries of 100 and
    // 20 frames before b, the 20 are used up, 30 remain, and a becomes the 100-frame entry with
    // offset 70.
    for (LONG e = static_cast<LONG>(entries[k].b) - 1; e >= 0; --e) {
        if (main[e].duration >= rest) {
            a = static_cast<DWORD>(e);
            offset = main[e].duration - rest;
            break;
        }
        rest -= main[e].duration;
    }
    entries[k].a = a;
    entries[k].offset = offset;

    const LONG delta = static_cast<LONG>(length) - static_cast<LONG>(old);
    RestoreLevelPoints(k, lifted.onA, lifted.onB, lifted.levelA, lifted.levelB);
    // A transition grown by 10 frames brings what follows 10 frames earlier, hence the minus.
    edits.push_back(Moved(oldStart, -delta));
    LONG start = 0, end = 0;
    ComputeRange(k, &start, &end);
    edits.push_back(Redrawn(start, end));
    return TRUE;
}

BOOL CTransitionList::SetStart(LONG k, DWORD offset, SequenceEdits& edits)
{
    if (!Valid(k))
        return FALSE;
    // A refused move keeps the render and the picture as they are.
    const LONG most = MaxLength(static_cast<LONG>(entries[k].a), static_cast<LONG>(entries[k].b), k);
    if (most == -1)
        return FALSE;
    Discard(k);
    LONG oldStart = 0, oldEnd = 0;
    ComputeRange(k, &oldStart, &oldEnd);
    edits.push_back(Redrawn(oldStart, oldEnd));
    // Length and level points must be taken while the old offset is still set, as both are derived
    // from it.
    const DWORD old = Length(k);
    const LiftedLevelPoints lifted = LiftLevelPoints(k);
    const DWORD duration = main[entries[k].a].duration;
    // Too early a start is moved up to the room there is: with 100 frames, offset 50 and room for
    // 40, the offset becomes 60.
    if (static_cast<LONG>(duration - offset) > most)
        offset = duration - static_cast<DWORD>(most);
    entries[k].offset = offset;
    RestoreLevelPoints(k, lifted.onA, lifted.onB, lifted.levelA, lifted.levelB);
    // Positive when the overlap gets shorter: from 30 to 20 frames, what follows moves 10 frames
    // later.
    const LONG shrink = static_cast<LONG>(old) - static_cast<LONG>(Length(k));
    edits.push_back(Moved(oldStart, shrink));
    LONG start = 0, end = 0;
    ComputeRange(k, &start, &end);
    edits.push_back(Redrawn(start, end));
    return TRUE;
}

BOOL CTransitionList::Remove(LONG k, SequenceEdits& edits)
{
    if (!Valid(k))
        return FALSE;
    const DWORD length = Length(k);
    LONG start = 0, end = 0;
    ComputeRange(k, &start, &end);
    // The remembered levels are dropped, as the fade goes with its transition. This has to come
    // before the erase, which also destroys the effect record and the file object.
    LiftLevelPoints(k);
    edits.push_back(Redrawn(start, end));
    entries.erase(entries.begin() + k);
    // Without the overlap, what follows comes later by its full length.
    edits.push_back(Moved(start, static_cast<LONG>(length)));
    return TRUE;
}

LONG CTransitionList::RemoveOverEntry(LONG entry, SequenceEdits& edits)
{
    for (LONG k = 0; k < Count();) {
        // After a removal the next transition slides into k, so k advances only when nothing was
        // removed.
        if (static_cast<LONG>(entries[k].a) <= entry && entry <= static_cast<LONG>(LastEntry(k)))
            Remove(k, edits);
        else
            ++k;
    }
    return Count();
}

void CTransitionList::FitToEntry(LONG entry, LONG delta, BOOL inChanged, BOOL outChanged, SequenceEdits& edits)
{
    if (entry < 0 || static_cast<DWORD>(entry) >= MainCount())
        return;
    // Runs before the entry itself is resized: main still holds the old duration, and delta leads
    // to the new one.
    const LONG newDuration = static_cast<LONG>(main[entry].duration) + delta;
    // Holds the overlap at the entry's start, in frames, so that a transition starting in the same
    // entry can keep clear of it. The list order brings the ending one first.
    LONG remembered = 0;
    for (LONG k = 0; k < Count();) {
        if (static_cast<LONG>(entries[k].b) == entry) {
            // The transition ends inside this entry.
            const LONG length = static_cast<LONG>(Length(k));
            // An overlap may not outlast the entry: one of 30 frames is cut to 20 when the entry
            // shrinks to 20, and goes when nothing of the entry is left.
            if (length >= newDuration) {
                if (newDuration < 1) {
                    Remove(k, edits);
                    remembered = 0;
                    continue;
                }
                SetLength(k, static_cast<DWORD>(newDuration), edits);
                remembered = newDuration;
            } else {
                // Changed first frames make a rendered picture stale even if the length stays.
                if (inChanged)
                    Discard(k);
                remembered = length;
            }
        } else if (static_cast<LONG>(entries[k].a) == entry) {
            // The transition starts inside this entry.
            if (newDuration < 1) {
                Remove(k, edits);
                continue;
            }
            const LONG oldLength = static_cast<LONG>(Length(k));
            // Moving the offset with the entry's end keeps the length: 100 frames with offset 70
            // and delta -20 become 80 with offset 50, still 30 long.
            LONG offset = static_cast<LONG>(entries[k].offset) + delta;
            // Leaves at least one frame between the two overlaps: with 55 frames taken at the
            // start, the offset is 56 or later.
            if (remembered != 0)
                offset = std::max(offset, remembered + 1);
            if (offset >= newDuration) {
                Remove(k, edits);
                continue;
            }
            if (offset < 0) {
                SetLength(k, static_cast<DWORD>(newDuration), edits);
                // SetLength reckoned with the old duration: for 100 frames shrinking to 20 it set
                // offset 80. Once the entry has its new size, an overlap over the whole of it
                // starts at 0.
                entries[k].offset = 0;
            } else {
                entries[k].offset = static_cast<DWORD>(offset);
            }
            if (oldLength != newDuration - offset || outChanged)
                Discard(k);
        }
        ++k;
    }
}

// ---- Effect records and rendered files ----

void CTransitionList::MakeEffect(LONG k, const std::string& name)
{
    if (!Valid(k))
        return;
    // An existing record is reused. The safe area is centred in the picture: a width of 640 leaves
    // 40 on the left.
    if (!entries[k].effect)
        entries[k].effect = std::make_unique<CEffectParam>();
    const DvFrameGeometry& geometry = g_dvEngine.geometry;
    const LONG width = static_cast<LONG>(safeWidth);
    const LONG height = static_cast<LONG>(safeHeight);
    entries[k].effect->Set(name, geometry.pal, static_cast<LONG>(Length(k)), 720, geometry.lines, (720 - width) / 2,
                           static_cast<LONG>(static_cast<DWORD>(geometry.lines - height) >> 1), width, height);
}

std::string CTransitionList::EffectName(LONG k) const
{
    return Valid(k) && entries[k].effect ? entries[k].effect->GetName() : std::string();
}

BOOL CTransitionList::SetEffectName(LONG k, const std::string& name)
{
    if (!Valid(k) || !entries[k].effect)
        return FALSE;
    entries[k].effect->SetName(name);
    return TRUE;
}

BOOL CTransitionList::SetParams(LONG k, BYTE* block, DWORD size)
{
    if (!Valid(k) || !entries[k].effect)
        return FALSE;
    entries[k].effect->SetParamBlock(block, size);
    return TRUE;
}

void CTransitionList::Discard(LONG k)
{
    // While discardHold is set, edits keep the rendered files. Otherwise the transition counts as
    // unrendered again for AnyUnrendered.
    if (discardHold || !Valid(k))
        return;
    entries[k].file.reset();
    entries[k].fileName.reset();
    entries[k].rendered = 0;
}

EngineResult CTransitionList::Attach(LONG k, const std::string& fileName)
{
    if (!Valid(k))
        return {ERROR_INVALID_PARAMETER, fileName, {}};
    // Opened into a local first, so a refused file leaves the former one attached. The current
    // length goes along for the check, which is why a later resize discards the file.
    std::unique_ptr<CNoBufferingFile> file;
    if (EngineResult cause = effectrender::OpenRenderedFile(fileName, Length(k), file); !cause)
        return cause;
    entries[k].file = std::move(file);
    entries[k].fileName = std::make_unique<std::string>(fileName);
    entries[k].rendered = 1;
    return {};
}

BOOL CTransitionList::AnyUnrendered() const
{
    return std::any_of(entries.begin(), entries.end(), [](const Entry& t) { return t.rendered == 0; });
}

// ---- The project's effect section ----

DWORD CTransitionList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(Count());
        // The order written here is the order read below. Storing needs an effect record in each
        // entry.
        for (const Entry& t : entries) {
            ar << t.a << t.offset << t.b << t.aSide;
            t.effect->Serialize(ar);
            ar << (t.fileName ? *t.fileName : std::string());
        }
        return 0;
    }
    DWORD overlap = 0;
    DWORD count = 0;
    ar >> count;
    for (DWORD n = 0; n < count; ++n) {
        Entry loaded;
        ar >> loaded.a >> loaded.offset >> loaded.b >> loaded.aSide;
        loaded.effect = std::make_unique<CEffectParam>();
        loaded.effect->Serialize(ar);
        std::string fileName;
        // The record is read to its end before it is judged, so a skipped one leaves the archive
        // at the start of the next.
        ar >> fileName;

        // The Main AV entries must be loaded before this, since the indexes are tested against
        // their count.
        const bool ordered = loaded.a < loaded.b && loaded.b < MainCount();
        entries.push_back(std::move(loaded));
        // The record has to be in the list for Length to work on it; a bad one is taken out again.
        const LONG k = Count() - 1;
        // A damaged or foreign list may name entries that do not exist, or
        // an overlap that is not there at all.
        const LONG length = ordered ? static_cast<LONG>(Length(k)) : 0;
        if (length <= 0) {
            entries.pop_back();
            continue;
        }
        // The sum of the accepted overlaps is what loading returns; storing returns 0.
        overlap += static_cast<DWORD>(length);
        // Without a file that fits, the transition is rendered again.
        (void)Attach(k, fileName);
    }
    return overlap;
}
