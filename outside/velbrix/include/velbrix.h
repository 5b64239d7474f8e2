// Velbrix: YUY2 mixing. The title filter binds it among its support
// libraries but draws without it.
#pragma once

#include "platform/wintypes.h"

#define VELBRIX_API __attribute__((visibility("default")))

extern "C" {

// Each pixel of frame becomes title over frame by the title's weight (0 to
// 4096); frame and title share width, height and stride (bytes per line).
VELBRIX_API void Velbrix_YUVAlphaMix(BYTE* frame, const BYTE* title, const WORD* weights, LONG width, LONG height,
                                     LONG stride);

} // extern "C"
