/*
 * Finds a colour key for an overlay and converts a key into the value that such a pixel has on the
 * display. Probing steps through shades of blue until one reads back as non-zero. The conversion
 * is a separate step that depends only on the depth, masks and palette passed in.
 */
#include "suite/overlaykey.h"

#include <QImage>
#include <QPainter>

namespace koedit {

std::optional<DWORD> OverlayColorKey(COLORREF key, const DisplayFormat& d, DWORD canOverlay,
                                     const std::vector<COLORREF>& systemPalette)
{
    const DWORD red = GetRValue(key), green = GetGValue(key), blue = GetBValue(key);
    switch (d.bitsPerPixel) {
    case 8:
        for (std::size_t i = 0; i < systemPalette.size() && i < 256; ++i)
            if ((systemPalette[i] & 0xFFFFFF) == (key & 0xFFFFFF))
                return static_cast<DWORD>(i);
        // A palette without exactly this colour offers no usable index; an empty palette ends here
        // too.
        return std::nullopt;
    case 15:
    case 16:
        if (d.redMask == 0x7C00 && d.greenMask == 0x3E0 && d.blueMask == 0x1F)
            return ((red & 0xF8) << 7) | ((green & 0xF8) << 2) | (blue >> 3);
        if (d.redMask == 0xF800 && d.greenMask == 0x7E0 && d.blueMask == 0x1F)
            return ((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3);
        return canOverlay;
    case 24:
    case 32:
        // COLORREF holds red in its low byte while the pixel holds blue there, so the two change
        // places.
        return (red << 16) | (green << 8) | blue;
    default:
        return canOverlay;
    }
}

std::optional<ProbedColour> ProbeFirstColour(ColourReadBack readBack, void* context)
{
    for (COLORREF c = 0x010000; c <= 0xFF0000; c += 0x10000)
        if (const DWORD seen = readBack(c, context); seen != 0)
            return ProbedColour{c, seen};
    return std::nullopt;
}

COLORREF ProbeColorKey(ColourReadBack readBack, void* context)
{
    const std::optional<ProbedColour> first = ProbeFirstColour(readBack, context);
    if (!first)
        return 0;
    return first->drawn == 0x100000 ? 0x0F0000 : first->drawn;
}

DWORD ReadBackScreenColour(COLORREF colour, void*)
{
    QImage bitmap(10, 10, QImage::Format_RGB32);
    bitmap.fill(Qt::black);
    // An RGB32 bitmap keeps all eight bits of a channel, so the very first probe, blue 1, reads
    // back and ProbeScreenColorKey returns 0x010000.
    QPainter(&bitmap).fillRect(0, 0, 8, 8, QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    const QRgb p = bitmap.pixel(0, 0);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

COLORREF ProbeScreenColorKey() { return ProbeColorKey(ReadBackScreenColour, nullptr); }

} // namespace koedit
