// The layer's picture conversions: YUY2 to 32-bit RGB for painting a still,
// and a YUY2 frame copied into an overlay surface, reduced by a power of two.
#pragma once

#include "rthal/haldevice.h"

// Every pair of pixels (Y0 U Y1 V) becomes two pixels B, G, R, 0.
void Yuy2ToRgb32(BYTE* destination, const BYTE* source, int width, int lines);

// format 1 or 2: every line unchanged (width x 2 bytes). format 0: level 0
// to 3 reduces by 2^(level + 1) both ways, each output value the mean of
// the block it covers (rounded down); level 9 copies the first height / 2
// lines unchanged. Output lines lie pitch bytes apart.
void CopyToOverlay(BYTE* surface, int pitch, const BYTE* source, int width, int height, int level, int format);

// The overlay's reduction for a destination of width x height on a frame of
// frameHeight lines: the largest level (0 to 3) whose source (360 columns
// and half the lines, halved per level) the destination can show whole (or,
// widthAlone, as wide), and that source at (0,0). A destination too small
// for level 3 keeps the previous level and shows the clipped unreduced
// source.
void OverlayReduction(LONG width, LONG height, int frameHeight, bool widthAlone, int& level, RECT& source);

// The overlay quality bits of Initialize's mode halve the source: bit 2 its
// width, bit 1 its height.
void HalveByQuality(RECT& source, int quality);
