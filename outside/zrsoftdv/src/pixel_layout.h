// What a BITMAPINFOHEADER asks for, in the terms of libswscale.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <string>

#include "zrsoftdv.h"

namespace zrsoftdv {

enum class HeaderUse { Decode, Encode };

struct PixelLayout {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    std::ptrdiff_t row_bytes = 0;  // bytes of one row's pixels
    std::ptrdiff_t stride = 0;     // bytes from one row to the next in memory
    bool top_down = true;        // the first row in memory is the top of the picture
    bool dvcpro = false;         // encode in DVCPRO form
};

// Reads the header; on failure returns false with the reason in *why.
bool parse_pixel_layout(const BITMAPINFOHEADER& h, HeaderUse use, PixelLayout* out, std::string* why);

// Row pointer and step for libswscale: the top row first, a negative step
// for bottom-up pictures.
inline std::uint8_t* top_row(void* pixels, const PixelLayout& p)
{
    auto* base = static_cast<std::uint8_t*>(pixels);
    return p.top_down ? base : base + (p.height - 1) * p.stride;
}
inline int top_step(const PixelLayout& p) { return static_cast<int>(p.top_down ? p.stride : -p.stride); }

} // namespace zrsoftdv
