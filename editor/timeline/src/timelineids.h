// The board driver's states that the timeline's output operations test,
// and the commands the window posts and receives.
#pragma once

#include "platform/wintypes.h"

namespace koedit {

inline constexpr DWORD kDriverIdle = 0;
inline constexpr DWORD kDriverBegun = 512;
inline constexpr DWORD kDriverPlaying = 513;
inline constexpr DWORD kDriverPaused = 514;

inline constexpr WPARAM kPlayDoneCommand = 32770;
inline constexpr WPARAM kScrubDoneCommand = 32771;
inline constexpr WPARAM kPlayCommand = 32779;

} // namespace koedit
