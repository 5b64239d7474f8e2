/*
 * Feeds arbitrary bytes to the JPEG decoder twice, first for the picture's size and then for its
 * rows, and traps when a row falls outside that size.
 */
#include "fuzztargets.h"

#include "stillcodec.h"

#include <algorithm>
#include <cstring>

namespace {

struct Stream {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
    LONG width = 0, height = 0;
};

int Read(BYTE* destination, int length, void* context)
{
    auto* s = static_cast<Stream*>(context);
    // Cut to what is left, so the end of the data reads as 0 bytes.
    const std::size_t n = std::min(static_cast<std::size_t>(length), s->size - s->position);
    std::memcpy(destination, s->data + s->position, n);
    s->position += n;
    return static_cast<int>(n);
}

// Rows must lie inside the picture the header gave.
int Take(const BYTE* source, int stride, int x, int y, int width, int count, void* context)
{
    const auto* s = static_cast<const Stream*>(context);
    if (x < 0 || y < 0 || x + width > s->width || y + count > s->height || stride < 3 * width)
        __builtin_trap();
    // Touches the last byte promised, so that a memory checker notices a short buffer; volatile
    // keeps the read from being optimized away.
    volatile BYTE last = source[static_cast<std::size_t>(count - 1) * stride + 3 * width - 1];
    (void)last;
    return 0;
}

} // namespace

int FuzzStillCodec(const std::uint8_t* data, std::size_t size)
{
    Stream stream{data, size};
    StillSize picture{};
    if (JpegDecode(0, Read, nullptr, &picture, &stream) != STILL_OK)
        return 0;
    // The first pass consumed input, so the second must start again from the first byte.
    stream.position = 0;
    stream.width = picture.width;
    stream.height = picture.height;
    JpegDecode(1, Read, Take, nullptr, &stream);
    return 0;
}
