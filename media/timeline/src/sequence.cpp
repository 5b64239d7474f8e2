// What the whole sequence holds at a frame, across the tracks.
#include "media/mltavi.h"

#include <algorithm>

LONG CMltAvi::GetSequenceEnd() const
{
    LONG end = static_cast<LONG>(totalFrames);
    if (insertTrack.Count() != 0)
        end = std::max(end, GetInsertEntryEnd(static_cast<LONG>(insertTrack.Count()) - 1));
    for (LONG row = 0; row < 2; ++row)
        if (exAudio[row].Count() != 0)
            end = std::max(end, GetExAudioEntryEnd(row, static_cast<LONG>(exAudio[row].Count()) - 1));
    return end;
}

CAVIThread* CMltAvi::ClipAt(LONG frame, DWORD* sourceFrame)
{
    const LONG insert = FindInsertEntryAt(frame, sourceFrame);
    if (insert >= 0)
        return insertTrack.entries[insert].clip;
    const LONG main = FindMainEntryAt(frame, FALSE, sourceFrame);
    return main >= 0 ? mainTrack[main].clip : nullptr;
}

const std::string* CMltAvi::GetClipPathAt(LONG frame)
{
    const CAVIThread* clip = ClipAt(frame, nullptr);
    return clip ? &clip->clipPath : nullptr;
}

CNoBufferingFile* CMltAvi::GetSourceFileAt(LONG frame)
{
    DWORD source = 0;
    CAVIThread* clip = ClipAt(frame, &source);
    return clip ? clip->GetFrameSource(static_cast<LONG>(source)) : nullptr;
}

DWORD CMltAvi::GetClipFrameEntryAt(LONG frame)
{
    DWORD source = 0;
    const CAVIThread* clip = ClipAt(frame, &source);
    return clip && source < clip->frameOffsets.size() ? clip->frameOffsets[source] : 0;
}
