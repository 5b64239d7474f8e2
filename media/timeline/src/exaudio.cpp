// The two Ex Audio rows: free WAVE entries sharing the sound pool.
#include "media/mltavi.h"

#include "freetrack.h"
#include "trackentry.h"

using timeline::ClampEntryRange;

namespace {

bool ValidRow(LONG row) { return row == 0 || row == 1; }

} // namespace

BOOL CMltAvi::AddExAudioEntry(LONG row, LONG index, CSNDThread* sound, DWORD in, DWORD out, DWORD start)
{
    if (!ClampEntryRange(*sound, in, out)) {
        ReleaseSoundIfUnused(sound);
        return FALSE;
    }
    timeline::InsertFreeEntry(exAudio[row], index, sound, in, out - in + 1, start, std::make_unique<CAviAudioLevel>());
    return TRUE;
}

BOOL CMltAvi::LoadExAudioEntry(LONG row, const std::string& path, DWORD in, DWORD out, DWORD start)
{
    return ValidRow(row) && PlaceEntry(ExAudioKind(row, start), {.path = path, .in = in, .out = out}).Ok();
}

BOOL CMltAvi::InsertExAudioEntry(LONG row, LONG index, const std::string& path, DWORD in, DWORD out, DWORD start)
{
    return ValidRow(row) &&
           PlaceEntry(ExAudioKind(row, start), {.arrival = Arrival::Edit, .index = index, .path = path, .in = in, .out = out})
               .Ok();
}

BOOL CMltAvi::RemoveExAudioEntry(LONG row, LONG index)
{
    if (!ValidRow(row) || !exAudio[row].Valid(index) || !WaitJobIdle())
        return FALSE;
    ReleaseSoundIfUnused(timeline::EraseFreeEntry(exAudio[row], index));
    return TRUE;
}

LONG CMltAvi::MoveExAudioEntry(LONG row, LONG index, LONG newIndex)
{
    if (!ValidRow(row) || !WaitJobIdle())
        return -1;
    return timeline::MoveFreeEntry(exAudio[row], index, newIndex);
}

BOOL CMltAvi::SetExAudioEntryTrim(LONG row, LONG index, DWORD in, DWORD out, DWORD start)
{
    if (!ValidRow(row) || !exAudio[row].Valid(index) || !WaitJobIdle() ||
        !ClampEntryRange(*exAudio[row].entries[index].clip, in, out))
        return FALSE;
    FreeTrack<CSNDThread>& track = exAudio[row];
    track.entries[index].in = in;
    track.entries[index].duration = out - in + 1;
    track.entries[index].start = start;
    timeline::DropPointsOutside(*track.entries[index].level, in, out);
    return TRUE;
}

LONG CMltAvi::GetExAudioEntryStart(LONG row, LONG index) const
{
    return ValidRow(row) && exAudio[row].Valid(index) ? static_cast<LONG>(exAudio[row].entries[index].start) : -1;
}

LONG CMltAvi::GetExAudioEntryEnd(LONG row, LONG index) const
{
    if (!ValidRow(row) || !exAudio[row].Valid(index))
        return -1;
    return static_cast<LONG>(exAudio[row].entries[index].start + exAudio[row].entries[index].duration - 1);
}

LONG CMltAvi::GetExAudioEntryPlacement(LONG row, LONG index, DWORD* duration, std::string* path) const
{
    if (!ValidRow(row) || !exAudio[row].Valid(index))
        return -1;
    if (duration)
        *duration = exAudio[row].entries[index].duration;
    if (path)
        *path = exAudio[row].entries[index].clip->clipPath;
    return static_cast<LONG>(exAudio[row].entries[index].start);
}

BOOL CMltAvi::GetExAudioEntryInfo(LONG row, LONG index, std::string* path, DWORD* in, DWORD* out, DWORD* start,
                                  LONG* clipLength) const
{
    if (!ValidRow(row) || !exAudio[row].Valid(index))
        return FALSE;
    const FreeTrack<CSNDThread>& track = exAudio[row];
    if (path)
        *path = track.entries[index].clip->clipPath;
    if (in)
        *in = track.entries[index].in;
    if (out)
        *out = track.entries[index].in + track.entries[index].duration - 1;
    if (start)
        *start = track.entries[index].start;
    if (clipLength)
        *clipLength = track.entries[index].clip->GetFrameCount();
    return TRUE;
}

WORD CMltAvi::GetExAudioEntryAudioFormat(LONG row, LONG index) const
{
    if (!ValidRow(row) || !exAudio[row].Valid(index))
        return 0;
    return exAudio[row].entries[index].clip->GetSourceAudioRate();
}

BOOL CMltAvi::GetExAudioClipAt(LONG row, LONG frame, std::string* path, LONG* index, DWORD* in, DWORD* out) const
{
    LONG entry = -1;
    if (!FindExAudioEntryAt(row, frame, nullptr, &entry))
        return FALSE;
    if (index)
        *index = entry;
    return GetExAudioEntryInfo(row, entry, path, in, out, nullptr);
}

BOOL CMltAvi::FindExAudioEntryAt(LONG row, LONG frame, DWORD* sourceFrame, LONG* index) const
{
    if (!ValidRow(row))
        return FALSE;
    const LONG entry = timeline::FindFreeEntryAt(exAudio[row], frame, sourceFrame);
    if (index)
        *index = entry;
    return entry >= 0;
}
