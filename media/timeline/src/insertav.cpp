// The Insert AV track: free entries laid over Main AV, kept by the rows;
// the timeline stops a running job before an edit, keeps their clips in
// its pool and lets the titles over the frames an edit touched go.
#include "media/mltavi.h"

#include "trackentry.h"

using timeline::CaptureRunning;
using timeline::GuardMemory;
using timeline::RefusedPlace;

// ---- Adding ----

EngineResult CMltAvi::AddInsertEntry(LONG index, CAVIThread* clip, DWORD in, DWORD out, DWORD start)
{
    // The row collects in touched the frames its edit affected, and the list is handed on only
    // when the entry was taken.
    FrameSpans touched;
    if (!rows.Insert().Add(index, clip, in, out, start, &touched)) {
        // The refusal is built first because it reads the clip's path, and the release that
        // follows may delete the clip if no entry uses it.
        const EngineResult refused = RefusedPlace(clip->clipPath);
        ReleaseClipIfUnused(clip);
        return refused;
    }
    FollowInsertEdits(touched);
    return {};
}

EngineResult CMltAvi::LoadInsertEntry(const std::string& path, DWORD in, DWORD out, DWORD start)
{
    // Neither an arrival nor an index is named here, so the request's own defaults stand, unlike
    // InsertInsertEntry, which sets both.
    return PlaceEntry(InsertKind(start), {.path = path, .in = in, .out = out});
}

EngineResult CMltAvi::LoadGeneratedInsertEntry(const std::string& path, const BYTE* frame, DWORD frameSize,
                                               DWORD duration, DWORD start, const std::string& stillFile)
{
    return PlaceEntry(InsertKind(start), StillRequest(Arrival::Load, 0, path, frame, frameSize, duration, stillFile));
}

EngineResult CMltAvi::InsertInsertEntry(LONG index, const std::string& path, DWORD in, DWORD out, DWORD start)
{
    return PlaceEntry(InsertKind(start),
                      {.arrival = Arrival::Edit, .index = index, .path = path, .in = in, .out = out});
}

EngineResult CMltAvi::InsertGeneratedInsertEntry(LONG index, const std::string& path, const BYTE* frame,
                                                 DWORD frameSize, DWORD duration, DWORD start)
{
    // This differs from LoadGeneratedInsertEntry in arriving as an edit at the caller's index, and
    // in passing an empty still file name.
    return PlaceEntry(InsertKind(start), StillRequest(Arrival::Edit, index, path, frame, frameSize, duration, {}));
}

// ---- Removing, moving, trimming, replacing ----

EngineResult CMltAvi::RemoveInsertEntry(LONG index)
{
    // The index is checked before the wait, since the refusal after a failed wait reads the path
    // through this very entry.
    if (!rows.Insert().Valid(index))
        return RefusedPlace({});
    if (!WaitJobIdle())
        return CaptureRunning(rows.Insert()[index].clip->clipPath);
    FrameSpans touched;
    // Remove hands back the clip because the entry that pointed to it is gone. The release comes
    // last: only once the entry has left the row can the clip count as unused, and clip must not
    // be touched afterwards.
    CAVIThread* clip = rows.Insert().Remove(index, &touched);
    FollowInsertEdits(touched);
    ReleaseClipIfUnused(clip);
    return {};
}

// Returns the index the row gives the entry after the move, or -1 when the index is invalid or the
// job could not be brought to rest.
LONG CMltAvi::MoveInsertEntry(LONG index, LONG newIndex, BOOL invalidate)
{
    if (!rows.Insert().Valid(index) || !WaitJobIdle())
        return -1;
    FrameSpans touched;
    // Without invalidate the row gets no list to fill, so touched stays empty and
    // FollowInsertEdits does nothing.
    const LONG moved = rows.Insert().Move(index, newIndex, invalidate ? &touched : nullptr);
    FollowInsertEdits(touched);
    return moved;
}

// Both in and out belong to the range: FixEntriesOfClip passes in 100 and out 149 for an entry of
// 50 frames. A start of -1 gives the row no new place.
EngineResult CMltAvi::SetInsertEntryTrim(LONG index, DWORD in, DWORD out, LONG start, BOOL invalidate)
{
    if (!rows.Insert().Valid(index))
        return RefusedPlace({});
    const std::string path = rows.Insert()[index].clip->clipPath;
    if (!WaitJobIdle())
        return CaptureRunning(path);
    FrameSpans touched;
    const std::optional<DWORD> place = start == -1 ? std::nullopt : std::optional(static_cast<DWORD>(start));
    if (!rows.Insert().Trim(index, in, out, place, invalidate ? &touched : nullptr))
        return RefusedPlace(path);
    FollowInsertEdits(touched);
    return {};
}

