// The board driver's states that the timeline's output operations test.
#pragma once

#include "platform/wintypes.h"

namespace koedit {

inline constexpr DWORD kDriverIdle = 0;
inline constexpr DWORD kDriverBegun = 512;
inline constexpr DWORD kDriverPlaying = 513;
inline constexpr DWORD kDriverPaused = 514;

} // namespace koedit
