// Packed device-independent bitmaps: a 40-byte Windows header (its first
// 32-bit value is 40) or a 12-byte core header (any other first value), an
// optional colour table (4 bytes an entry after a Windows header, 3 after a
// core header), then the pixels, rows bottom-up. Fields are read little-endian.
#pragma once

#include "platform/wintypes.h"

#include <QRect>
#include <QRgb>

#include <cstddef>
#include <vector>

class QImage;
class QPainter;

namespace koedit {

LONG DibWidth(const BYTE* dib);
LONG DibHeight(const BYTE* dib);
// A Windows header's used-colours field when not 0; otherwise by the bit
// count: 1 gives 2, 4 gives 16, 8 gives 256, any other 0.
DWORD DibNumColors(const BYTE* dib);
// The colour table's size in bytes.
DWORD DibPaletteSize(const BYTE* dib);
// The pixels: header, then colour table.
const BYTE* FindDibBits(const BYTE* dib);
// Whether a DIB of size bytes has at least one pixel of a depth DibImage
// draws and its header, colour table and every row lie within those bytes:
// what a DIB read from a file must show before anything walks its rows.
bool DibFits(const BYTE* dib, std::size_t size);
// The colour table as a palette (the file holds blue, green, red); empty
// when the DIB has no colour table.
std::vector<QRgb> CreateDibPalette(const BYTE* dib);
// The DIB as an image (1, 4, 8, 24 and 32 bits, uncompressed); a palette,
// when given, takes the colour table's place. Null for anything else.
QImage DibImage(const BYTE* dib, const std::vector<QRgb>* palette = nullptr);
// Stretches the source rectangle of the DIB (top-left origin) onto the
// destination rectangle; the number of lines drawn, 0 for a null or
// unreadable DIB.
int PaintDib(QPainter& painter, const QRect& destination, const BYTE* dib, const QRect& source,
             const std::vector<QRgb>* palette = nullptr);

} // namespace koedit
