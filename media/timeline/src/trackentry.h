// What the timeline's track operations share: the range checks of a new or
// trimmed entry, the file test of an add, and the out-of-memory report.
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

// Runs an add; running out of memory shows the engine's message and fails.
template <class Add>
BOOL GuardMemory(HWND owner, Add&& add)
{
    try {
        return add();
    } catch (const std::bad_alloc&) {
        ReportResult(owner, EngineResult{ERROR_NOT_ENOUGH_MEMORY, {}, "メモリが確保できません。"}, MB_OK);
        return FALSE;
    }
}

} // namespace timeline
