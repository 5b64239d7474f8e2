// The Main AV track: a gapless sequence of entries. Loading, inserting,
// removing, moving, trimming and replacing entries, and the questions the
// timeline window asks of them.
#include "media/mltavi.h"

#include "trackentry.h"

#include <algorithm>
#include <strings.h>

using timeline::CaptureRunning;
using timeline::ClampEntryRange;
using timeline::GuardMemory;
using timeline::RefusedPlace;

// ---- Adding ----

EngineResult CMltAvi::AddMainEntry(LONG index, CAVIThread* clip, DWORD in, DWORD out, BOOL insert)
{
    // A range the clip cannot serve is refused before the track, the titles or the transitions are
    // touched.
    if (!ClampEntryRange(*clip, in, out)) {
        // The refusal is built before the release because the release destroys the clip, and its
        // path with it, once no entry uses it.
        const EngineResult refused = RefusedPlace(clip->clipPath);
        ReleaseClipIfUnused(clip);
        return refused;
    }
    // Allocated before the timeline is changed, so a failure here leaves the track, titles and
    // transitions as they were.
    auto level = std::make_unique<CAviAudioLevel>();
    // Both ends belong to the range: in 10 and out 19 make 10 frames.
    const DWORD duration = out - in + 1;
    const LONG start = GetMainEntryStart(index);
    LONG ending = -1;
    if (insert) {
        // The transition into the entry now at index gets a different second entry, so its
        // rendered picture is dropped. Its number is kept for the length check after the
        // insertion.
        if (FindTransitionEndingAt(index, nullptr, &ending))
            DiscardRenderedTransition(ending);
        InvalidateTitlesAcross(start);
        FollowSequenceChange(start, static_cast<LONG>(duration));
    }
    mainTrack.insert(mainTrack.begin() + index, MainEntry{clip, in, duration, std::move(level)});
    totalFrames += duration;
    // Without insert no later entry is renumbered or shifted, which suits an index at the end of
    // the track. Only titles over the new frames are affected: start 100 with duration 30 covers
    // 100 to 129.
    if (!insert) {
        InvalidateTitlesInRange(start, start + static_cast<LONG>(duration) - 1, -1, -1, -1, -1);
        return {};
    }
    // Transitions name their entries by position, so those numbers must follow the insertion
    // before the length below is read.
    ShiftTransitionEntries(index, 1);
    // The transition that ended at the old entry now ends at the new one,
    // found above and only shortened: nothing refuses it.
    if (ending >= 0 && GetTransitionLength(ending) > duration)
        (void)SetTransitionLength(ending, duration);
    return {};
}

// Names no index, unlike the insert calls. Loading and editing share PlaceEntry and differ in the
// Arrival they pass.
EngineResult CMltAvi::LoadMainEntry(const std::string& path, DWORD in, DWORD out, BOOL keepFrameAudio)
{
    return PlaceEntry(MainKind(Arrival::Load, keepFrameAudio), {.path = path, .in = in, .out = out});
}

EngineResult CMltAvi::LoadGeneratedMainEntry(const std::string& path, const BYTE* frame, DWORD frameSize,
                                             DWORD duration, const std::string& stillFile)
{
    return PlaceEntry(MainKind(Arrival::Load, FALSE),
                      StillRequest(Arrival::Load, 0, path, frame, frameSize, duration, stillFile));
}

