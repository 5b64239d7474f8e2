// Level envelopes: editing the points and evaluating the level of a frame.
#include "media/audiolevel.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CAviAudioLevel, CObject)

namespace {

WORD ClampLevel(LONG level) { return static_cast<WORD>(std::clamp<LONG>(level, 0, CAviAudioLevel::kMaxLevel)); }

} // namespace

BOOL CAviAudioLevel::AppendPoint(DWORD frame, WORD level)
{
    pointFrames.push_back(frame);
    pointLevels.push_back(level);
    pointCount = static_cast<DWORD>(std::min(pointFrames.size(), pointLevels.size()));
    return TRUE;
}

BOOL CAviAudioLevel::InsertPoint(DWORD index, DWORD frame, WORD level)
{
    if (index > pointCount)
        return FALSE;
    pointFrames.insert(pointFrames.begin() + index, frame);
    pointLevels.insert(pointLevels.begin() + index, level);
    ++pointCount;
    return TRUE;
}

BOOL CAviAudioLevel::RemovePoint(DWORD index)
{
    if (index < pointCount) {
        pointFrames.erase(pointFrames.begin() + index);
        pointLevels.erase(pointLevels.begin() + index);
        --pointCount;
    }
    return TRUE;
}

BOOL CAviAudioLevel::SetPoint(DWORD index, DWORD frame, WORD level)
{
    if (index >= pointCount)
        return FALSE;
    pointFrames[index] = frame;
    pointLevels[index] = level;
    return TRUE;
}

DWORD CAviAudioLevel::SetAllLevels(WORD level)
{
    startLevel = endLevel = level;
    std::fill(pointLevels.begin(), pointLevels.end(), level);
    return pointCount;
}

void CAviAudioLevel::ApplyOffset(LONG offset, const std::vector<WORD>& snapshot)
{
    // An edge at 0 is a cross-fade's silent end: a drag of the whole
    // envelope leaves it silent while points carry the fade.
    if (!snapshot.empty() && !(snapshot[0] == 0 && pointCount != 0))
        startLevel = ClampLevel(snapshot[0] + offset);
    if (snapshot.size() > 1 && !(snapshot[1] == 0 && pointCount != 0))
        endLevel = ClampLevel(snapshot[1] + offset);
    const std::size_t saved = snapshot.size() > 2 ? snapshot.size() - 2 : 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(saved, pointCount); ++i)
        pointLevels[i] = ClampLevel(snapshot[2 + i] + offset);
}

WORD CAviAudioLevel::GetLevelAt(DWORD frame, DWORD in, DWORD out) const
{
    if (frame == in)
        return startLevel;
    if (frame == out)
        return endLevel;
    DWORD prevFrame = in, nextFrame = out;
    WORD prevLevel = startLevel, nextLevel = endLevel;
    for (DWORD i = 0; i < pointCount; ++i) {
        if (pointFrames[i] == frame)
            return pointLevels[i];
        if (pointFrames[i] > frame) {
            nextFrame = pointFrames[i];
            nextLevel = pointLevels[i];
            break;
        }
        prevFrame = pointFrames[i];
        prevLevel = pointLevels[i];
    }
    // A frame outside its anchors (out of the entry, or anchors at one
    // frame) takes the nearer anchor's level instead of dividing by nothing.
    if (frame <= prevFrame)
        return prevLevel;
    if (frame >= nextFrame)
        return nextLevel;
    const ULONGLONG span = nextFrame - prevFrame;
    // Rounded toward the lower of the two levels.
    if (prevLevel >= nextLevel)
        return static_cast<WORD>(nextLevel + ULONGLONG(prevLevel - nextLevel) * (nextFrame - frame) / span);
    return static_cast<WORD>(prevLevel + ULONGLONG(nextLevel - prevLevel) * (frame - prevFrame) / span);
}

void CAviAudioLevel::Reset(WORD start, WORD end)
{
    startLevel = start;
    endLevel = end;
    pointFrames.clear();
    pointLevels.clear();
    pointCount = 0;
}
