/*
 * Converts title pixels between the editor's 32-bit maps and the YUY2 planes used for drawing. A
 * map is flipped and freed of its background first, then measured for its box, and the box is cut
 * out twice: as white weighted by alpha, and as colour at full weight. After drawing, the key
 * frame's luma goes back into the map as alpha. The routines share no state, and the caller owns
 * the buffers and must size them.
 */
#include "pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kOpaque = 4096;

BYTE Clamp(int value) { return static_cast<BYTE>(std::clamp(value, 0, 255)); }

std::size_t RowBytes(int width) { return static_cast<std::size_t>(width) * 4; }

} // namespace

void FillYuy2(BYTE* frame, int width, int height, BYTE luma)
{
    // Chroma 128 is neutral, so the fill is a pure grey.
    const BYTE pair[4] = {luma, 128, luma, 128};
    const std::size_t pairs = static_cast<std::size_t>(width / 2) * height;
    for (std::size_t i = 0; i < pairs; ++i)
        std::memcpy(frame + i * 4, pair, 4);
}

void FlipRows(BYTE* pixels, int width, int height)
{
    std::vector<BYTE> row(RowBytes(width));
    // Each swap settles two rows, so the loop stops halfway; the middle row of an odd height stays
    // put.
    for (int i = 0; i < height / 2; ++i) {
        BYTE* top = pixels + i * RowBytes(width);
        BYTE* bottom = pixels + (height - 1 - i) * RowBytes(width);
        std::memcpy(row.data(), top, row.size());
        std::memcpy(top, bottom, row.size());
        std::memcpy(bottom, row.data(), row.size());
    }
}

void UnblendBackground(BYTE* pixels, int width, int height, const PtlColour& background)
{
    const int components[3] = {background.blue, background.green, background.red};
    for (int y = 0; y < height; ++y) {
        BYTE* row = pixels + y * RowBytes(width);
        for (int x = 0; x < width / 2 * 2; ++x) {
            BYTE* p = row + x * 4;
            const int a = p[3];
            // Solves blended = (c * a + background * (255 - a)) / 255 for c. A value of 150 over
            // background 100 at alpha 128 gives (38250 - 12700) / 128 = 199. Alpha 0 is split off
            // because it would divide by zero.
            for (int k = 0; k < 3; ++k)
                p[k] = a == 0 ? 0 : Clamp((p[k] * 255 - components[k] * (255 - a)) / a);
        }
    }
}

TitleBox TitleBoundingBox(const BYTE* pixels, int width, int height)
{
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const BYTE* row = pixels + y * RowBytes(width);
        for (int x = 0; x < width; ++x) {
            if (row[x * 4 + 3] == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {0, 0, width, height};
    TitleBox box;
    // Columns 13 to 50 give left 12 and right 12 + ((38 + 7) & ~3) = 56, so spare columns follow
    // the last visible one unless the frame's edge cuts them off.
    box.left = left & ~3;
    box.right = std::min(box.left + ((right - box.left + 4 + 3) & ~3), width);
    box.top = top & ~1;
    box.bottom = std::min(box.top + ((bottom - box.top + 2 + 1) & ~1), height);
    return box;
}

void TitleKeyToYuy2(const BYTE* pixels, int width, int, BYTE* colour, WORD* weights, const TitleBox& box)
{
    for (int y = box.top; y < box.bottom; ++y) {
        const BYTE* row = pixels + y * RowBytes(width);
        for (int x = box.left; x + 1 < box.right; x += 2) {
            // The planes hold the box alone, so the index counts from its corner: two colour bytes
            // and one weight a pixel.
            const std::size_t at = static_cast<std::size_t>(y - box.top) * (box.right - box.left) + (x - box.left);
            const BYTE white[4] = {235, 128, 235, 128};
            std::memcpy(colour + at * 2, white, 4);
            // Alpha 255 becomes 4096, alpha 128 becomes 2056.
            weights[at] = static_cast<WORD>(row[x * 4 + 3] * kOpaque / 255);
            weights[at + 1] = static_cast<WORD>(row[x * 4 + 7] * kOpaque / 255);
        }
    }
}

void TitleColourToYuy2(const BYTE* pixels, int width, int, BYTE* colour, WORD* weights, const TitleBox& box)
{
    for (int y = box.top; y < box.bottom; ++y) {
        const BYTE* row = pixels + y * RowBytes(width);
        for (int x = box.left; x + 1 < box.right; x += 2) {
            int luma[2], u[2], v[2];
            for (int k = 0; k < 2; ++k) {
                const BYTE* p = row + (x + k) * 4;
                const int b = p[0] - 16, g = p[1] - 16, r = p[2] - 16;
                // Fixed point with 15 fraction bits; 16384 is the rounding half. Grey 235 gives
                // (219 * 32769 + 16384) >> 15 = 219, and adding 16 returns 235.
                luma[k] = ((19235 * g + 9798 * r + 3736 * b + 16384) >> 15) + 16;
                u[k] = ((16744 * b - 11108 * g - 5669 * r + 16384) >> 15) + 128;
                v[k] = ((16744 * r - 14057 * g - 2720 * b + 16384) >> 15) + 128;
            }
            const std::size_t at = static_cast<std::size_t>(y - box.top) * (box.right - box.left) + (x - box.left);
            BYTE* out = colour + at * 2;
            out[0] = Clamp(luma[0]);
            // A YUY2 pair shares its chroma, so the two pixels' values are averaged, rounding up:
            // 100 and 103 give 102.
            out[1] = Clamp((u[0] + u[1] + 1) / 2);
            out[2] = Clamp(luma[1]);
            out[3] = Clamp((v[0] + v[1] + 1) / 2);
            weights[at] = kOpaque;
            weights[at + 1] = kOpaque;
        }
    }
}

void KeyToAlpha(const BYTE* key, BYTE* pixels, int width, int height)
{
    for (int i = 0; i < height; ++i) {
        const BYTE* line = key + static_cast<std::size_t>(i) * width * 2;
        BYTE* row = pixels + (height - 1 - i) * RowBytes(width);
        // Luma 235 is full coverage: 235 becomes 255, 100 becomes 108, and higher luma is clamped.
        for (int x = 0; x < width; ++x)
            row[x * 4 + 3] = Clamp(line[x * 2] * 255 / 235);
    }
}
