/*
 * Drives the two readers of stored title settings with arbitrary bytes. One target decodes a
 * parameter block, replaces its frame and title geometry with fixed buffers and runs both field
 * passes of the effects; the other goes through a temporary file, which it deletes again. Both
 * return 0 whatever the input.
 */
#include "fuzztargets.h"

#include "fxhost.h"
#include "kova/fuzzinput.h"
#include "params.h"

#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 720, kHeight = 480;
// A small opaque title in the middle of the frame.
constexpr TitleBox kBox{328, 224, 392, 256};

} // namespace

int FuzzTitleParams(const std::uint8_t* data, std::size_t size)
{
    // LoadTitleParams takes no size and reads all 1520 bytes.
    if (size < kTitleParamsSize)
        return 0;
    TitleMotionParams params;
    LoadTitleParams(data, params);
    HoldTitleTimes(params.context);

    const int w = kBox.right - kBox.left, h = kBox.bottom - kBox.top;
    std::vector<BYTE> frame(static_cast<std::size_t>(kWidth) * kHeight * 2, 128);
    std::vector<BYTE> colour(static_cast<std::size_t>(w) * h * 2, 200);
    std::vector<WORD> alpha(static_cast<std::size_t>(w) * h, 4096);
    EffectContext& c = params.context;
    c.frameWidth = kWidth;
    c.frameHeight = kHeight;
    c.frameStride = 2 * kWidth;
    c.frameFormat = kEffFormatYuy2;
    c.framePixels = frame.data();
    c.titleLeft = kBox.left;
    c.titleTop = kBox.top;
    // The width and height fields hold the box's right and bottom edges, 392 and 256, while the
    // image itself is 64 by 32.
    c.titleWidth = kBox.right;
    c.titleHeight = kBox.bottom;
    c.titleKind = kEffTitleYuva;
    c.currentFrame = size > kTitleParamsSize ? data[kTitleParamsSize] : 0;
    params.title = {0, 0, w, h, 2 * w, 0, colour.data(), alpha.data()};
    if (EffCalculateBegin(&c)) {
        EffCalculateEven(&c);
        EffCalculateOdd(&c);
        EffCalculateEnd(&c);
    }
    return 0;
}

int FuzzPtlFile(const std::uint8_t* data, std::size_t size)
{
    const std::string path = kova::WriteFuzzInput("fuzz-ptl-", data, size);
    if (path.empty())
        return 0;
    ReadPtlBackground(path);
    unlink(path.c_str());
    return 0;
}
