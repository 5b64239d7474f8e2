// MyBmp bitmaps: memory, allocation, addressing, copies and block tiling.
#include <cstdlib>
#include <cstring>

#include "pixeladdress.h"

extern "C" {

void *MemoryAlloc(std::size_t size)
{
    // calloc(0) may hand back NULL, which callers would take for a refusal.
    return std::calloc(size ? size : 1, 1);
}

void MemoryFree(void *block)
{
    std::free(block);
}

MyBmp *MyBmpAlloc(int width, int height, int bitsPerPixel, DWORD fourcc, int fieldMode)
{
    return MyBmpAllocWithHeader(sizeof(MyBmp), width, height, bitsPerPixel, fourcc, fieldMode);
}

MyBmp *MyBmpAllocWithHeader(std::size_t headerBytes, int width, int height, int bitsPerPixel, DWORD fourcc,
                            int fieldMode)
{
    const std::int64_t stride = (static_cast<std::int64_t>(bitsPerPixel) * width + 31) / 32 * 4;
    const std::int64_t bytes = stride * height;
    if (stride < 0 || bytes < 0 || bytes > INT32_MAX)
        return nullptr;
    auto *bmp = static_cast<MyBmp *>(MemoryAlloc(headerBytes + static_cast<std::size_t>(bytes)));
    if (!bmp)
        return nullptr;
    bmp->width = width;
    bmp->height = height;
    bmp->stride = static_cast<std::int32_t>(stride);
    bmp->bitsPerPixel = bitsPerPixel;
    bmp->pixels = reinterpret_cast<std::uint8_t *>(bmp) + headerBytes;
    bmp->extra = nullptr;
    bmp->fourcc = fourcc;
    bmp->fieldMode = fieldMode;
    return bmp;
}

void MyBmpFree(MyBmp *bmp)
{
    if (!bmp)
        return;
    MemoryFree(bmp->extra);
    MemoryFree(bmp);
}

void *MyBmpPointer(const MyBmp *bmp, int x, int y)
{
    return zrcommon::PixelAddress(bmp, x, y);
}

MyBmp *MyBmpCopy(MyBmp *dst, const MyBmp *src)
{
    std::memmove(dst->pixels, src->pixels, static_cast<std::size_t>(src->stride) * src->height);
    return dst;
}

void MyBmpBlt(MyBmp *dst, int dx, int dy, int w, int h, const MyBmp *src, int sx, int sy, int fieldMode, int parity)
{
    // Clip to the source, then the result to the destination.
    if (sx >= src->width || sy >= src->height || sx + w < 1 || sy + h < 1)
        return;
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (sx + w > src->width)
        w = src->width - sx;
    if (sy + h > src->height)
        h = src->height - sy;

    if (dx >= dst->width || dy >= dst->height || dx + w < 1 || dy + h < 1)
        return;
    if (dx < 0) {
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    if (dx + w > dst->width)
        w = dst->width - dx;
    if (dy + h > dst->height)
        h = dst->height - dy;

    std::ptrdiff_t dstStep = dst->stride;
    std::ptrdiff_t srcStep = src->stride;
    int lines = h;
    if (fieldMode == 2) {
        dstStep *= 2;
        srcStep *= 2;
        if ((dy & 1) != parity) {
            ++dy;
            ++sy;
            --h;
        }
        lines = (h + 1) / 2;
    }
    if (w < 1 || lines < 1)
        return;

    const std::size_t lineBytes = static_cast<std::size_t>(w) * (dst->bitsPerPixel / 8);
    auto *d = static_cast<std::uint8_t *>(MyBmpPointer(dst, dx, dy));
    const auto *s = static_cast<const std::uint8_t *>(MyBmpPointer(src, sx, sy));
    for (int j = 0; j < lines; ++j, d += dstStep, s += srcStep)
        std::memmove(d, s, lineBytes); // the two may be one bitmap
}

void MyBmpBlockDuplicate(MyBmp *bmp, int blockWidth, int blockHeight, int fieldMode, int parity)
{
    if (blockWidth < 1 || blockHeight < 1)
        return;
    for (int x = blockWidth; x < bmp->width; x += blockWidth)
        MyBmpBlt(bmp, x, 0, blockWidth, blockHeight, bmp, 0, 0, fieldMode, parity);
    for (int y = blockHeight; y < bmp->height; y += blockHeight)
        MyBmpBlt(bmp, 0, y, bmp->width, blockHeight, bmp, 0, 0, fieldMode, parity);
}

void MyBmpPrintParam(const MyBmp *)
{
}

} // extern "C"
