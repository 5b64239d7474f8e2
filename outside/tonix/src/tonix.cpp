/*
 * Converts between top-down YUY2 and bottom-up 32-bit pixels in fixed-point integers, scales one
 * 32-bit map into another, and checks that the host reports a frame size. Both conversions work on
 * pairs of pixels, as YUY2 shares one U and one V between two neighbours, and leave the last
 * column of an odd width untouched.
 */
#include "tonix.h"

#include <algorithm>

namespace {

BYTE Clamp(int value) { return static_cast<BYTE>(std::clamp(value, 0, 255)); }

// BT.601 between studio-range YUV and studio-range RGB (16 to 235), 16.16.
void ToRgb(int y, int u, int v, BYTE* bgr)
{
    // Luma is not rescaled, as both sides are studio range; 32768 is half a unit, for rounding. Y
    // 81, U 90, V 240 gives blue 15, green 16, red 235.
    const int c = y << 16;
    const int d = u - 128;
    const int e = v - 128;
    bgr[0] = Clamp((c + 113538 * d + 32768) >> 16);
    bgr[1] = Clamp((c - 22050 * d - 45757 * e + 32768) >> 16);
    bgr[2] = Clamp((c + 89831 * e + 32768) >> 16);
}

} // namespace

void Tonix_YUV2RGB(BYTE* destination, const BYTE* yuy2, LONG width, LONG height)
{
    for (LONG i = 0; i < height; ++i) {
        const BYTE* line = yuy2 + static_cast<std::size_t>(i) * width * 2;
        BYTE* row = destination + static_cast<std::size_t>(height - 1 - i) * width * 4;
        for (LONG x = 0; x + 1 < width; x += 2) {
            // The four bytes are Y0, U, Y1, V.
            const BYTE* pair = line + x * 2;
            ToRgb(pair[0], pair[1], pair[3], row + x * 4);
            ToRgb(pair[2], pair[1], pair[3], row + x * 4 + 4);
        }
    }
}

void Tonix_RGB2YUV(BYTE* yuy2, const BYTE* source, LONG width, LONG height)
{
    for (LONG i = 0; i < height; ++i) {
        const BYTE* row = source + static_cast<std::size_t>(height - 1 - i) * width * 4;
        BYTE* line = yuy2 + static_cast<std::size_t>(i) * width * 2;
        for (LONG x = 0; x + 1 < width; x += 2) {
            int u = 0, v = 0;
            for (int k = 0; k < 2; ++k) {
                const BYTE* p = row + (x + k) * 4;
                const int b = p[0] - 16, g = p[1] - 16, r = p[2] - 16;
                // The weights add up to 32769, about one in 15 bits, so white at 235 gives 219 +
                // 16 = 235 again.
                line[x * 2 + k * 2] = Clamp(((19235 * g + 9798 * r + 3736 * b + 16384) >> 15) + 16);
                u += ((16744 * b - 11108 * g - 5669 * r + 16384) >> 15) + 128;
                v += ((16744 * r - 14057 * g - 2720 * b + 16384) >> 15) + 128;
            }
            // The pair's two chroma values are averaged, with halves rounded up.
            line[x * 2 + 1] = Clamp((u + 1) / 2);
            line[x * 2 + 3] = Clamp((v + 1) / 2);
        }
    }
}

int Tonix_StretchPixHand(FilterCallRecord*, LONG, HostPixelMap* destination, const HostPixelMap* source, LONG)
{
    if (!destination || !source || !destination->pixels || !source->pixels)
        return 0;
    const LONG dw = destination->bounds.right - destination->bounds.left;
    const LONG dh = destination->bounds.bottom - destination->bounds.top;
    const LONG sw = source->bounds.right - source->bounds.left;
    const LONG sh = source->bounds.bottom - source->bounds.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return 0;
    for (LONG y = 0; y < dh; ++y) {
        const BYTE* from = source->pixels + static_cast<std::size_t>(y * sh / dh) * source->rowBytes;
        auto* to = reinterpret_cast<DWORD*>(destination->pixels + static_cast<std::size_t>(y) * destination->rowBytes);
        for (LONG x = 0; x < dw; ++x)
            to[x] = reinterpret_cast<const DWORD*>(from)[x * sw / dw];
    }
    return 1;
}

int Tonix_GetSettings(FilterCallRecord* record, LONG query)
{
    // Each pointer is tested before the next is followed, so a partly filled record answers 0.
    if (query != 1 || !record || !record->suites || !record->suites->services.project)
        return 0;
    const auto setting = record->suites->services.project->setting;
    return setting(kSettingWidth) > 0 && setting(kSettingHeight) > 0;
}
