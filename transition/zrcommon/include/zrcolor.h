// COLORREF components to YUV chroma, as the engine's libraries compile them in
// (each library has its own luma weights). R, G, B are 0 to 255.
#pragma once

#include <algorithm>

inline int ColorToU(int r, int g, int b)
{
    return std::clamp(((32768 * b + 32768 - 11058 * r - 21708 * g) >> 16) + 128, 1, 254);
}

inline int ColorToV(int r, int g, int b)
{
    return std::clamp(((32768 * r + 32768 - 27438 * g - 5328 * b) >> 16) + 128, 1, 254);
}
