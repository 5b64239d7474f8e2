// MyBmp bitmaps: memory, allocation, addressing, copies and block tiling.
#include <cstdlib>
#include <cstring>

#include "pixeladdress.h"
#include "zrclip.h"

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
    // Lines are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 words, so 16 bytes.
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
    // headerBytes must be at least sizeof(MyBmp), or the pixels would overlap the header.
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
    // This goes first because the pointer to it lies in the block freed next.
    MemoryFree(bmp->extra);
    MemoryFree(bmp);
}

void *MyBmpPointer(const MyBmp *bmp, int x, int y)
{
    return zrcommon::PixelAddress(bmp, x, y);
}

// Moves src's whole pixel run at once, line padding included, and leaves dst's header alone, so
// dst needs the same stride and room for all of src's bytes.
MyBmp *MyBmpCopy(MyBmp *dst, const MyBmp *src)
{
    std::memmove(dst->pixels, src->pixels, static_cast<std::size_t>(src->stride) * src->height);
    return dst;
}

void MyBmpBlt(MyBmp *dst, int dx, int dy, int w, int h, const MyBmp *src, int sx, int sy, int fieldMode, int parity)
{
    if (!zrcommon::ClipTransfer(dst, dx, dy, w, h, src, sx, sy))
        return;

    std::ptrdiff_t dstStep = dst->stride;
    std::ptrdiff_t srcStep = src->stride;
    int lines = h;
    if (fieldMode == 2) {
        dstStep *= 2;
        srcStep *= 2;
        lines = zrcommon::FieldLines(dy, sy, h, parity);
    }
    if (w < 1 || lines < 1)
        return;

    // dst's pixel size measures the lines of both bitmaps, so their bitsPerPixel must agree.
    const std::size_t lineBytes = static_cast<std::size_t>(w) * (dst->bitsPerPixel / 8);
    auto *d = static_cast<std::uint8_t *>(MyBmpPointer(dst, dx, dy));
    const auto *s = static_cast<const std::uint8_t *>(MyBmpPointer(src, sx, sy));
    for (int j = 0; j < lines; ++j, d += dstStep, s += srcStep)
        std::memmove(d, s, lineBytes); // the two may be one bitmap
}

// The top-left block must be filled beforehand. The first loop repeats it along the top strip, and
// the second copies that finished strip down at full width, so their order matters. MyBmpBlt cuts
// off blocks that run past an edge.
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
