// Helpers shared by LpxGui's bitmap modules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lpxgui.h"

namespace lpxgui {

// Bits per pixel of a known format, 0 for any other.
int BitsOfFormat(DWORD fourcc);

inline std::uint8_t *Row(const MyBmp *bmp, int y)
{
    return bmp->pixels + static_cast<std::ptrdiff_t>(y) * bmp->stride;
}

inline WORD *WeightRow(const MyBmp *map, int y)
{
    return reinterpret_cast<WORD *>(Row(map, y));
}

inline bool IsRgb32(DWORD fourcc)
{
    return fourcc == FOURCC_RGBQ || fourcc == FOURCC_150Q || fourcc == FOURCC_SFRQ;
}

// The field flags as a first line and a line step: every line, or every
// second line from the field's parity.
struct FieldLines {
    int first;
    int step;
};
inline FieldLines LinesOf(DWORD flags)
{
    if (flags & ZRBMP_FIELD)
        return {static_cast<int>(flags & ZRBMP_ODD), 2};
    return {0, 1};
}

// The BITMAPINFO of a bitmap, built when first needed; NULL when memory is short.
std::uint8_t *BitmapInfo(ZrBmp *bmp);
constexpr int kBitmapInfoHeader = 40;

} // namespace lpxgui