EngineResult CMltAvi::AppendAviFile(const std::string& path, DWORD in, DWORD out)
{
    // An empty path is let through. Any other needs at least five characters, as in a.avi, and
    // must end in avi in upper or lower case.
    if (!path.empty() && (path.size() < 5 || strcasecmp(path.c_str() + path.size() - 3, "avi") != 0)) {
        const EngineResult notAvi = UnusableFile(path, kTextNotAvi);
        ReportFileFailure(owner, notAvi);
        return notAvi;
    }
    // An in value of 0xFFFFFFFF marks a seamless capture: the range check is skipped and out is
    // stored unchanged instead of being turned into a length.
    const BOOL seamless = in == 0xFFFFFFFFu;
    if (!seamless && out < in)
        return RefusedPlace(path);
    return GuardMemory(owner, path, [&] {
        auto clip = std::make_unique<CAVIThread>();
        clip->owner = owner;
        // A capture target need not exist yet: the clip only keeps the path.
        (void)clip->Open(path, TRUE);
        clipPool.push_back(std::move(clip));
        // A normal range is stored as first frame and length, so in 10 and out 19 become {10, 10}.
        captureList.push_back({in, seamless ? out : out - in + 1});
        return EngineResult{};
    });
}

EngineResult CMltAvi::InsertMainEntry(LONG index, const std::string& path, DWORD in, DWORD out)
{
    return PlaceEntry(MainKind(Arrival::Edit, FALSE),
                      {.arrival = Arrival::Edit, .index = index, .path = path, .in = in, .out = out});
}

EngineResult CMltAvi::InsertGeneratedMainEntry(LONG index, const std::string& path, const BYTE* frame, DWORD frameSize,
                                               DWORD duration)
{
    return PlaceEntry(MainKind(Arrival::Edit, FALSE),
                      StillRequest(Arrival::Edit, index, path, frame, frameSize, duration, {}));
}

// ---- Removing and moving ----

EngineResult CMltAvi::RemoveMainEntry(LONG index)
{
    // Checked first because the busy answer below already reads the entry's clip.
    if (index < 0 || static_cast<DWORD>(index) >= GetMainCount())
        return RefusedPlace({});
    // Fails only while a capture runs; another kind of job is stopped, so nothing reads the track
    // while it changes.
    if (!WaitJobIdle())
        return CaptureRunning(mainTrack[index].clip->clipPath);
    DWORD duration = 0;
    // Start and duration are taken while the entry still exists; the title and sequence updates
    // below need both.
    const LONG start = GetMainEntryStart(index, &duration);
    InvalidateTitlesInRange(start, start + static_cast<LONG>(duration) - 1, -1, -1, -1, -1);
    FollowSequenceChange(start, -static_cast<LONG>(duration));
    // Must come before the erase and the renumbering, while index still means this entry to the
    // transitions.
    RemoveTransitionsOverEntry(index);
    // The pointer is saved because the erase destroys the entry. The release has to follow the
    // erase, or the use count would still include this entry and the clip would stay in the pool.
    CAVIThread* clip = mainTrack[index].clip;
    mainTrack.erase(mainTrack.begin() + index);
    totalFrames -= duration;
    ReleaseClipIfUnused(clip);
    ShiftTransitionEntries(index, -1);
    return {};
}

