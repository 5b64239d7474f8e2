/*
 * Reads packed DIBs (header, colour table, then pixel rows) straight from their bytes and draws
 * them through QImage. A header size of 40 selects one field layout, and any other size is read as
 * the 12-byte core layout. The field readers are given no length; DibFits is the function that
 * compares a DIB with the size of its buffer. PaintDib draws what DibImage converts.
 */
#include "koedit/dib.h"

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstring>
#include <limits>

namespace koedit {

namespace {

// Joined byte by byte, so the address needs no alignment and the host's byte order does not
// matter.
DWORD Word32(const BYTE* at)
{
    return static_cast<DWORD>(at[0]) | static_cast<DWORD>(at[1]) << 8 | static_cast<DWORD>(at[2]) << 16 |
           static_cast<DWORD>(at[3]) << 24;
}

WORD Word16(const BYTE* at) { return static_cast<WORD>(at[0] | at[1] << 8); }

bool WindowsHeader(const BYTE* dib) { return Word32(dib) == 40; }

WORD BitCount(const BYTE* dib) { return WindowsHeader(dib) ? Word16(dib + 14) : Word16(dib + 10); }

} // namespace

LONG DibWidth(const BYTE* dib) { return WindowsHeader(dib) ? static_cast<LONG>(Word32(dib + 4)) : Word16(dib + 4); }

// Only the 40-byte header can give a negative height, which marks rows stored top down; the core
// field is an unsigned word.
LONG DibHeight(const BYTE* dib) { return WindowsHeader(dib) ? static_cast<LONG>(Word32(dib + 8)) : Word16(dib + 6); }

DWORD DibNumColors(const BYTE* dib)
{
    // A count in the header wins over the depth: an 8-bit DIB that says 4 has 4 entries, not 256.
    if (WindowsHeader(dib) && Word32(dib + 32) != 0)
        return Word32(dib + 32);
    switch (BitCount(dib)) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

DWORD DibPaletteSize(const BYTE* dib) { return DibNumColors(dib) * (WindowsHeader(dib) ? 4 : 3); }

const BYTE* FindDibBits(const BYTE* dib) { return dib + Word32(dib) + DibPaletteSize(dib); }

bool DibFits(const BYTE* dib, std::size_t size)
{
    if (size < 12)
        return false;
    const std::uint64_t header = Word32(dib);
    // Summed in 64 bits, since 0xFFFFFFFF colours of 4 bytes would wrap in 32 bits and seem to
    // fit.
    const std::uint64_t bits = header + std::uint64_t{DibNumColors(dib)} * (WindowsHeader(dib) ? 4 : 3);
    const LONG width = DibWidth(dib), height = DibHeight(dib);
    const WORD bitCount = BitCount(dib);
    // Only the depths a DIB is drawn in: a depth of 0 would make rows of no
    // bytes, and a huge picture of a few bytes.
    if (header < 12 || bits > size || width <= 0 || height == 0 || height == std::numeric_limits<LONG>::min() ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32))
        return false;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 3 whole
    // words... so 4 words, 16 bytes, hold them.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    const std::uint64_t lines = height < 0 ? -static_cast<std::int64_t>(height) : height;
    // Dividing the room left avoids a large product. The stride is at least 4, as width and depth
    // were checked above.
    return lines <= (size - bits) / stride;
}

std::vector<QRgb> CreateDibPalette(const BYTE* dib)
{
    std::vector<QRgb> palette;
    const DWORD count = DibNumColors(dib), entry = WindowsHeader(dib) ? 4 : 3;
    const BYTE* table = dib + Word32(dib);
    // Entries are stored blue, green, red; the 40-byte header's entries have a fourth byte that is
    // skipped.
    for (DWORD i = 0; i < count; ++i)
        palette.push_back(qRgb(table[i * entry + 2], table[i * entry + 1], table[i * entry]));
    return palette;
}

QImage DibImage(const BYTE* dib, const std::vector<QRgb>* palette)
{
    // A non-zero compression field is refused, because the rows below are copied as plain pixels.
    // The core header has no such field.
    if (!dib || (WindowsHeader(dib) && Word32(dib + 16) != 0))
        return {};
    const int width = DibWidth(dib), height = DibHeight(dib), bits = BitCount(dib);
    const int lines = height < 0 ? -height : height;
    QImage::Format format;
    switch (bits) {
    case 1: format = QImage::Format_Mono; break;
    // QImage has no 4-bit format, so these pixels are widened to one byte each.
    case 4:
    case 8: format = QImage::Format_Indexed8; break;
    case 24: format = QImage::Format_BGR888; break;
    case 32: format = QImage::Format_RGB32; break;
    default: return {};
    }
    if (width <= 0 || lines == 0)
        return {};
    QImage image(width, lines, format);
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const BYTE* pixels = FindDibBits(dib);
    for (int y = 0; y < lines; ++y) {
        const BYTE* row = pixels + stride * static_cast<std::size_t>(height < 0 ? y : lines - 1 - y);
        if (bits == 4) {
            // The high half of each byte is the left pixel of the pair.
            for (int x = 0; x < width; ++x)
                image.scanLine(y)[x] = static_cast<uchar>(x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
        } else {
            std::memcpy(image.scanLine(y), row, std::min<std::size_t>(stride, image.bytesPerLine()));
        }
    }
    if (bits <= 8) {
        std::vector<QRgb> table = palette ? *palette : CreateDibPalette(dib);
        // A short table is filled up with black, so each index a pixel can hold has a colour.
        table.resize(bits == 1 ? 2 : 256, qRgb(0, 0, 0));
        image.setColorTable(QList<QRgb>(table.begin(), table.end()));
    }
    return image;
}

int PaintDib(QPainter& painter, const QRect& destination, const BYTE* dib, const QRect& source,
             const std::vector<QRgb>* palette)
{
    const QImage image = DibImage(dib, palette);
    if (image.isNull())
        return 0;
    // Only the source is clipped; what remains of it is stretched over the whole destination.
    const QRect from = source.intersected(image.rect());
    painter.drawImage(destination, image, from);
    return from.height();
}

} // namespace koedit
