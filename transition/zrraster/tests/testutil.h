// Small helpers for zrraster's tests: reading and writing map pixels and
// building elements with known contents.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "zrraster.h"

namespace zrtest {

inline WORD &Power(const MyBmp *map, int x, int y)
{
    return reinterpret_cast<WORD *>(map->pixels + y * map->stride)[x];
}

inline std::uint8_t *Pixel(const MyBmp *map, int x, int y)
{
    return map->pixels + y * map->stride + x * (map->bitsPerPixel / 8);
}

// The visible bytes of every line (padding left out).
inline std::vector<std::uint8_t> Bytes(const MyBmp *map)
{
    std::vector<std::uint8_t> out;
    const int lineBytes = map->width * map->bitsPerPixel / 8;
    for (int y = 0; y < map->height; ++y)
        out.insert(out.end(), map->pixels + y * map->stride, map->pixels + y * map->stride + lineBytes);
    return out;
}

inline void FillPower(MyBmp *map, int x0, int y0, int x1, int y1, int weight)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            Power(map, x, y) = static_cast<WORD>(weight);
}

// A full element at (x, y) whose every pixel has the weight and the colour
// (stored B, G, R, 0).
inline RasterElement *MakeElement(int x, int y, int w, int h, int weight, COLORREF colour)
{
    RasterElement *e = ElementFullAlloc(w, h);
    e->x = x;
    e->y = y;
    FillPower(e->power, 0, 0, w, h, weight);
    SetSolidColor(e->colour, colour & 0xFFFFFF);
    return e;
}

inline std::uint32_t Bgr(const MyBmp *map, int x, int y)
{
    const std::uint8_t *p = Pixel(map, x, y);
    return RGB(p[2], p[1], p[0]);
}

// A 1-bit image with rowBytes per line, MSB leftmost.
struct MonoImage {
    int width, height, rowBytes;
    std::vector<std::uint8_t> bits;
    MonoImage(int w, int h, int align = 4)
        : width(w), height(h), rowBytes(((w + 7) / 8 + align - 1) / align * align),
          bits(static_cast<std::size_t>(rowBytes) * h, 0)
    {
    }
    void Set(int x, int y) { bits[y * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); }
    void Rect(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Set(x, y);
    }
};

} // namespace zrtest
