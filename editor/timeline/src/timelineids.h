// The board driver's states that the timeline's output operations test,
// the commands the window posts and receives, and the Ex Audio rows' link
// clip types.
#pragma once

#include "koedit/commandids.h"
#include "koedit/timelinegeometry.h"
#include "suite/commonmem.h"
#include "platform/wintypes.h"

namespace koedit {

inline constexpr DWORD kDriverIdle = 0;
inline constexpr DWORD kDriverBegun = 512;
inline constexpr DWORD kDriverPlaying = 513;
inline constexpr DWORD kDriverPaused = 514;

inline constexpr WPARAM kPlayDoneCommand = 32770;
inline constexpr WPARAM kScrubDoneCommand = 32771;

// The Ex Audio row (0 or 1) of an Ex Audio track id.
inline LONG ExRow(int track) { return track - kTrackExAudio1; }

// The link clip type of an Ex Audio row (0 or 1).
inline DWORD ExAudioClipType(int row) { return row == 1 ? kClipExAudio2 : kClipExAudio1; }

} // namespace koedit
