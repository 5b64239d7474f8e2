// Frame scaling for previews, on caller-owned memory: an exact area average
// of 4-byte pixels for shrinking and a bilinear stretch of 1- to 4-byte
// pixels.
#pragma once

#include "platform/wintypes.h"

struct ScaleRect {
    LONG left;
    LONG top;
    LONG right; // exclusive
    LONG bottom;
};

// Writes bytes 0-2 of every destination pixel, leaving byte 3.
void BoxShrink(const BYTE* source, LONG sourceStride, LONG sourceWidth, LONG sourceHeight, BYTE* destination,
               LONG destinationStride, LONG destinationWidth, LONG destinationHeight);

// The source's rows are (bytesPerPixel × source width) rounded up to 4
// bytes apart. Always 1; other pixel sizes than 1 to 4 draw nothing.
int StretchBilinear(BYTE* destination, const BYTE* source, const ScaleRect& destinationRect,
                    const ScaleRect& sourceRect, LONG destinationStride, int bytesPerPixel);

// One channel between a pixel of a row and its right neighbour; fraction in 1/65536.
BYTE BilinearSample(const BYTE* row, LONG column, DWORD fraction, int channel, int bytesPerPixel);
