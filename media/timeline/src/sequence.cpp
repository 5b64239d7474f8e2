// What the whole sequence holds at a frame, across the tracks, and how the
// tracks after a Main AV edit follow it.
#include "media/mltavi.h"

#include "media/enginemessages.h"

#include <algorithm>

LONG CMltAvi::GetSequenceEnd() const { return std::max(static_cast<LONG>(totalFrames), rows.LastFrame()); }

CAVIThread* CMltAvi::ClipAt(LONG frame, DWORD* sourceFrame)
{
    const LONG insert = FindInsertEntryAt(frame, sourceFrame);
    if (insert >= 0)
        return rows.Insert()[insert].clip;
    const LONG main = FindMainEntryAt(frame, FALSE, sourceFrame);
    return main >= 0 ? mainTrack[main].clip : nullptr;
}

std::string CMltAvi::GetClipPathAt(LONG frame)
{
    const CAVIThread* clip = ClipAt(frame, nullptr);
    return clip ? clip->clipPath : std::string();
}

void CMltAvi::ReportFrameReadFailure(HWND owner, LONG frame, const EngineResult& cause)
{
    const std::string clip = GetClipPathAt(frame);
    ReportReadFailure(owner, clip.empty() ? cause.path : clip, cause);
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

// ---- Ripple ----

void CMltAvi::RippleShift(LONG from, LONG delta)
{
    rows.Shift(from, delta);
    // Titles move with the sequence where their new place is free; one that
    // cannot keeps its place and is rendered again.
    titles.Shift(from, delta);
}

void CMltAvi::FollowSequenceChange(LONG from, LONG delta)
{
    if (rippleMode)
        RippleShift(from, delta);
    else
        InvalidateTitlesFrom(from);
}
