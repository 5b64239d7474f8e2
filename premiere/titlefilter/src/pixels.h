// The title filter's pixel routines: the editor's 32-bit maps (bytes blue,
// green, red, alpha, W x 4 bytes a row) and the YUY2 frames and title planes
// the effect manager draws with.
#pragma once

#include "params.h"

// Every pixel pair of every line: luma, 128, luma, 128.
void FillYuy2(BYTE* frame, int width, int height, BYTE luma);
// Row i swapped with row height - 1 - i.
void FlipRows(BYTE* pixels, int width, int height);
// The background colour taken out of every pixel that was blended over it;
// fully transparent pixels become black.
void UnblendBackground(BYTE* pixels, int width, int height, const PtlColour& background);
// The box of the pixels with a non-zero alpha, left and right on multiples
// of 4, top and bottom even (right and bottom exclusive); the whole frame
// when every pixel is transparent.
TitleBox TitleBoundingBox(const BYTE* pixels, int width, int height);
// The box as the key title: white colour, the alpha as the weight (0..4096).
void TitleKeyToYuy2(const BYTE* pixels, int width, int height, BYTE* colour, WORD* weights, const TitleBox& box);
// The box as the colour title: YUY2 of the pixels, full weight.
void TitleColourToYuy2(const BYTE* pixels, int width, int height, BYTE* colour, WORD* weights, const TitleBox& box);
// Line i of the key frame into the alpha bytes of row height - 1 - i.
void KeyToAlpha(const BYTE* key, BYTE* pixels, int width, int height);
