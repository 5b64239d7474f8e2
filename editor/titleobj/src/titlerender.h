// What the renderers of text and picture objects share.
#pragma once

#include "platform/wintypes.h"

namespace titlerender {

// The video standard the board is set to (adjustment 257).
BOOL StandardIsPal();

} // namespace titlerender
