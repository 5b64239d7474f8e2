// Pixel addressing for the library's own loops (MyBmpPointer without the call
// through the export table).
#pragma once

#include "zrcommon.h"

namespace zrcommon {

inline std::uint8_t *PixelAddress(const MyBmp *bmp, int x, int y)
{
    return bmp->pixels + static_cast<std::ptrdiff_t>(y) * bmp->stride +
           static_cast<std::ptrdiff_t>(x) * bmp->bitsPerPixel / 8;
}

inline WORD *WeightAddress(const MyBmp *map, int x, int y)
{
    return reinterpret_cast<WORD *>(PixelAddress(map, x, y));
}

} // namespace zrcommon
