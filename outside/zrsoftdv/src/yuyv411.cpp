#include "yuyv411.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <emmintrin.h>

namespace zrsoftdv {

namespace {

// libswscale reads its source lines in blocks: the chroma planes get room
// past each line's end.
constexpr std::ptrdiff_t kLinePad = 64;

// One line of Y0 U Y1 V into its luma and its two 4:2:2 chroma lines.
void split_line(const std::uint8_t* in, int width, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    int x = 0;
    for (; x + 32 <= width; x += 32, in += 64) {
        __m128i p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x),
                         _mm_packus_epi16(_mm_and_si128(p[0], low), _mm_and_si128(p[1], low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x + 16),
                         _mm_packus_epi16(_mm_and_si128(p[2], low), _mm_and_si128(p[3], low)));
        const __m128i c0 = _mm_packus_epi16(_mm_srli_epi16(p[0], 8), _mm_srli_epi16(p[1], 8));
        const __m128i c1 = _mm_packus_epi16(_mm_srli_epi16(p[2], 8), _mm_srli_epi16(p[3], 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2),
                         _mm_packus_epi16(_mm_and_si128(c0, low), _mm_and_si128(c1, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2),
                         _mm_packus_epi16(_mm_srli_epi16(c0, 8), _mm_srli_epi16(c1, 8)));
    }
    for (; x < width; x += 2, in += 4) {
        y[x] = in[0];
        u[x / 2] = in[1];
        y[x + 1] = in[2];
        v[x / 2] = in[3];
    }
}

} // namespace

Yuyv411::~Yuyv411() { sws_freeContext(narrow_); }

bool Yuyv411::convert(const std::uint8_t* top, int step, AVFrame* picture)
{
    const int width = picture->width, height = picture->height;
    const int wide = width / 2;
    narrow_ = sws_getCachedContext(narrow_, wide, height, AV_PIX_FMT_GRAY8, (width + 3) / 4, height,
                                   AV_PIX_FMT_GRAY8, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!narrow_)
        return false;
    const int stride = static_cast<int>((wide + kLinePad + 63) / 64 * 64);
    u_.resize(static_cast<std::size_t>(stride) * height);
    v_.resize(u_.size());
    for (std::ptrdiff_t row = 0; row < height; ++row)
        split_line(top + row * step, width, picture->data[0] + row * picture->linesize[0], u_.data() + row * stride,
                   v_.data() + row * stride);
    for (int plane = 1; plane <= 2; ++plane) {
        const std::uint8_t* src[4] = {(plane == 1 ? u_ : v_).data()};
        const int src_stride[4] = {stride};
        std::uint8_t* dst[4] = {picture->data[plane]};
        const int dst_stride[4] = {picture->linesize[plane]};
        sws_scale(narrow_, src, src_stride, 0, height, dst, dst_stride);
    }
    return true;
}

} // namespace zrsoftdv
