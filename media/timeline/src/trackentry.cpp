/*
 * Fits source ranges to a clip's frame count, drops level points outside such a range, and tests
 * for a file, leaving the errno of a failed test as the thread's last error.
 */
#include "trackentry.h"

#include "platform/lasterror.h"

#include <unistd.h>

namespace timeline {

BOOL ClampEntryRange(const CAVIThread& clip, DWORD& in, DWORD& out)
{
    const LONG count = clip.GetFrameCount();
    if (count <= 0)
        return FALSE;
    const auto frames = static_cast<DWORD>(count);
    if (in >= frames)
        in = 0;
    if (out >= frames)
        out = frames - 1;
    return out >= in;
}

void DropPointsOutside(CAviAudioLevel& level, DWORD in, DWORD out)
{
    // Counting down keeps the indexes still to be visited valid when RemovePoint takes a point
    // out.
    for (DWORD p = level.pointCount; p-- > 0;)
        if (level.pointFrames[p] < in || level.pointFrames[p] > out)
            level.RemovePoint(p);
}

BOOL MediaFileExists(const std::string& path)
{
    if (access(path.c_str(), F_OK) == 0)
        return TRUE;
    SetLastErrorFromErrno();
    return FALSE;
}

} // namespace timeline
