// Tonix: picture conversion and stretching for the title filter: YUY2 to and
// from the editor's 32-bit maps (rows bottom row first) and the stretching
// of one map into another; and whether the project's settings can be served.
#pragma once

#include "prhost/filterrecords.h"

#define TONIX_API __attribute__((visibility("default")))

extern "C" {

// Studio-range YUY2 and RGB (16 to 235, BT.601).
// Line i of the YUY2 frame into row height - 1 - i of the 32-bit pixels
// (blue, green, red; alpha left alone).
TONIX_API void Tonix_YUV2RGB(BYTE* destination, const BYTE* yuy2, LONG width, LONG height);
// The reverse: row height - 1 - i of the 32-bit pixels into line i.
TONIX_API void Tonix_RGB2YUV(BYTE* yuy2, const BYTE* source, LONG width, LONG height);
// source scaled into destination (nearest pixel, all four bytes); mode 1 is
// the only mode. flag non-zero: the source is not of a project frame size
// (the scaling is the same). 1, or 0 for a missing map.
TONIX_API int Tonix_StretchPixHand(FilterCallRecord* record, LONG mode, HostPixelMap* destination,
                                   const HostPixelMap* source, LONG flag);
// 1 when the host answers a project frame size (query 1: the only query).
TONIX_API int Tonix_GetSettings(FilterCallRecord* record, LONG query);

} // extern "C"
