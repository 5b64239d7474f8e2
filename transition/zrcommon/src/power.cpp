// Power-map primitives: fill, add, subtract and partial-coverage rectangles.
#include <algorithm>

#include "zrcommon.h"

namespace {

// The stride counts bytes, so the offset is applied before the cast to WORD. The line is not
// range-checked; callers keep y inside the map.
WORD *PowerLine(const MyBmp *map, int y)
{
    return reinterpret_cast<WORD *>(map->pixels + static_cast<std::ptrdiff_t>(y) * map->stride);
}

// Only mode 2 restricts the lines, and it needs parity 0 or 1, since any other value matches no
// line.
bool LineSelected(int y, int fieldMode, int parity)
{
    return fieldMode != 2 || (y & 1) == parity;
}

} // namespace

extern "C" {

// Bounds are half-open and not clipped here, so x1 and y1 may equal the map's size but not pass
// it.
void MyBmpSetPower(MyBmp *map, int x0, int y0, int x1, int y1, WORD value, int fieldMode, int parity)
{
    // A reversed range would send std::fill past its end.
    if (x1 <= x0)
        return;
    for (int y = y0; y < y1; ++y)
        if (LineSelected(y, fieldMode, parity))
            std::fill(PowerLine(map, y) + x0, PowerLine(map, y) + x1, value);
}

void MyBmpPowerClear(MyBmp *map)
{
    // Mode 1 selects every line, so the parity has no effect.
    MyBmpSetPower(map, 0, 0, map->width, map->height, 0, 1, 0);
}

void MyBmpAddPower(MyBmp *map, int x0, int y0, int x1, int y1, WORD delta, int fieldMode, int parity)
{
    for (int y = y0; y < y1; ++y) {
        if (!LineSelected(y, fieldMode, parity))
            continue;
        WORD *p = PowerLine(map, y);
        // Sums wrap at 65536 rather than saturate: 65535 plus 2 stores 1.
        for (int x = x0; x < x1; ++x)
            p[x] = static_cast<WORD>(p[x] + delta);
    }
}

void PowerFillBox(MyBmp *map, int x0, int y0, int x1, int y1, WORD value)
{
    MyBmpSetPower(map, x0, y0, x1, y1, value, 1, 0);
}

void PowerAddBox(MyBmp *dst, int dx, int dy, const MyBmp *src, int sx, int sy, int w, int h)
{
    for (int j = 0; j < h; ++j) {
        WORD *d = PowerLine(dst, dy + j) + dx;
        const WORD *s = PowerLine(src, sy + j) + sx;
        for (int i = 0; i < w; ++i)
            d[i] = static_cast<WORD>(d[i] + s[i]);
    }
}

// Undoes PowerAddBox for the same separate source box exactly, even where the addition wrapped, as
// both work modulo 65536.
void PowerSubBox(MyBmp *dst, int dx, int dy, const MyBmp *src, int sx, int sy, int w, int h)
{
    for (int j = 0; j < h; ++j) {
        WORD *d = PowerLine(dst, dy + j) + dx;
        const WORD *s = PowerLine(src, sy + j) + sx;
        for (int i = 0; i < w; ++i)
            d[i] = static_cast<WORD>(d[i] - s[i]);
    }
}

void MyBmpPowerRect(MyBmp *map, int x, int y, int w, int h, int fieldMode, int parity)
{
    // 64-bit so that a rectangle near the 16.16 range cannot overflow the clip.
    std::int64_t rx = x, ry = y, rw = w, rh = h;
    // Shortening the width by the cut part keeps the right edge in place: x = -32768 with w =
    // 98304 becomes 0 with 65536.
    if (rx < 0) {
        rw += rx;
        rx = 0;
    }
    if (ry < 0) {
        rh += ry;
        ry = 0;
    }
    rw = std::min<std::int64_t>(rw, static_cast<std::int64_t>(map->width) * 65536 - rx);
    rh = std::min<std::int64_t>(rh, static_cast<std::int64_t>(map->height) * 65536 - ry);
    if (rw < 1 || rh < 1)
        return;

    // Coverage of the leftmost column, where 65536 is a whole pixel; a rectangle narrower than
    // that remainder is limited to its own width.
    const std::int64_t firstCover = std::min<std::int64_t>(65536 - (rx & 0xFFFF), rw);
    const int left = static_cast<int>(rx >> 16);
    std::int64_t cy = std::min<std::int64_t>(65536 - (ry & 0xFFFF), rh);
    for (int line = static_cast<int>(ry >> 16); rh > 0; ++line) {
        if (LineSelected(line, fieldMode, parity)) {
            WORD *p = PowerLine(map, line) + left;
            std::int64_t rest = rw - firstCover;
            // Edge columns add, so neighbours sharing a pixel complete it: 16384 >> 4 and 49152 >>
            // 4 make 1024 + 3072 = 4096. On a partly covered line the height multiplies in, and
            // half by half gives 2^30 >> 20 = 1024.
            if (cy == 65536) {
                *p++ += static_cast<WORD>(firstCover >> 4);
                for (; rest >= 65536; rest -= 65536)
                    *p++ = 4096;
                if (rest > 0)
                    *p += static_cast<WORD>((rest & 0xFFFF) >> 4);
            } else {
                *p++ += static_cast<WORD>((cy * firstCover) >> 20);
                for (; rest >= 65536; rest -= 65536)
                    *p++ += static_cast<WORD>(cy >> 4);
                if (rest > 0)
                    *p += static_cast<WORD>((rest * cy) >> 20);
            }
        }
        // Runs for unselected lines as well, so the loop advances down the rectangle whatever the
        // field.
        rh -= cy;
        cy = std::min<std::int64_t>(65536, rh);
    }
}

void MyBmpPowerDump(const MyBmp *map)
{
    for (int y = 0; y < map->height; ++y) {
        const WORD *p = PowerLine(map, y);
        // One call per value, because zrdprintf cuts a message at its 100-byte buffer, which would
        // end a joined line after 19 numbers of five characters.
        for (int x = 0; x < map->width; ++x)
            zrdprintf("%5d", p[x]);
        zrdprintf("\n");
    }
}

} // extern "C"