// Returns the entry's new position, or -1 if nothing was moved. newIndex counts in the numbering
// before the move, and a negative value means the end of the track.
LONG CMltAvi::MoveMainEntry(LONG index, LONG newIndex)
{
    // The index is tested first, so a bad one does not stop a running job.
    if (index < 0 || static_cast<DWORD>(index) >= GetMainCount() || !WaitJobIdle())
        return -1;
    DWORD duration = 0;
    const LONG start = GetMainEntryStart(index, &duration);
    InvalidateTitlesInRange(start, start + static_cast<LONG>(duration) - 1, -1, -1, -1, -1);
    FollowSequenceChange(start, -static_cast<LONG>(duration));
    LONG k = -1;
    // Moving to index + 1 puts the entry behind its right neighbour, and so between that neighbour
    // and the one after it. A transition starting at the neighbour then joins different entries
    // and loses its rendered picture.
    if (newIndex == index + 1 && FindTransitionStartingAt(newIndex, nullptr, &k))
        DiscardRenderedTransition(k);
    if (newIndex >= 0 && FindTransitionEndingAt(newIndex, nullptr, &k))
        DiscardRenderedTransition(k);
    // Transitions are removed and renumbered as for a deletion. Together with the erase below this
    // has to be finished before the target's start is read, as that start comes from the
    // transition list.
    RemoveTransitionsOverEntry(index);
    ShiftTransitionEntries(index, -1);

    // The entry is moved with its volume points, in point and duration. The total length stays the
    // same and the clip remains in use, so neither totalFrames nor the pool needs a change.
    MainEntry moved = std::move(mainTrack[index]);
    mainTrack.erase(mainTrack.begin() + index);

    LONG target = static_cast<LONG>(GetMainCount());
    if (newIndex >= 0) {
        // Positions behind the entry drop by one once it is gone. For entry 2, a newIndex of 5
        // gives 4, both 4 and 3 give 3, and 1 stays 1. The limit below turns too large an index
        // into the end.
        target = newIndex > index + 1 ? newIndex - 1 : newIndex;
        target = std::min(target, static_cast<LONG>(GetMainCount()));
        const LONG targetStart = GetMainEntryStart(target);
        InvalidateTitlesAcross(targetStart);
        // At the end of the track no frames follow that would have to make room.
        if (static_cast<DWORD>(target) != GetMainCount())
            FollowSequenceChange(targetStart, static_cast<LONG>(duration));
    }
    mainTrack.insert(mainTrack.begin() + target, std::move(moved));
    ShiftTransitionEntries(target, 1);
    return target;
}

// ---- Trimming and replacing ----

EngineResult CMltAvi::SetMainEntryTrim(LONG index, DWORD in, DWORD out, LONG mode)
{
    if (index < 0 || static_cast<DWORD>(index) >= GetMainCount())
        return RefusedPlace({});
    const std::string& path = mainTrack[index].clip->clipPath;
    if (!WaitJobIdle())
        return CaptureRunning(path);
    // The old range is kept because the titles, the ripple shift and the transitions are all
    // worked out from the difference between old and new.
    const DWORD oldIn = mainTrack[index].in;
    const DWORD oldDuration = mainTrack[index].duration;
    const DWORD oldOut = oldIn + oldDuration - 1;
    const LONG start = GetMainEntryStart(index);
    // Done before the first change, so a refused range leaves the entry as it was.
    if (!ClampEntryRange(*mainTrack[index].clip, in, out))
        return RefusedPlace(path);

    const LONG end = start + static_cast<LONG>(oldDuration) - 1;
    // Mode 1 passes the old and the new source range of the same clip. Mode 2, used when the clip
    // itself was replaced, passes no ranges. With another mode, titles and transitions are left
    // alone.
    if (mode == 1)
        InvalidateTitlesInRange(start, end, static_cast<LONG>(oldIn), static_cast<LONG>(oldOut),
                                static_cast<LONG>(in), static_cast<LONG>(out));
    else if (mode == 2)
        InvalidateTitlesInRange(start, end, -1, -1, -1, -1);

    const DWORD duration = out - in + 1;
    // Computed signed, since the durations are unsigned: 100 frames cut to 80 give -20.
    const LONG durationDelta = static_cast<LONG>(duration) - static_cast<LONG>(oldDuration);
    if (mode == 1 || mode == 2) {
        const bool inChanged = in != oldIn;
        const bool outChanged = out != oldOut;
        const LONG afterEntry = start + static_cast<LONG>(oldDuration);
        if (rippleMode) {
            // Only the in point moved: from 10 to 15 shifts by -5 from the entry's start, from 10
            // to 4 by +6.
            if (inChanged && !outChanged) {
                RippleShift(start, static_cast<LONG>(oldIn) - static_cast<LONG>(in));
            } else if (outChanged && !inChanged) {
                // A transition on the entry's end starts the shift where its
                // overlap begins.
                DWORD offset = oldDuration;
                // The offset starts as the whole old duration, which is the right place for an
                // entry with no transition on its end.
                FindTransitionStartingAt(index, &offset, nullptr);
                RippleShift(start + static_cast<LONG>(offset), static_cast<LONG>(out) - static_cast<LONG>(oldOut));
            } else {
                // Both ends moved, or neither did. Only the net change counts, from the old end
                // on: 10 to 19 becoming 12 to 24 shifts by 3.
                RippleShift(afterEntry, durationDelta);
            }
        } else if (inChanged) {
            // Without ripple the titles stay in place while the pictures under them shift, so
            // those from here on are invalidated. For a changed out point that begins behind the
            // old end, as the entry's own frames were handled above.
            InvalidateTitlesFrom(start);
        } else if (outChanged) {
            InvalidateTitlesFrom(afterEntry);
        }
        // Mode 2 reports both ends as changed even when the numbers match, because the pictures
        // are new. The entry still holds its old in point and duration during this call.
        AdjustTransitionsOfEntry(index, durationDelta, inChanged || mode == 2, outChanged || mode == 2);
    }
    mainTrack[index].in = in;
    mainTrack[index].duration = duration;
    // A negative delta wraps as unsigned and the sum wraps back, so adding -20 takes 20 frames
    // off.
    totalFrames += static_cast<DWORD>(durationDelta);

    // Volume points are held against source frames, which is why the new in and out can be used
    // directly.
    timeline::DropPointsOutside(*mainTrack[index].level, in, out);
    return {};
}

