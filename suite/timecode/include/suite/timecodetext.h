// Time code text of the editor's dialogs and windows: a frame number split
// into hours, minutes, seconds and frames, its text, and typed text read
// back into a frame number, for PAL (25 frames a second) and NTSC (30,
// straight or drop-frame).
#pragma once

#include "platform/wintypes.h"

#include <string>

namespace koedit {

struct VideoFlags {
    bool pal = false;
    bool dropFrame = false; // NTSC only
};

struct TimecodeParts {
    long long hours = 0;
    int minutes = 0, seconds = 0, frames = 0;
};

// Hours wrap at 60, except in drop-frame, where they run on.
TimecodeParts FrameToTimecode(DWORD n, VideoFlags flags);
// "%02d:%02d:%02d%c%02d", ';' before the frames in drop-frame.
std::string TimecodeText(DWORD n, VideoFlags flags);
// Parts beyond their range are counted as they stand (90 seconds, 45
// frames); a dropped drop-frame label is its minute's first frame. -1 when
// the result is negative or above 0x7FFFFFFF.
LONG TimecodeToFrame(long long hours, long long minutes, long long seconds, long long frames, VideoFlags flags);
// Every run of digits is a group; up to four from the right are frames,
// seconds, minutes, hours ("0102" is 102 frames). 0 when a group or the
// result overflows, or for a text without digits.
DWORD ParseTimecodeText(const std::string& text, VideoFlags flags);

// The DV AVI frames that fit in freeBytes: rounded down to 64 KB, less 2056
// bytes, at 150448 bytes a frame (PAL) or 126448 (NTSC); 0 when less is free.
LONG CaptureFramesThatFit(unsigned long long freeBytes, bool pal);

// The editor's process-wide flags, set by the main view from the device and
// refreshed when it takes the board back; FormatFrameTimecode reads them.
void SetVideoFlags(VideoFlags flags);
VideoFlags GetVideoFlags();
// "%02d:%02d:%02d:%02d" in the process-wide standard (':' also in
// drop-frame): the status bar's and the bin's form.
std::string FormatFrameTimecode(DWORD n);

} // namespace koedit
