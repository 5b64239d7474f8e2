// The free rows: placing, moving, trimming and removing their entries,
// finding the entry at a frame, and the ripple that moves them along with
// the sequence.
#include "media/trackrows.h"

#include "trackentry.h"

#include <algorithm>
#include <utility>

namespace {

// The entry's frames, once: a span equal to the one before adds nothing.
template <class Entry>
void Touch(FrameSpans* touched, const Entry& entry)
{
    // Null means the caller does not want the spans. A span is inclusive, so start 100 with 50
    // frames gives 100..149; just the last one recorded is compared, so an equal span further back
    // does not stop a second record.
    if (!touched)
        return;
    const FrameSpan span{static_cast<LONG>(entry.start), static_cast<LONG>(entry.start + entry.duration - 1)};
    if (touched->empty() || touched->back() != span)
        touched->push_back(span);
}

} // namespace

// The dragged index would point into the emptied row, so it goes back to -1, which stands for no
// drag.
template <class Clip>
void CFreeRow<Clip>::Clear()
{
    entries.clear();
    dragged = -1;
    enabled = 1;
}

// Passing -1 ends the drag. While an index is held here, FindAt looks through that entry to those
// after it.
template <class Clip>
BOOL CFreeRow<Clip>::SetDragged(LONG index)
{
    if (index != -1 && !Valid(index))
        return FALSE;
    dragged = index;
    return TRUE;
}

// ---- Edits ----

template <class Clip>
BOOL CFreeRow<Clip>::Add(LONG index, Clip* clip, DWORD in, DWORD out, DWORD start, FrameSpans* touched)
{
    // An index equal to the count appends. The negative test comes first because the cast would
    // turn -1 into a huge index. Both in and out are inclusive, so 10 and 19 make an entry of 10
    // frames.
    if (index < 0 || static_cast<DWORD>(index) > Count() || !timeline::ClampEntryRange(*clip, in, out))
        return FALSE;
    FreeEntry<Clip> entry{clip, in, out - in + 1, start, std::make_unique<CAviAudioLevel>()};
    Touch(touched, *entries.insert(entries.begin() + index, std::move(entry)));
    return TRUE;
}

// The clip pointer goes back to the caller, who can ask UseCount whether other entries of the row
// still use it. The span is noted first, while the entry exists.
template <class Clip>
Clip* CFreeRow<Clip>::Remove(LONG index, FrameSpans* touched)
{
    if (!Valid(index))
        return nullptr;
    Touch(touched, entries[index]);
    Clip* clip = entries[index].clip;
    entries.erase(entries.begin() + index);
    return clip;
}

template <class Clip>
LONG CFreeRow<Clip>::Move(LONG index, LONG newIndex, FrameSpans* touched)
{
    if (!Valid(index))
        return -1;
    // The entry keeps its frames; what shows over them may change, as the
    // first entry in index order wins.
    Touch(touched, entries[index]);
    // The gap right behind the entry is where it already lies.
    if (newIndex == index + 1)
        return index;
    FreeEntry<Clip> moved = std::move(entries[index]);
    entries.erase(entries.begin() + index);
    // newIndex names a gap in the row as it was before the erase, so gaps behind the entry slip
    // down by one. In A B C D, moving index 1 to 3 leaves A C D, gives target 2 and ends as A C B
    // D. A negative or too large newIndex means the end.
    LONG target = static_cast<LONG>(Count());
    if (newIndex >= 0)
        target = std::min(newIndex > index ? newIndex - 1 : newIndex, target);
    entries.insert(entries.begin() + target, std::move(moved));
    return target;
}

template <class Clip>
BOOL CFreeRow<Clip>::Trim(LONG index, DWORD in, DWORD out, std::optional<DWORD> start, FrameSpans* touched)
{
    if (!Valid(index) || !timeline::ClampEntryRange(*entries[index].clip, in, out))
        return FALSE;
    FreeEntry<Clip>& entry = entries[index];
    // The old span is noted before the change and the new one after it, so frames the entry leaves
    // are reported as well. Without a given start the entry stays where it is, even when in
    // changes.
    Touch(touched, entry);
    entry.in = in;
    entry.duration = out - in + 1;
    if (start)
        entry.start = *start;
    Touch(touched, entry);
    // Level points are kept in source frames, so they are tested against in and out and not
    // against the sequence position.
    timeline::DropPointsOutside(*entry.level, in, out);
    return TRUE;
}

// Returns the former clip to the caller. The range is not fitted to the new clip here, and the
// index must be valid.
template <class Clip>
Clip* CFreeRow<Clip>::ReplaceClip(LONG index, Clip* clip)
{
    return std::exchange(entries[index].clip, clip);
}

