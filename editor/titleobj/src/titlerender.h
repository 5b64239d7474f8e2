// What the renderers of text and picture objects share.
#pragma once

#include "platform/wintypes.h"

namespace titlerender {

// The standard a title is rendered for, by its frame's line count (576 PAL,
// 480 NTSC).
inline BOOL StandardIsPal(int lines) { return lines == 576; }

} // namespace titlerender
