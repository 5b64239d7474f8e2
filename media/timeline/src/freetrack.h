// The operations Insert AV and the Ex Audio rows share: free entries kept
// in index order, each with its own timeline start.
#pragma once

#include "media/mltavi.h"

namespace timeline {

template <class Clip>
void InsertFreeEntry(FreeTrack<Clip>& track, LONG index, Clip* clip, DWORD in, DWORD duration, DWORD start,
                     std::unique_ptr<CAviAudioLevel> level)
{
    track.clips.insert(track.clips.begin() + index, clip);
    track.ins.insert(track.ins.begin() + index, in);
    track.durations.insert(track.durations.begin() + index, duration);
    track.starts.insert(track.starts.begin() + index, start);
    track.levels.insert(track.levels.begin() + index, std::move(level));
}

// Takes entry index out; its clip.
template <class Clip>
Clip* EraseFreeEntry(FreeTrack<Clip>& track, LONG index)
{
    Clip* clip = track.clips[index];
    track.clips.erase(track.clips.begin() + index);
    track.ins.erase(track.ins.begin() + index);
    track.durations.erase(track.durations.begin() + index);
    track.starts.erase(track.starts.begin() + index);
    track.levels.erase(track.levels.begin() + index);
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
    Clip* clip = track.clips[index];
    const DWORD in = track.ins[index], duration = track.durations[index], start = track.starts[index];
    std::unique_ptr<CAviAudioLevel> level = std::move(track.levels[index]);
    EraseFreeEntry(track, index);
    LONG target = static_cast<LONG>(track.Count());
    if (newIndex >= 0)
        target = std::min(newIndex > index ? newIndex - 1 : newIndex, target);
    InsertFreeEntry(track, target, clip, in, duration, start, std::move(level));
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
        if (track.starts[i] <= f && f - track.starts[i] < track.durations[i]) {
            if (sourceFrame)
                *sourceFrame = track.ins[i] + f - track.starts[i];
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
        const LONGLONG start = track.starts[i];
        const LONGLONG moved = start + delta;
        if (start < from || moved < 0)
            continue;
        if (i == 0 || LONGLONG(track.starts[i - 1]) + track.durations[i - 1] - 1 < moved)
            track.starts[i] = static_cast<DWORD>(moved);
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
