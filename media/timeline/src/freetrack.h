// The operations Insert AV and the Ex Audio rows share: free entries kept
// in index order, each with its own timeline start.
#pragma once

#include "media/mltavi.h"

namespace timeline {

template <class Clip>
void InsertFreeEntry(FreeTrack<Clip>& track, LONG index, Clip* clip, DWORD in, DWORD duration, DWORD start,
                     std::unique_ptr<CAviAudioLevel> level)
{
    track.entries.insert(track.entries.begin() + index, FreeEntry<Clip>{clip, in, duration, start, std::move(level)});
}

// Takes entry index out; its clip.
template <class Clip>
Clip* EraseFreeEntry(FreeTrack<Clip>& track, LONG index)
{
    Clip* clip = track.entries[index].clip;
    track.entries.erase(track.entries.begin() + index);
    return clip;
}

// Moves entry index before entry newIndex (-1: to the end); a move before
// the entry right after it changes nothing. The entry's new index.
template <class Clip>
LONG MoveFreeEntry(FreeTrack<Clip>& track, LONG index, LONG newIndex)
{
    if (!track.Valid(index))
        return -1;
    if (newIndex == index + 1)
        return index;
    FreeEntry<Clip> moved = std::move(track.entries[index]);
    track.entries.erase(track.entries.begin() + index);
    LONG target = static_cast<LONG>(track.Count());
    if (newIndex >= 0)
        target = std::min(newIndex > index ? newIndex - 1 : newIndex, target);
    track.entries.insert(track.entries.begin() + target, std::move(moved));
    return target;
}

// The entry at a frame: nothing on a disabled track; the dragged entry is
// skipped. -1 for none.
template <class Clip>
LONG FindFreeEntryAt(const FreeTrack<Clip>& track, LONG frame, DWORD* sourceFrame)
{
    if (!track.enabled || frame < 0)
        return -1;
    const auto f = static_cast<DWORD>(frame);
    for (DWORD i = 0; i < track.Count(); ++i) {
        if (static_cast<LONG>(i) == track.dragged)
            continue;
        if (track.entries[i].start <= f && f - track.entries[i].start < track.entries[i].duration) {
            if (sourceFrame)
                *sourceFrame = track.entries[i].in + f - track.entries[i].start;
            return static_cast<LONG>(i);
        }
    }
    return -1;
}

// The ripple of one free track: entries from a frame on move by delta,
// each only when it stays behind the end of the entry before it.
template <class Clip>
void ShiftFreeEntries(FreeTrack<Clip>& track, LONG from, LONG delta)
{
    for (DWORD i = 0; i < track.Count(); ++i) {
        const LONGLONG start = track.entries[i].start;
        const LONGLONG moved = start + delta;
        if (start < from || moved < 0)
            continue;
        if (i == 0 || LONGLONG(track.entries[i - 1].start) + track.entries[i - 1].duration - 1 < moved)
            track.entries[i].start = static_cast<DWORD>(moved);
    }
}

// Drops the level points that lie outside the entry's new source range.
inline void DropPointsOutside(CAviAudioLevel& level, DWORD in, DWORD out)
{
    for (DWORD p = level.pointCount; p-- > 0;)
        if (level.pointFrames[p] < in || level.pointFrames[p] > out)
            level.RemovePoint(p);
}

} // namespace timeline
