/*
 * Turns rows pulled from a caller into a baseline JPEG, and a JPEG pulled from a caller back into
 * rows, through the TurboJPEG API. Encoding gathers the whole rectangle in one buffer, compresses
 * it and hands the stream to the writer in a single call. Decoding reads the stream to its end,
 * checks the header, and then either reports the size or decodes the whole picture and delivers it
 * in batches of rows. No state outlives a call, and a failed allocation becomes a result code at
 * the two entries.
 */
#include "stillcodec.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

// Rows per callback in both directions; the last batch holds the remainder, so 24 rows travel as
// 16 and then 8.
constexpr int kRowsPerCall = 16;

// Owns a TurboJPEG handle so that every return, and a bad_alloc passing through, destroys it;
// copying is barred because two owners would destroy it twice.
struct TjHandle {
    explicit TjHandle(tjhandle h) : handle(h) {}
    ~TjHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
    tjhandle handle;
};

// The whole stream, through the caller's reader.
int ReadStream(StillByteReader reader, void* context, std::vector<BYTE>& stream)
{
    BYTE chunk[4096];
    for (;;) {
        const int n = reader(chunk, static_cast<int>(sizeof chunk), context);
        if (n <= 0)
            break;
        // The count is capped at the chunk's size, so a reader answering more than it was offered
        // cannot make the insert run past the array.
        stream.insert(stream.end(), chunk, chunk + std::min<int>(n, static_cast<int>(sizeof chunk)));
    }
    return stream.empty() ? STILL_BAD_STREAM : STILL_OK;
}

int Encode(StillWriter writer, StillRowReader reader, int x, int y, int cx, int cy, int scale, void* context)
{
    const int stride = cx * 3;
    std::vector<BYTE> picture(static_cast<std::size_t>(stride) * static_cast<std::size_t>(cy));
    for (int row = 0; row < cy; row += kRowsPerCall) {
        const int count = std::min(kRowsPerCall, cy - row);
        reader(picture.data() + static_cast<std::size_t>(row) * stride, stride, x, y + row, cx, count, context);
    }
    TjHandle tj(tjInitCompress());
    if (!tj.handle)
        return STILL_NO_MEMORY;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // out starts null, so TurboJPEG allocates the stream itself; it must be released with tjFree,
    // on failure as well as after the writer has taken it.
    if (tjCompress2(tj.handle, picture.data(), cx, stride, cy, TJPF_BGR, &out, &outSize, TJSAMP_420,
                    StillQualityOfScale(scale), TJFLAG_ACCURATEDCT) != 0) {
        tjFree(out);
        return STILL_CODEC_ERROR;
    }
    const int taken = writer(out, static_cast<int>(outSize), context);
    tjFree(out);
    return taken == static_cast<int>(outSize) ? STILL_OK : STILL_WRITE_FAILED;
}

} // namespace

int StillQualityOfScale(int scale)
{
    if (scale <= 0)
        return 1;
    // Scale 17 gives 100 * 17 / 48 = 35.4, so quality 35.
    const int quality = static_cast<int>(std::lround(100.0 * scale / (scale + 31.0)));
    return std::clamp(quality, 1, 100);
}

extern "C" int JpegEncode(StillWriter writer, StillRowReader reader, int width, int height, int x, int y, int cx,
                          int cy, int components, int options, int scale, int, int, int, void* context)
{
    if (!writer || !reader || components != kStillComponentsBgr || options != kStillOptionsBaseline420 || cx <= 0 ||
        cy <= 0 || x < 0 || y < 0 || x + cx > width || y + cy > height)
        return STILL_BAD_ARGUMENT;
    try {
        return Encode(writer, reader, x, y, cx, cy, scale, context);
    } catch (const std::bad_alloc&) {
        return STILL_NO_MEMORY;
    }
}

extern "C" int JpegDecode(int mode, StillByteReader reader, StillRowWriter writer, StillSize* size, void* context)
{
    if (!reader || (mode == 0 && !size) || (mode == 1 && !writer) || (mode != 0 && mode != 1))
        return STILL_BAD_ARGUMENT;
    try {
        std::vector<BYTE> stream;
        if (const int r = ReadStream(reader, context, stream); r != STILL_OK)
            return r;
        TjHandle tj(tjInitDecompress());
        if (!tj.handle)
            return STILL_NO_MEMORY;
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        // The product is taken in 64 bits because a JPEG header can claim up to 65535 each way,
        // which overflows 32. This test has to stay ahead of the picture's allocation below.
        if (tjDecompressHeader3(tj.handle, stream.data(), stream.size(), &width, &height, &subsampling, &colorspace) !=
                0 ||
            width <= 0 || height <= 0 || std::int64_t{width} * height > kStillMaxPixels)
            return STILL_BAD_STREAM;
        if (mode == 0) {
            *size = {width, height};
            return STILL_OK;
        }
        const int stride = width * 3;
        std::vector<BYTE> picture(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
        // The handle is used again for the pixels; a failure here returns before any row reaches
        // the writer.
        if (tjDecompress2(tj.handle, stream.data(), stream.size(), picture.data(), width, stride, height, TJPF_BGR,
                          TJFLAG_ACCURATEDCT) != 0)
            return STILL_BAD_STREAM;
        for (int row = 0; row < height; row += kRowsPerCall)
            writer(picture.data() + static_cast<std::size_t>(row) * stride, stride, 0, row, width,
                   std::min(kRowsPerCall, height - row), context);
        return STILL_OK;
    } catch (const std::bad_alloc&) {
        return STILL_NO_MEMORY;
    }
}
