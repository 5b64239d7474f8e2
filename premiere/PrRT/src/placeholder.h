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

struct RtGeometry;
struct RtOutsideEntries;

// The two pictures as loaded and the three DV frames encoded from them,
// kept while the playback engine exists.
struct RtPlaceholders {
    Yuy2Picture render;
    Yuy2Picture error;
    std::vector<BYTE> renderDv;
    std::vector<BYTE> errorDv;
    std::vector<BYTE> blackDv;

    void FillErrorPicture(BYTE* picture, LONG width, LONG height) const;
    void FillRenderPicture(BYTE* picture, LONG width, LONG height) const;
    // size bytes of the DV frame (the frame's DV size); nothing before the
    // placeholders are loaded.
    void CopyErrorDv(BYTE* buffer, std::size_t size) const;
    void CopyRenderDv(BYTE* buffer, std::size_t size) const;
    void CopyBlackDv(BYTE* buffer, std::size_t size) const;
};

// An uncompressed 8, 24 or 32-bit bitmap file whose width is a multiple of
// 4, as YUY2 pixel pairs; false (picture empty) for anything else.
bool LoadBitmapAsYuy2(const std::string& path, Yuy2Picture& picture);
// Without a source: black. Otherwise the source centred, its border lines
// and pixel pairs repeated outward.
void DrawPlaceholder(BYTE* dst, const Yuy2Picture* src, LONG width, LONG height);
// Loads both pictures from the "VP" folder of the install folder and makes
// room for the three DV frames.
void LoadPlaceholders(RtPlaceholders& places);
// Draws the three placeholders at the frame's size and encodes them for the
// DV format through the codec.
void EncodePlaceholders(RtPlaceholders& places, const RtOutsideEntries& codec, const RtGeometry& geometry,
                        int dvFormat);
