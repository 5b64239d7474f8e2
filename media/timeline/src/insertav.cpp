// The Insert AV track: free entries laid over Main AV, and the ripple that
// moves the free entries of every track after a Main AV edit.
#include "media/mltavi.h"

#include "freetrack.h"
#include "trackentry.h"

using timeline::ClampEntryRange;
using timeline::GuardMemory;

// ---- Adding ----

BOOL CMltAvi::AddInsertEntry(LONG index, CAVIThread* clip, DWORD in, DWORD out, DWORD start)
{
    if (!ClampEntryRange(*clip, in, out)) {
        ReleaseClipIfUnused(clip);
        return FALSE;
    }
    const DWORD duration = out - in + 1;
    timeline::InsertFreeEntry(insertTrack, index, clip, in, duration, start, std::make_unique<CAviAudioLevel>());
    InvalidateInsertRange(start, duration);
    return TRUE;
}

BOOL CMltAvi::LoadInsertEntry(const std::string& path, DWORD in, DWORD out, DWORD start)
{
    return PlaceEntry(InsertKind(start), {.path = path, .in = in, .out = out}).Ok();
}

BOOL CMltAvi::LoadGeneratedInsertEntry(const std::string& path, const BYTE* frame, DWORD frameSize, DWORD duration,
                                       DWORD start, const std::string& stillFile)
{
    return PlaceEntry(InsertKind(start), StillRequest(Arrival::Load, 0, path, frame, frameSize, duration, stillFile))
        .Ok();
}

BOOL CMltAvi::InsertInsertEntry(LONG index, const std::string& path, DWORD in, DWORD out, DWORD start)
{
    return PlaceEntry(InsertKind(start), {.arrival = Arrival::Edit, .index = index, .path = path, .in = in, .out = out})
        .Ok();
}

BOOL CMltAvi::InsertGeneratedInsertEntry(LONG index, const std::string& path, const BYTE* frame, DWORD frameSize,
                                         DWORD duration, DWORD start)
{
    return PlaceEntry(InsertKind(start), StillRequest(Arrival::Edit, index, path, frame, frameSize, duration, {})).Ok();
}

// ---- Removing, moving, trimming, replacing ----

BOOL CMltAvi::RemoveInsertEntry(LONG index)
{
    if (!insertTrack.Valid(index) || !WaitJobIdle())
        return FALSE;
    InvalidateInsertRange(insertTrack.entries[index].start, insertTrack.entries[index].duration);
    ReleaseClipIfUnused(timeline::EraseFreeEntry(insertTrack, index));
    return TRUE;
}

LONG CMltAvi::MoveInsertEntry(LONG index, LONG newIndex, BOOL invalidate)
{
    if (!insertTrack.Valid(index) || !WaitJobIdle())
        return -1;
    const DWORD start = insertTrack.entries[index].start, duration = insertTrack.entries[index].duration;
    if (invalidate)
        InvalidateInsertRange(start, duration);
    const LONG moved = timeline::MoveFreeEntry(insertTrack, index, newIndex);
    if (invalidate)
        InvalidateInsertRange(insertTrack.entries[moved].start, insertTrack.entries[moved].duration);
    return moved;
}

BOOL CMltAvi::SetInsertEntryTrim(LONG index, DWORD in, DWORD out, LONG start, BOOL invalidate)
{
    if (!insertTrack.Valid(index) || !WaitJobIdle() || !ClampEntryRange(*insertTrack.entries[index].clip, in, out))
        return FALSE;
    if (invalidate)
        InvalidateInsertRange(insertTrack.entries[index].start, insertTrack.entries[index].duration);
    insertTrack.entries[index].in = in;
    insertTrack.entries[index].duration = out - in + 1;
    if (start != -1)
        insertTrack.entries[index].start = static_cast<DWORD>(start);
    if (invalidate)
        InvalidateInsertRange(insertTrack.entries[index].start, insertTrack.entries[index].duration);
    timeline::DropPointsOutside(*insertTrack.entries[index].level, in, out);
    return TRUE;
}

BOOL CMltAvi::ReplaceInsertEntryClip(LONG index, const std::string& path, const BYTE* frame, DWORD frameSize,
                                     DWORD duration)
{
    if (!insertTrack.Valid(index))
        return FALSE;
    const BOOL made = GuardMemory(owner, [&] {
        if (ClipUseCount(insertTrack.entries[index].clip) > 1) {
            auto clip = std::make_unique<CAVIThread>();
            clip->owner = owner;
            clipPool.push_back(std::move(clip));
            insertTrack.entries[index].clip = clipPool.back().get();
        }
        return insertTrack.entries[index].clip->OpenStillFromMemory(path, frame, frameSize);
    });
    return made && SetInsertEntryTrim(index, kGeneratedInFrame, kGeneratedInFrame - 1 + duration, -1, TRUE);
}