// Puts a still built from memory into the entry, then trims the entry to the wanted duration. A
// failed open returns before the trim.
EngineResult CMltAvi::ReplaceInsertEntryClip(LONG index, const std::string& path, const BYTE* frame, DWORD frameSize,
                                             DWORD duration)
{
    CFreeRow<CAVIThread>& insert = rows.Insert();
    if (!insert.Valid(index))
        return RefusedPlace(path);
    if (!WaitJobIdle())
        return CaptureRunning(path);
    const EngineResult made = GuardMemory(owner, path, [&] {
        // A clip used more than once must not be overwritten, or its other users would show the
        // new still too. This entry then gets a clip of its own; a clip with a single use is
        // reopened in place.
        if (ClipUseCount(insert[index].clip) > 1) {
            auto clip = std::make_unique<CAVIThread>();
            clip->owner = owner;
            // The pool owns the clip and the entry keeps a bare pointer, so the clip goes into the
            // pool first and is then fetched from its back, as the local pointer is empty after
            // the move.
            clipPool.push_back(std::move(clip));
            insert.ReplaceClip(index, clipPool.back().get());
        }
        return insert[index].clip->OpenStillFromMemory(path, frame, frameSize);
    });
    if (!made)
        return made;
    // The out frame is inclusive: a duration of 25 gives kGeneratedInFrame + 24. The replacement
    // itself reported no touched frames, so it is this trim, with invalidate set, that reaches the
    // titles.
    if (!SetInsertEntryTrim(index, kGeneratedInFrame, kGeneratedInFrame - 1 + duration, -1, TRUE).Ok())
        return RefusedPlace(path);
    return {};
}

EngineResult CMltAvi::ReplaceInsertEntryClip(LONG index, CAVIThread* clip, DWORD duration)
{
    // The path is copied while the clip is known to be there, and a null clip gives an empty path
    // for the refusals below.
    const std::string path = clip ? clip->clipPath : std::string();
    if (!rows.Insert().Valid(index))
        return RefusedPlace(path);
    if (!WaitJobIdle())
        return CaptureRunning(path);
    if (!AdoptClip(clip))
        return RefusedPlace(path);
    CAVIThread* old = rows.Insert().ReplaceClip(index, clip);
    // Replacing a clip by itself leaves nothing to release. Otherwise the old clip is released
    // only now that the entry no longer points to it.
    if (old != clip)
        ReleaseClipIfUnused(old);
    if (!SetInsertEntryTrim(index, kGeneratedInFrame, kGeneratedInFrame - 1 + duration, -1, TRUE).Ok())
        return RefusedPlace(path);
    return {};
}

// Every edit of the track ends here with the spans the row reported; an empty list leaves the
// titles alone.
void CMltAvi::FollowInsertEdits(const FrameSpans& touched)
{
    for (const FrameSpan& span : touched)
        InvalidateTitlesInRange(span.from, span.to, -1, -1, -1, -1);
}

// ---- Queries ----

LONG CMltAvi::GetInsertEntryStart(LONG index) const { return rows.Insert().Start(index); }

LONG CMltAvi::GetInsertEntryEnd(LONG index) const { return rows.Insert().End(index); }

LONG CMltAvi::GetInsertEntryPlacement(LONG index, DWORD* duration, std::string* path) const
{
    return rows.Insert().Placement(index, duration, path);
}

CAVIThread* CMltAvi::GetInsertEntryClip(LONG index, DWORD* in, DWORD* out) const
{
    return rows.Insert().ClipOf(index, in, out);
}

BOOL CMltAvi::GetInsertEntryInfo(LONG index, std::string* path, DWORD* in, DWORD* out, DWORD* start,
                                 LONG* clipLength) const
{
    return rows.Insert().Info(index, path, in, out, start, clipLength);
}

WORD CMltAvi::GetInsertEntryAudioFormat(LONG index)
{
    CAVIThread* clip = GetInsertEntryClip(index, nullptr, nullptr);
    return clip ? ProbeAudioRate(clip) : 0;
}

BOOL CMltAvi::GetInsertClipAt(LONG frame, std::string* path, LONG* index, DWORD* in, DWORD* out) const
{
    return rows.Insert().InfoAt(frame, path, index, in, out);
}

BOOL CMltAvi::IsInsertEntryGenerated(LONG index) const
{
    const CAVIThread* clip = GetInsertEntryClip(index, nullptr, nullptr);
    // A still is recognised by its frame count alone, not by its file name or extension.
    return clip && clip->GetFrameCount() == kStillFrameCount;
}

std::string CMltAvi::GetInsertEntrySourceName(LONG index) const
{
    const CAVIThread* clip = GetInsertEntryClip(index, nullptr, nullptr);
    // This is the name held by the clip's file object, not clipPath. The two can differ, as
    // RenameOpenFile reopens a generated clip's file under another extension.
    return clip ? clip->clipFile.GetFileName() : std::string();
}

LONG CMltAvi::FindInsertEntryAt(LONG frame, DWORD* sourceFrame) const
{
    // Callers take a negative result as no entry at this frame, and must then not rely on
    // sourceFrame.
    return rows.Insert().FindAt(frame, sourceFrame);
}
