/*
 * Checks a bitmap header and turns it into the pixel format, size, row spacing and row order that
 * libswscale needs. The checks run in order: header size, planes, picture size, pixel format, then
 * row pitch. The first that fails writes its reason to *why and returns false with *out untouched;
 * only a header that passes them all is copied to *out.
 */
#include "pixel_layout.h"

#include <cstdlib>

namespace zrsoftdv {

namespace {

constexpr int kMaxSide = 4096;

std::string fourcc_text(DWORD c)
{
    // The first character sits in the lowest byte, and unprintable bytes become '?', so the text
    // can go into an error message.
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char ch = static_cast<char>((c >> (8 * i)) & 0xFF);
        s += (ch >= 32 && ch < 127) ? ch : '?';
    }
    return s;
}

// The engine's bitmap formats: B, G, R (and a fourth byte) per pixel, rows
// top to bottom.
bool is_bitmap_fourcc(DWORD c, int bits)
{
    if (bits == 32)
        return c == ZRSOFTDV_RGBQ || c == MakeFourCC('1', '5', '0', 'Q') || c == MakeFourCC('S', 'F', 'R', 'Q') ||
               c == MakeFourCC('R', 'S', 'T', 'C');
    return c == MakeFourCC('R', 'G', 'B', 'T') || c == MakeFourCC('1', '5', '0', 'T');
}

} // namespace

bool parse_pixel_layout(const BITMAPINFOHEADER& h, HeaderUse use, PixelLayout* out, std::string* why)
{
    const bool surface = h.biSize == ZRSOFTDV_SURFACE_HEADER;
    const bool dvcpro = h.biSize == ZRSOFTDV_DVCPRO_HEADER;
    if (h.biSize != sizeof(BITMAPINFOHEADER) && !(surface && use == HeaderUse::Decode) &&
        !(dvcpro && use == HeaderUse::Encode)) {
        *why = "unsupported bitmap header size " + std::to_string(h.biSize);
        return false;
    }
    if (h.biPlanes != 1) {
        *why = "bitmap header with " + std::to_string(h.biPlanes) + " planes";
        return false;
    }
    PixelLayout p;
    p.dvcpro = dvcpro;
    // Decoded pixels get an opaque fourth byte; encoding ignores it.
    const AVPixelFormat bgr32 = use == HeaderUse::Decode ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
    p.width = h.biWidth;
    // The magnitude of INT32_MIN does not fit an int, so it becomes 0 and the size check below
    // refuses it.
    p.height = h.biHeight == INT32_MIN ? 0 : std::abs(h.biHeight);
    if (p.width <= 0 || p.height == 0 || p.width > kMaxSide || p.height > kMaxSide) {
        *why = "unsupported picture size " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight);
        return false;
    }

    bool rgb_dib = false;
    int bytes = 0;
    if (h.biCompression == ZRSOFTDV_YUY2 || h.biCompression == ZRSOFTDV_UYVY) {
        if (h.biBitCount != 16 || p.width % 2) {
            *why = fourcc_text(h.biCompression) + " needs 16 bits and an even width";
            return false;
        }
        p.format = h.biCompression == ZRSOFTDV_YUY2 ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_UYVY422;
        bytes = 2;
    } else if (h.biCompression == BI_RGB) {
        rgb_dib = true;
        switch (h.biBitCount) {
        case 16: p.format = AV_PIX_FMT_RGB555LE; bytes = 2; break;
        case 24: p.format = AV_PIX_FMT_BGR24; bytes = 3; break;
        case 32: p.format = bgr32; bytes = 4; break;
        default: break;
        }
    } else if (is_bitmap_fourcc(h.biCompression, 32) && h.biBitCount == 32) {
        p.format = bgr32;
        bytes = 4;
    } else if (is_bitmap_fourcc(h.biCompression, 24) && h.biBitCount == 24) {
        p.format = AV_PIX_FMT_BGR24;
        bytes = 3;
    }
    // No branch above set a format: the compression is unknown or its bit count does not match,
    // such as ZRSOFTDV_RGBQ with 24 bits.
    if (p.format == AV_PIX_FMT_NONE) {
        *why = "unsupported pixel format " + std::to_string(h.biBitCount) + " bits, compression " +
               (h.biCompression == BI_RGB ? std::string("BI_RGB") : fourcc_text(h.biCompression));
        return false;
    }

    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(p.width) * bytes;
    p.row_bytes = row;
    if (surface) {
        // A surface header carries the distance between rows in biSizeImage, not the size of the
        // whole image.
        p.stride = h.biSizeImage;
        if (p.stride < row) {
            *why = "surface pitch " + std::to_string(h.biSizeImage) + " is shorter than a row of " +
                   std::to_string(row) + " bytes";
            return false;
        }
    } else {
        // Rows are padded to a multiple of 4 bytes: 90 pixels of 24 bits take 270 bytes and get a
        // stride of 272.
        p.stride = (row + 3) / 4 * 4;
    }
    // Only uncompressed RGB bitmaps with a positive height are stored bottom-up.
    p.top_down = h.biHeight < 0 || !rgb_dib;
    *out = p;
    return true;
}

} // namespace zrsoftdv
