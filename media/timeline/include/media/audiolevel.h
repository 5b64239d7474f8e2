// CAviAudioLevel: the volume envelope of one timeline entry over the
// entry's source frames: a level at its in frame, one at its out frame and
// any number of points between. Levels are percent of the recorded
// amplitude (100 unchanged, 0 silent, 200 the most an offset produces).
#pragma once

#include "platform/object.h"
#include "platform/wintypes.h"

#include <vector>

class CAviAudioLevel : public CObject {
    DECLARE_DYNCREATE(CAviAudioLevel)
public:
    static constexpr WORD kUnchanged = 100;
    static constexpr WORD kMaxLevel = 200;

    // Appends to both arrays; the count becomes the smaller array size. 1.
    BOOL AppendPoint(DWORD frame, WORD level);
    // Inserts before index in both arrays. 1.
    BOOL InsertPoint(DWORD index, DWORD frame, WORD level);
    // Removes point index when there are points. 1.
    BOOL RemovePoint(DWORD index);
    // Replaces both values of a point. 1.
    BOOL SetPoint(DWORD index, DWORD frame, WORD level);
    // Start, end and every point get the level; the point count.
    DWORD SetAllLevels(WORD level);
    // snapshot: start level, end level, then the point levels, as they were
    // when a drag began; each becomes its saved value + offset within 0..200.
    // A saved edge level of 0 stays while the record has points.
    void ApplyOffset(LONG offset, const std::vector<WORD>& snapshot);
    // The level at a source frame of the entry [in, out], interpolated in
    // straight lines between the edges and the points.
    WORD GetLevelAt(DWORD frame, DWORD in, DWORD out) const;
    // Both edge levels set, every point removed.
    void Reset(WORD start, WORD end);

    DWORD pointCount = 0;
    WORD startLevel = kUnchanged;
    WORD endLevel = kUnchanged;
    std::vector<DWORD> pointFrames; // source frames of the clip
    std::vector<WORD> pointLevels;
};
