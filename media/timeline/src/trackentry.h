// What the timeline's track operations share: the range checks of a new or
// trimmed entry, the file test of an add, the causes of a refused edit and
// the out-of-memory report.
#pragma once

#include "media/audiolevel.h"
#include "media/avithread.h"
#include "media/enginemessages.h"
#include "platform/dialogs.h"

#include <new>
#include <string>

namespace timeline {

// Fits in and out to the clip (an in past its end becomes 0, an out past
// its end its last frame); FALSE when the clip has no frames or out lies
// before in, which would wrap the entry's duration.
BOOL ClampEntryRange(const CAVIThread& clip, DWORD& in, DWORD& out);

// Drops the level points that lie outside the entry's new source range.
void DropPointsOutside(CAviAudioLevel& level, DWORD in, DWORD out);

// Whether the file exists; the thread's last error says why not.
BOOL MediaFileExists(const std::string& path);

// An index, a row or a range a track refuses for the entry of path.
inline EngineResult RefusedPlace(const std::string& path) { return {ERROR_INVALID_PARAMETER, path, {}}; }
// An edit while a capture job runs, which cannot be stopped for it.
inline EngineResult CaptureRunning(const std::string& path) { return {ERROR_BUSY, path, {}}; }
// An edit that went through, else refused for its place.
inline EngineResult EditedOrRefused(BOOL done, const std::string& path = {})
{
    return done ? EngineResult{} : RefusedPlace(path);
}

// Runs an add that returns what it came to; running out of memory shows the
// engine's message and is the cause, concerning path.
template <class Add> EngineResult GuardMemory(HWND owner, const std::string& path, Add&& add)
{
    try {
        return add();
    } catch (const std::bad_alloc&) {
        const EngineResult lack{ERROR_NOT_ENOUGH_MEMORY, path, "メモリが確保できません。"};
        ReportResult(owner, lack, MB_OK);
        return lack;
    }
}

} // namespace timeline
