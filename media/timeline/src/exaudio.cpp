// The two Ex Audio rows: free WAVE entries kept by the rows, their sounds
// shared in the sound pool; the timeline stops a running job before an edit.
#include "media/mltavi.h"

#include "trackentry.h"

using timeline::CaptureRunning;
using timeline::EditedOrRefused;
using timeline::RefusedPlace;

// Edits the Ex Audio rows and answers questions about their entries, each call working on the
// CFreeRow that rows.ExAudio gives for the row number. Loads and inserts pass through PlaceEntry,
// which comes back to AddExAudioEntry with the acquired sound. Removing, moving and trimming wait
// for the job to become idle before they touch the row; the queries do not wait. A sound that was
// refused a place or lost its entry is handed to ReleaseSoundIfUnused.
EngineResult CMltAvi::AddExAudioEntry(LONG row, LONG index, CSNDThread* sound, DWORD in, DWORD out, DWORD start)
{
    if (!rows.ExAudio(row)->Add(index, sound, in, out, start, nullptr)) {
        // The refusal is built before the release, because the sound, and clipPath with it, may be
        // gone afterwards.
        const EngineResult refused = RefusedPlace(sound->clipPath);
        ReleaseSoundIfUnused(sound);
        return refused;
    }
    return {};
}

EngineResult CMltAvi::LoadExAudioEntry(LONG row, const std::string& path, DWORD in, DWORD out, DWORD start)
{
    // This test must come before ExAudioKind, which reads the row's count through the pointer
    // unchecked.
    if (!rows.ExAudio(row))
        return RefusedPlace(path);
    return PlaceEntry(ExAudioKind(row, start), {.path = path, .in = in, .out = out});
}

EngineResult CMltAvi::InsertExAudioEntry(LONG row, LONG index, const std::string& path, DWORD in, DWORD out,
                                         DWORD start)
{
    if (!rows.ExAudio(row))
        return RefusedPlace(path);
    return PlaceEntry(ExAudioKind(row, start),
                      {.arrival = Arrival::Edit, .index = index, .path = path, .in = in, .out = out});
}

EngineResult CMltAvi::RemoveExAudioEntry(LONG row, LONG index)
{
    CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    if (!ex || !ex->Valid(index))
        return RefusedPlace({});
    if (!WaitJobIdle())
        return CaptureRunning((*ex)[index].clip->clipPath);
    // The entry leaves the row first, so that it no longer holds the sound when the pool is asked
    // whether anyone still uses it.
    ReleaseSoundIfUnused(ex->Remove(index, nullptr));
    return {};
}

LONG CMltAvi::MoveExAudioEntry(LONG row, LONG index, LONG newIndex)
{
    CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    // A missing row is answered without waiting for the job. The caller gets -1 for a missing row
    // and for a job that goes on running alike; the index itself is left to Move.
    if (!ex || !WaitJobIdle())
        return -1;
    return ex->Move(index, newIndex, nullptr);
}

EngineResult CMltAvi::SetExAudioEntryTrim(LONG row, LONG index, DWORD in, DWORD out, DWORD start)
{
    CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    if (!ex || !ex->Valid(index))
        return RefusedPlace({});
    // The path is copied before the wait and the trim, so both results can name the clip whatever
    // happens to the entry.
    const std::string path = (*ex)[index].clip->clipPath;
    if (!WaitJobIdle())
        return CaptureRunning(path);
    return EditedOrRefused(ex->Trim(index, in, out, start, nullptr), path);
}

LONG CMltAvi::GetExAudioEntryStart(LONG row, LONG index) const
{
    const CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    return ex ? ex->Start(index) : -1;
}

LONG CMltAvi::GetExAudioEntryEnd(LONG row, LONG index) const
{
    const CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    return ex ? ex->End(index) : -1;
}

LONG CMltAvi::GetExAudioEntryPlacement(LONG row, LONG index, DWORD* duration, std::string* path) const
{
    const CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    return ex ? ex->Placement(index, duration, path) : -1;
}

BOOL CMltAvi::GetExAudioEntryInfo(LONG row, LONG index, std::string* path, DWORD* in, DWORD* out, DWORD* start,
                                  LONG* clipLength) const
{
    const CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    return ex && ex->Info(index, path, in, out, start, clipLength);
}

WORD CMltAvi::GetExAudioEntryAudioFormat(LONG row, LONG index) const
{
    const CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    const CSNDThread* sound = ex ? ex->ClipOf(index, nullptr, nullptr) : nullptr;
    // A rate of 0 stands for a missing row as well as for an entry without a sound.
    return sound ? sound->GetSourceAudioRate() : 0;
}

BOOL CMltAvi::GetExAudioClipAt(LONG row, LONG frame, std::string* path, LONG* index, DWORD* in, DWORD* out) const
{
    const CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    return ex && ex->InfoAt(frame, path, index, in, out);
}

BOOL CMltAvi::FindExAudioEntryAt(LONG row, LONG frame, DWORD* sourceFrame, LONG* index) const
{
    const CFreeRow<CSNDThread>* ex = rows.ExAudio(row);
    if (!ex)
        return FALSE;
    const LONG entry = ex->FindAt(frame, sourceFrame);
    // When the row exists but no entry lies at the frame, the index is set to -1; when the row is
    // missing, it is left untouched.
    if (index)
        *index = entry;
    return entry >= 0;
}
