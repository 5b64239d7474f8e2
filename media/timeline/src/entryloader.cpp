// The entry loader of every track: one path from a file or a generated
// still to an entry on Main AV, Insert AV or an Ex Audio row, the kinds'
// differences given as a TrackKind.
#include "media/mltavi.h"

#include "trackentry.h"

#include <utility>

using timeline::CaptureRunning;
using timeline::GuardMemory;
using timeline::MediaFileExists;
using timeline::RefusedPlace;

// Takes a media file or a generated still to an entry in a fixed order: position, running job,
// file, source range, clip, and last the kind's add call. MainKind, InsertKind and ExAudioKind
// supply the entry count and that call, so PlaceEntry needs no knowledge of the track. An Edit
// arrival must pass the index and job checks; other arrivals skip both and append at kind.count.
// That count is taken when the kind is built, so build it directly before PlaceEntry.
EngineResult CMltAvi::PlaceEntry(const TrackKind& kind, const EntryRequest& request)
{
    const BOOL edit = request.arrival == Arrival::Edit;
    // An index equal to the count is allowed and appends: with 3 entries, 0 to 3 pass, -1 and 4
    // are refused.
    if (edit && (request.index < 0 || static_cast<DWORD>(request.index) > kind.count))
        return RefusedPlace(request.path);
    if (edit && !WaitJobIdle())
        return CaptureRunning(request.path);
    if (!request.generated && !MediaFileExists(request.path)) {
        if (!edit)
            return ReportMissingMedia(request.path);
        EngineResult cause = LastErrorResult(request.path);
        ReportFailure(owner, cause);
        return cause;
    }
    DWORD in = request.in, out = request.out;
    if (request.generated) {
        in = kGeneratedInFrame;
        // The out frame is inclusive: a GeneratedDuration of 150 ends at kGeneratedInFrame + 149.
        out = kGeneratedInFrame + GeneratedDuration(request.duration) - 1;
    }
    return GuardMemory(owner, request.path, [&] {
        EngineResult cause;
        CAVIThread* clip = AcquireEntryClip(kind, request, cause);
        // The add call runs only with a clip in hand, so the kinds need no null check; without
        // one, the cause set by AcquireEntryClip is returned.
        return clip ? kind.add(edit ? request.index : static_cast<LONG>(kind.count), clip, in, out) : cause;
    });
}

CMltAvi::EntryRequest CMltAvi::StillRequest(Arrival arrival, LONG index, const std::string& path, const BYTE* frame,
                                            DWORD frameSize, DWORD duration, std::string stillFile)
{
    // The in and out frames are not given, as PlaceEntry replaces them for generated entries.
    return {.arrival = arrival,
            .index = index,
            .path = path,
            .generated = TRUE,
            .frame = frame,
            .frameSize = frameSize,
            .duration = duration,
            .stillFile = std::move(stillFile)};
}

CAVIThread* CMltAvi::AcquireEntryClip(const TrackKind& kind, const EntryRequest& request, EngineResult& cause)
{
    // The wave test comes first, so a wave kind gets a sound even from a generated request.
    if (kind.wave)
        return AcquireSound(request.path, request.arrival == Arrival::Load, cause);
    if (request.generated)
        return AcquireGeneratedClip(request.path, request.frame, request.frameSize, request.stillFile, cause);
    return AcquireClip(request.path, cause);
}

CMltAvi::TrackKind CMltAvi::MainKind(Arrival arrival, BOOL keepFrameAudio)
{
    return {GetMainCount(), FALSE, [this, arrival, keepFrameAudio](LONG index, CAVIThread* clip, DWORD in, DWORD out) {
                const EngineResult added = AddMainEntry(index, clip, in, out, arrival == Arrival::Edit);
                // The timeline then hears the audio inside the DV frames.
                if (added && keepFrameAudio)
                    clip->hasAudio = FALSE;
                return added;
            }};
}

CMltAvi::TrackKind CMltAvi::InsertKind(DWORD start)
{
    return {rows.Insert().Count(), FALSE, [this, start](LONG index, CAVIThread* clip, DWORD in, DWORD out) {
                return AddInsertEntry(index, clip, in, out, start);
            }};
}

CMltAvi::TrackKind CMltAvi::ExAudioKind(LONG row, DWORD start)
{
    // The row must exist, as its count is read here. TRUE sends AcquireEntryClip to AcquireSound,
    // which is what the cast to CSNDThread relies on.
    return {rows.ExAudio(row)->Count(), TRUE, [this, row, start](LONG index, CAVIThread* clip, DWORD in, DWORD out) {
                return AddExAudioEntry(row, index, static_cast<CSNDThread*>(clip), in, out, start);
            }};
}