template <class Clip>
void CFreeRow<Clip>::Shift(LONG from, LONG delta)
{
    for (DWORD i = 0; i < Count(); ++i) {
        // 64 bits let a move before frame 0 show as negative; in DWORD it would wrap to a large
        // start.
        const LONGLONG start = entries[i].start;
        const LONGLONG moved = start + delta;
        if (start < from || moved < 0)
            continue;
        // Going upwards, the entry before has already moved. With it at 0..49, an entry at 100
        // shifted by -50 lands on 50 and moves; shifted by -60 it would land on 40 and stays at
        // 100.
        if (i == 0 || LONGLONG(entries[i - 1].start) + entries[i - 1].duration - 1 < moved)
            entries[i].start = static_cast<DWORD>(moved);
    }
}

// ---- Queries ----

template <class Clip>
LONG CFreeRow<Clip>::Start(LONG index) const
{
    return Valid(index) ? static_cast<LONG>(entries[index].start) : -1;
}

template <class Clip>
LONG CFreeRow<Clip>::End(LONG index) const
{
    return Valid(index) ? static_cast<LONG>(entries[index].start + entries[index].duration - 1) : -1;
}

template <class Clip>
LONG CFreeRow<Clip>::Placement(LONG index, DWORD* duration, std::string* path) const
{
    if (!Valid(index))
        return -1;
    if (duration)
        *duration = entries[index].duration;
    if (path)
        *path = entries[index].clip->clipPath;
    return static_cast<LONG>(entries[index].start);
}

template <class Clip>
Clip* CFreeRow<Clip>::ClipOf(LONG index, DWORD* in, DWORD* out) const
{
    if (!Valid(index))
        return nullptr;
    if (in)
        *in = entries[index].in;
    if (out)
        *out = entries[index].in + entries[index].duration - 1;
    return entries[index].clip;
}

template <class Clip>
BOOL CFreeRow<Clip>::Info(LONG index, std::string* path, DWORD* in, DWORD* out, DWORD* start,
                          LONG* clipLength) const
{
    // ClipOf tests the index for this method too; on failure the output values are left untouched.
    const Clip* clip = ClipOf(index, in, out);
    if (!clip)
        return FALSE;
    if (path)
        *path = clip->clipPath;
    if (start)
        *start = entries[index].start;
    if (clipLength)
        *clipLength = clip->GetFrameCount();
    return TRUE;
}

template <class Clip>
LONG CFreeRow<Clip>::FindAt(LONG frame, DWORD* sourceFrame) const
{
    if (!enabled || frame < 0)
        return -1;
    const auto f = static_cast<DWORD>(frame);
    for (DWORD i = 0; i < Count(); ++i) {
        if (static_cast<LONG>(i) == dragged)
            continue;
        // Testing the start first keeps the unsigned difference from wrapping, and comparing the
        // difference avoids adding start and duration.
        if (entries[i].start <= f && f - entries[i].start < entries[i].duration) {
            // With in 10 and start 100, frame 105 shows source frame 15.
            if (sourceFrame)
                *sourceFrame = entries[i].in + f - entries[i].start;
            return static_cast<LONG>(i);
        }
    }
    return -1;
}

template <class Clip>
BOOL CFreeRow<Clip>::InfoAt(LONG frame, std::string* path, LONG* index, DWORD* in, DWORD* out) const
{
    const LONG entry = FindAt(frame, nullptr);
    if (entry < 0)
        return FALSE;
    if (index)
        *index = entry;
    return Info(entry, path, in, out, nullptr, nullptr);
}

template <class Clip>
DWORD CFreeRow<Clip>::UseCount(const Clip* clip) const
{
    return static_cast<DWORD>(
        std::count_if(entries.begin(), entries.end(), [clip](const auto& entry) { return entry.clip == clip; }));
}

// The member bodies live in this source file, so the clip types used elsewhere must be
// instantiated here or the program will not link.
template class CFreeRow<CAVIThread>;
template class CFreeRow<CSNDThread>;

// ---- The three rows ----

void CTrackRows::Clear()
{
    insert.Clear();
    for (CFreeRow<CSNDThread>& row : exAudio)
        row.Clear();
}

void CTrackRows::Shift(LONG from, LONG delta)
{
    insert.Shift(from, delta);
    for (CFreeRow<CSNDThread>& row : exAudio)
        row.Shift(from, delta);
}

LONG CTrackRows::LastFrame() const
{
    // The last entry in index order stands for the row's end. An empty row passes index -1 and
    // counts as -1, so three empty rows give -1.
    LONG last = insert.End(static_cast<LONG>(insert.Count()) - 1);
    for (const CFreeRow<CSNDThread>& row : exAudio)
        last = std::max(last, row.End(static_cast<LONG>(row.Count()) - 1));
    return last;
}

BOOL CTrackRows::UsesSound(const CSNDThread* sound) const
{
    return std::any_of(std::begin(exAudio), std::end(exAudio),
                       [sound](const CFreeRow<CSNDThread>& row) { return row.UseCount(sound) != 0; });
}