EngineResult CMltAvi::ReplaceMainEntryClip(LONG index, const std::string& path, const BYTE* frame, DWORD frameSize,
                                           DWORD duration)
{
    if (index < 0 || static_cast<DWORD>(index) >= GetMainCount())
        return RefusedPlace(path);
    if (!WaitJobIdle())
        return CaptureRunning(path);
    const EngineResult made = GuardMemory(owner, path, [&] {
        // A clip shared with another entry must not be reopened, or that entry would change its
        // picture too. This entry then gets a clip of its own; a clip used just here is reopened
        // in place.
        if (ClipUseCount(mainTrack[index].clip) > 1) {
            auto clip = std::make_unique<CAVIThread>();
            clip->owner = owner;
            clipPool.push_back(std::move(clip));
            mainTrack[index].clip = clipPool.back().get();
        }
        return mainTrack[index].clip->OpenStillFromMemory(path, frame, frameSize);
    });
    if (!made)
        return made;
    // The range holds exactly duration frames, counted from kGeneratedInFrame. Mode 2 has titles
    // and transitions treat the picture as new even if the length is unchanged.
    if (!SetMainEntryTrim(index, kGeneratedInFrame, kGeneratedInFrame - 1 + duration, 2).Ok())
        return RefusedPlace(path);
    return {};
}

EngineResult CMltAvi::ReplaceMainEntryClip(LONG index, CAVIThread* clip, DWORD duration)
{
    // A null clip only needs guarding here; AdoptClip refuses it below.
    const std::string path = clip ? clip->clipPath : std::string();
    if (index < 0 || static_cast<DWORD>(index) >= GetMainCount())
        return RefusedPlace(path);
    if (!WaitJobIdle())
        return CaptureRunning(path);
    // The entry keeps a bare pointer, so the clip has to be owned by the active pool before it is
    // stored.
    if (!AdoptClip(clip))
        return RefusedPlace(path);
    CAVIThread* old = mainTrack[index].clip;
    mainTrack[index].clip = clip;
    // Released only after the entry points to the new clip; before that, the old one would still
    // count as used.
    if (old != clip)
        ReleaseClipIfUnused(old);
    if (!SetMainEntryTrim(index, kGeneratedInFrame, kGeneratedInFrame - 1 + duration, 2).Ok())
        return RefusedPlace(path);
    return {};
}

// ---- Queries ----

