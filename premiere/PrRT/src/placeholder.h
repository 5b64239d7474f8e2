// The placeholders the board shows where a segment cannot play in real
// time: the not-yet-rendered picture ("PRNYR.BMP") for segments the host
// still has to render, the error picture ("PRERR.BMP") for segments that
// failed to build, and black for gaps; each as a YUY2 picture drawn into
// any frame and as a DV frame ready for the board.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <string>
#include <vector>

struct Yuy2Picture {
    std::vector<BYTE> pixels; // width x height x 2, lines top to bottom
    LONG width = 0;
    LONG height = 0;
};

// The two pictures as loaded and the three DV frames encoded from them,
// kept while the playback engine exists.
struct RtPlaceholders {
    Yuy2Picture render;
    Yuy2Picture error;
    std::vector<BYTE> renderDv;
    std::vector<BYTE> errorDv;
    std::vector<BYTE> blackDv;
};

// An uncompressed 8, 24 or 32-bit bitmap file whose width is a multiple of
// 4, as YUY2 pixel pairs; false (picture empty) for anything else.
bool LoadBitmapAsYuy2(const std::string& path, Yuy2Picture& picture);
// Without a source: black. Otherwise the source centred, its border lines
// and pixel pairs repeated outward.
void DrawPlaceholder(BYTE* dst, const Yuy2Picture* src, LONG width, LONG height);
void FillErrorPicture(BYTE* picture, LONG width, LONG height);
void FillRenderPicture(BYTE* picture, LONG width, LONG height);
// The DV frame size in bytes.
std::size_t CopyErrorDv(BYTE* buffer);
std::size_t CopyRenderDv(BYTE* buffer);
std::size_t CopyBlackDv(BYTE* buffer);

// Loads both pictures from the "VP" folder of the install folder and makes
// room for the three DV frames; FreePlaceholders gives everything back.
void LoadPlaceholders();
void FreePlaceholders();
// Draws the three placeholders at the frame's size and encodes them for the
// DV format.
void EncodePlaceholders(int dvFormat);
