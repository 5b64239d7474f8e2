/*
 * Turns two bitmap files into YUY2 pictures, fits them to the frame size, and encodes them, with a
 * black one, as DV frames. LoadPlaceholders must run first: it reads the pictures and sizes the DV
 * buffers that EncodePlaceholders writes into. After that, the Fill methods draw from the pictures
 * at any size, while the Copy methods hand out the encoded frames as they stand. A picture that
 * failed to load stays empty and is drawn black.
 */
#include "placeholder.h"

#include "frameconv.h"
#include "geometry.h"
#include "outside.h"

#include "media/riff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kMaxDvFrame = 144000;

// Fixed point with 15 fraction bits; adding 16384 rounds to nearest. Luma's weights sum to 32769,
// so white (255, 255, 255) gives 255: full range. The weights of Cb and Cr each sum to 0, so any
// grey gives 0.
int Luma(int r, int g, int b) { return (9798 * r + 19235 * g + 3736 * b + 16384) >> 15; }
int Cb(int r, int g, int b) { return (16384 * b - 10855 * g - 5529 * r + 16384) >> 15; }
int Cr(int r, int g, int b) { return (16384 * r - 13720 * g - 2664 * b + 16384) >> 15; }
// The mean of two signed values, moved up by 128 and rounded: two greys give 257 / 2 = 128. Two
// pure blues have Cb 128 each, 513 / 2 = 256, hence the clamp to 255.
BYTE Chroma(int a, int b) { return static_cast<BYTE>(std::clamp((a + b + 257) / 2, 0, 255)); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void CopyDv(const std::vector<BYTE>& frame, BYTE* buffer, std::size_t size)
{
    // A frame shorter than the request, such as the empty one before loading, leaves the buffer
    // untouched.
    if (frame.size() >= size)
        std::memcpy(buffer, frame.data(), size);
}

} // namespace

bool LoadBitmapAsYuy2(const std::string& path, Yuy2Picture& picture)
{
    // Emptied first and filled only at the very end, so every early return leaves an empty
    // picture.
    picture = {};
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    BYTE head[14 + 40];
    if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head || head[0] != 'B' || head[1] != 'M')
        return false;
    const BYTE* info = head + 14;
    const auto width = static_cast<LONG>(GetDword(info + 4));
    const auto rawHeight = static_cast<LONG>(GetDword(info + 8));
    const WORD bits = GetWord(info + 14);
    // The limits come before any size is computed from the header. INT32_MIN is refused because it
    // cannot be negated below, and a width that is a multiple of 4 lets the pixel loop work in
    // whole pairs.
    if ((bits != 8 && bits != 24 && bits != 32) || GetDword(info + 16) != 0 || width <= 0 || width % 4 != 0 ||
        rawHeight == 0 || rawHeight == INT32_MIN || width > 8192)
        return false;
    const LONG height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (height > 8192)
        return false;
    BYTE palette[1024];
    // A full 256 entries of 4 bytes are read straight after the headers; a file that ends sooner
    // is refused.
    if (bits == 8 && std::fread(palette, 1, sizeof palette, file.get()) != sizeof palette)
        return false;
    const std::size_t row = (std::size_t(width) * (bits / 8) + 3) & ~std::size_t(3);
    if (std::fseek(file.get(), static_cast<long>(GetDword(head + 10)), SEEK_SET) != 0)
        return false;
    std::vector<BYTE> pixels(std::size_t(width) * height * 2);
    std::vector<BYTE> line(row);
    for (LONG y = 0; y < height; ++y) {
        if (std::fread(line.data(), 1, row, file.get()) != row)
            return false;
        BYTE* out = pixels.data() + std::size_t(rawHeight < 0 ? y : height - 1 - y) * width * 2;
        for (LONG x = 0; x < width; x += 2) {
            int rgb[2][3];
            for (int k = 0; k < 2; ++k) {
                // Palette entries and direct pixels both hold blue, green, red in that order, so
                // one swap serves all three depths.
                const BYTE* p = bits == 8 ? palette + 4 * line[x + k] : line.data() + std::size_t(x + k) * (bits / 8);
                rgb[k][0] = p[2];
                rgb[k][1] = p[1];
                rgb[k][2] = p[0];
            }
            const auto [r0, g0, b0] = rgb[0];
            const auto [r1, g1, b1] = rgb[1];
            out[2 * x] = static_cast<BYTE>(std::clamp(Luma(r0, g0, b0), 0, 255));
            // Each pair is stored as Y0, Cb, Y1, Cr: the pixels keep their own luma and share the
            // averaged chroma.
            out[2 * x + 1] = Chroma(Cb(r0, g0, b0), Cb(r1, g1, b1));
            out[2 * x + 2] = static_cast<BYTE>(std::clamp(Luma(r1, g1, b1), 0, 255));
            out[2 * x + 3] = Chroma(Cr(r0, g0, b0), Cr(r1, g1, b1));
        }
    }
    picture = {std::move(pixels), width, height};
    return true;
}

