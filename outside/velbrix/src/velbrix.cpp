/*
 * Blends a title into a YUY2 frame in place, byte by byte, with 12-bit weights that run one WORD
 * per pixel in lines of stride / 2 entries.
 */
#include "velbrix.h"

#include <cstddef>

void Velbrix_YUVAlphaMix(BYTE* frame, const BYTE* title, const WORD* weights, LONG width, LONG height, LONG stride)
{
    for (LONG y = 0; y < height; ++y) {
        BYTE* to = frame + static_cast<std::size_t>(y) * stride;
        const BYTE* from = title + static_cast<std::size_t>(y) * stride;
        const WORD* weight = weights + static_cast<std::size_t>(y) * stride / 2;
        for (LONG i = 0; i < width * 2; ++i) {
            const int w = weight[i / 2];
            // Weight 4096 gives the title's byte and 0 keeps the frame's; 1024 with title 200 over
            // frame 100 gives 125.
            to[i] = static_cast<BYTE>((from[i] * w + to[i] * (4096 - w) + 2048) >> 12);
        }
    }
}