BOOL CMltAvi::ReplaceInsertEntryClip(LONG index, CAVIThread* clip, DWORD duration)
{
    if (!insertTrack.Valid(index) || !AdoptClip(clip))
        return FALSE;
    CAVIThread* old = insertTrack.entries[index].clip;
    insertTrack.entries[index].clip = clip;
    if (old != clip)
        ReleaseClipIfUnused(old);
    return SetInsertEntryTrim(index, kGeneratedInFrame, kGeneratedInFrame - 1 + duration, -1, TRUE);
}

// ---- Queries ----

LONG CMltAvi::GetInsertEntryStart(LONG index) const
{
    return insertTrack.Valid(index) ? static_cast<LONG>(insertTrack.entries[index].start) : -1;
}

LONG CMltAvi::GetInsertEntryEnd(LONG index) const
{
    return insertTrack.Valid(index)
               ? static_cast<LONG>(insertTrack.entries[index].start + insertTrack.entries[index].duration - 1)
               : -1;
}

LONG CMltAvi::GetInsertEntryPlacement(LONG index, DWORD* duration, std::string* path) const
{
    if (!insertTrack.Valid(index))
        return -1;
    if (duration)
        *duration = insertTrack.entries[index].duration;
    if (path)
        *path = insertTrack.entries[index].clip->clipPath;
    return static_cast<LONG>(insertTrack.entries[index].start);
}

CAVIThread* CMltAvi::GetInsertEntryClip(LONG index, DWORD* in, DWORD* out) const
{
    if (!insertTrack.Valid(index))
        return nullptr;
    if (in)
        *in = insertTrack.entries[index].in;
    if (out)
        *out = insertTrack.entries[index].in + insertTrack.entries[index].duration - 1;
    return insertTrack.entries[index].clip;
}

BOOL CMltAvi::GetInsertEntryInfo(LONG index, std::string* path, DWORD* in, DWORD* out, DWORD* start,
                                 LONG* clipLength) const
{
    const CAVIThread* clip = GetInsertEntryClip(index, in, out);
    if (!clip)
        return FALSE;
    if (path)
        *path = clip->clipPath;
    if (start)
        *start = insertTrack.entries[index].start;
    if (clipLength)
        *clipLength = clip->GetFrameCount();
    return TRUE;
}

WORD CMltAvi::GetInsertEntryAudioFormat(LONG index)
{
    CAVIThread* clip = GetInsertEntryClip(index, nullptr, nullptr);
    return clip ? ProbeAudioRate(clip) : 0;
}

BOOL CMltAvi::GetInsertClipAt(LONG frame, std::string* path, LONG* index, DWORD* in, DWORD* out) const
{
    const LONG entry = FindInsertEntryAt(frame, nullptr);
    if (entry < 0)
        return FALSE;
    if (index)
        *index = entry;
    return GetInsertEntryInfo(entry, path, in, out, nullptr);
}

BOOL CMltAvi::IsInsertEntryGenerated(LONG index) const
{
    const CAVIThread* clip = GetInsertEntryClip(index, nullptr, nullptr);
    return clip && clip->GetFrameCount() == kStillFrameCount;
}

std::string CMltAvi::GetInsertEntrySourceName(LONG index) const
{
    const CAVIThread* clip = GetInsertEntryClip(index, nullptr, nullptr);
    return clip ? clip->clipFile.GetFileName() : std::string();
}

LONG CMltAvi::FindInsertEntryAt(LONG frame, DWORD* sourceFrame) const
{
    return timeline::FindFreeEntryAt(insertTrack, frame, sourceFrame);
}

// ---- Ripple ----

void CMltAvi::RippleShift(LONG from, LONG delta)
{
    timeline::ShiftFreeEntries(insertTrack, from, delta);

    // Titles move with the sequence where their new place is free; one that
    // cannot keeps its place and is rendered again.
    titles.Shift(from, delta);

    timeline::ShiftFreeEntries(exAudio[0], from, delta);
    timeline::ShiftFreeEntries(exAudio[1], from, delta);
}

void CMltAvi::FollowSequenceChange(LONG from, LONG delta)
{
    if (rippleMode)
        RippleShift(from, delta);
    else
        InvalidateTitlesFrom(from);
}

void CMltAvi::InvalidateInsertRange(DWORD start, DWORD duration)
{
    InvalidateTitlesInRange(static_cast<LONG>(start), static_cast<LONG>(start + duration - 1), -1, -1, -1, -1);
}