void DrawPlaceholder(BYTE* dst, const Yuy2Picture* src, LONG w, LONG h)
{
    if (!src || src->pixels.empty()) {
        // i counts pixels, two per step, and each pair takes 4 bytes, hence the offset 2 * i.
        for (std::size_t i = 0; i < std::size_t(w) * h; i += 2)
            std::memcpy(dst + 2 * i, &kBlackPair, 4);
        return;
    }
    const LONG sw = src->width;
    const LONG sh = src->height;
    const LONG top = (h - sh) / 2;
    // Counted in pixel pairs, so that chroma stays with its luma: w 720 and sw 640 give (360 -
    // 320) / 2 = 20 pairs, or 40 pixels.
    const LONG left = (w / 2 - sw / 2) / 2;
    for (LONG i = 0; i < h; ++i) {
        const BYTE* line = src->pixels.data() + std::size_t(std::clamp(i - top, LONG{0}, LONG(sh - 1))) * sw * 2;
        BYTE* out = dst + std::size_t(i) * w * 2;
        for (LONG j = 0; j < w / 2; ++j)
            std::memcpy(out + 4 * j, line + 4 * std::clamp(j - left, LONG{0}, LONG(sw / 2 - 1)), 4);
    }
}

void RtPlaceholders::FillErrorPicture(BYTE* picture, LONG width, LONG height) const
{
    DrawPlaceholder(picture, &error, width, height);
}

void RtPlaceholders::FillRenderPicture(BYTE* picture, LONG width, LONG height) const
{
    DrawPlaceholder(picture, &render, width, height);
}

void RtPlaceholders::CopyErrorDv(BYTE* buffer, std::size_t size) const { CopyDv(errorDv, buffer, size); }
void RtPlaceholders::CopyRenderDv(BYTE* buffer, std::size_t size) const { CopyDv(renderDv, buffer, size); }
void RtPlaceholders::CopyBlackDv(BYTE* buffer, std::size_t size) const { CopyDv(blackDv, buffer, size); }

void LoadPlaceholders(RtPlaceholders& places)
{
    const std::string folder = InstallFolder() + "VP\\";
    const auto path = [&](const char* name) {
        std::string p = folder + name;
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    };
    LoadBitmapAsYuy2(path("PRNYR.BMP"), places.render);
    LoadBitmapAsYuy2(path("PRERR.BMP"), places.error);
    // Sized whether or not the bitmaps loaded; a non-empty blackDv is how EncodePlaceholders knows
    // that loading has happened.
    places.renderDv.assign(kMaxDvFrame, 0);
    places.errorDv.assign(kMaxDvFrame, 0);
    places.blackDv.assign(kMaxDvFrame, 0);
}

void EncodePlaceholders(RtPlaceholders& places, const RtOutsideEntries& codec, const RtGeometry& g, int dvFormat)
{
    if (places.blackDv.empty())
        return;
    std::vector<BYTE> picture(std::size_t(g.width) * g.height * 2);
    // One work picture serves all three, so each must be encoded before the next is drawn over it.
    DrawPlaceholder(picture.data(), &places.render, g.width, g.height);
    EncodeStillDv(codec, g, picture.data(), dvFormat, places.renderDv.data());
    DrawPlaceholder(picture.data(), &places.error, g.width, g.height);
    EncodeStillDv(codec, g, picture.data(), dvFormat, places.errorDv.data());
    DrawPlaceholder(picture.data(), nullptr, g.width, g.height);
    EncodeStillDv(codec, g, picture.data(), dvFormat, places.blackDv.data());
}