LONG CMltAvi::GetMainEntryStart(LONG index, DWORD* duration, std::string* path) const
{
    if (index < 0)
        return -1;
    // The outputs are filled just for an existing entry, but the start is also asked for one past
    // the last, as when adding or moving to the end.
    if (static_cast<DWORD>(index) < GetMainCount()) {
        if (duration)
            *duration = mainTrack[index].duration;
        if (path)
            *path = mainTrack[index].clip->clipPath;
    }
    return transitions.EntryStart(index);
}

CAVIThread* CMltAvi::GetMainEntryClip(LONG index, DWORD* in, DWORD* out) const
{
    if (index < 0 || static_cast<DWORD>(index) >= GetMainCount())
        return nullptr;
    if (in)
        *in = mainTrack[index].in;
    // Last source frame, still inside the entry: in 20 with duration 10 gives 29.
    if (out)
        *out = mainTrack[index].in + mainTrack[index].duration - 1;
    return mainTrack[index].clip;
}

BOOL CMltAvi::GetMainEntryInfo(LONG index, std::string* path, DWORD* in, DWORD* out, LONG* clipLength) const
{
    const CAVIThread* clip = GetMainEntryClip(index, in, out);
    if (!clip)
        return FALSE;
    if (path)
        *path = clip->clipPath;
    if (clipLength)
        *clipLength = clip->GetFrameCount();
    return TRUE;
}

WORD CMltAvi::GetMainEntryAudioFormat(LONG index)
{
    CAVIThread* clip = GetMainEntryClip(index, nullptr, nullptr);
    // May read a frame from the clip the first time. An index outside the track gives 0.
    return clip ? ProbeAudioRate(clip) : 0;
}

BOOL CMltAvi::GetMainClipAt(LONG frame, std::string* path, LONG* index, DWORD* in, DWORD* out, BOOL exact)
{
    if (frame < 0 || static_cast<DWORD>(frame) >= totalFrames)
        return FALSE;
    // With exact set, transitions are not followed, so a frame in an overlap gives the earlier
    // entry.
    const LONG entry = FindMainEntryAt(frame, !exact, nullptr);
    if (entry < 0)
        return FALSE;
    if (index)
        *index = entry;
    return GetMainEntryInfo(entry, path, in, out);
}

BOOL CMltAvi::IsMainEntryGenerated(LONG index) const
{
    const CAVIThread* clip = GetMainEntryClip(index, nullptr, nullptr);
    // A generated clip is recognised by its frame count alone.
    return clip && clip->GetFrameCount() == kStillFrameCount;
}

std::string CMltAvi::GetMainEntrySourceName(LONG index) const
{
    const CAVIThread* clip = GetMainEntryClip(index, nullptr, nullptr);
    return clip ? clip->clipFile.GetFileName() : std::string();
}

LONG CMltAvi::FindMainEntryAt(LONG frame, BOOL followTransitions, DWORD* sourceFrame)
{
    if (frame < 0)
        return -1;
    // Inside a transition the transition list chooses between the two entries; if it gives none,
    // the plain search below decides.
    if (followTransitions && FindTransitionAt(frame, nullptr)) {
        const LONG entry = FindTransitionEntryAt(frame);
        if (entry >= 0) {
            if (sourceFrame)
                *sourceFrame = static_cast<DWORD>(frame - GetMainEntryStart(entry)) + mainTrack[entry].in;
            return entry;
        }
    }
    // Frames of an overlap belong to the earlier entry here.
    for (DWORD i = 0; i < GetMainCount(); ++i) {
        const LONG start = GetMainEntryStart(static_cast<LONG>(i));
        // The first entry whose last frame reaches the wanted one wins. A frame behind the last
        // entry falls through to -1.
        if (start + static_cast<LONG>(mainTrack[i].duration) - 1 >= frame) {
            if (sourceFrame)
                *sourceFrame = static_cast<DWORD>(frame - start) + mainTrack[i].in;
            return static_cast<LONG>(i);
        }
    }
    return -1;
}
