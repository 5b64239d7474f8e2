/*
 * Converts between packed YUY2 and planar 4:1:1, using SSE2 for the bulk of each line and plain
 * loops for the rest. For encoding, convert splits each row into luma, which goes straight to the
 * frame, and two 4:2:2 chroma planes, which libswscale then halves in width. For decoding,
 * widen_411 pads each chroma line at both ends, doubles it by weighted averages and interleaves it
 * with luma. A Yuyv411 object keeps its scaler context and chroma buffers between calls, so one
 * object must not run two conversions at once.
 */
#include "yuyv411.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <emmintrin.h>

#include <cstring>

namespace zrsoftdv {

namespace {

// libswscale reads its source lines in blocks: the chroma planes get room
// past each line's end.
constexpr std::ptrdiff_t kLinePad = 64;

// One line of Y0 U Y1 V into its luma and its two 4:2:2 chroma lines.
void split_line(const std::uint8_t* in, int width, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v)
{
    // Selects the even bytes of each 16-bit pair. The odd bytes are reached by shifting right by
    // 8. Either way each value is at most 255, so the saturating packs below leave it unchanged.
    const __m128i low = _mm_set1_epi16(0x00FF);
    int x = 0;
    // Each round takes 32 pixels, or 64 bytes, and gives 32 luma, 16 U and 16 V samples.
    for (; x + 32 <= width; x += 32, in += 64) {
        __m128i p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x),
                         _mm_packus_epi16(_mm_and_si128(p[0], low), _mm_and_si128(p[1], low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x + 16),
                         _mm_packus_epi16(_mm_and_si128(p[2], low), _mm_and_si128(p[3], low)));
        // c0 and c1 hold the odd bytes, U and V by turns; a second round of masking and shifting
        // separates them.
        const __m128i c0 = _mm_packus_epi16(_mm_srli_epi16(p[0], 8), _mm_srli_epi16(p[1], 8));
        const __m128i c1 = _mm_packus_epi16(_mm_srli_epi16(p[2], 8), _mm_srli_epi16(p[3], 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2),
                         _mm_packus_epi16(_mm_and_si128(c0, low), _mm_and_si128(c1, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2),
                         _mm_packus_epi16(_mm_srli_epi16(c0, 8), _mm_srli_epi16(c1, 8)));
    }
    // The pixels left over go in pairs, so an odd width would read and write one pixel too many.
    for (; x < width; x += 2, in += 4) {
        y[x] = in[0];
        u[x / 2] = in[1];
        y[x + 1] = in[2];
        v[x / 2] = in[3];
    }
}

// Lines of 4:1:1 chroma with their end samples repeated, so that every
// sample has two neighbours.
constexpr int kMaxChroma = kWidest411 / 4;

// The two 4:2:2 samples of each of the 4:1:1 samples c[1..8] (c[0], c[9]
// their neighbours), in order; bias (0 or 2 quarters) rounds.
__m128i widen_eight(const std::uint8_t* c, __m128i bias)
{
    // Widening to 16 bits leaves room for the largest sum, 4 * 255 + 2 = 1022.
    const __m128i zero = _mm_setzero_si128();
    const auto load = [&](const std::uint8_t* at) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
    };
    const __m128i before = load(c), here = load(c + 1), after = load(c + 2);
    // Three times the sample plus the rounding bias, shared by both results. With neighbours 100
    // and 110 around 104 and bias 0, the results are (312 + 100) >> 2 = 103 and (312 + 110) >> 2 =
    // 105; bias 2 makes the second 106.
    const __m128i three = _mm_add_epi16(_mm_add_epi16(here, here), _mm_add_epi16(here, bias));
    const __m128i first = _mm_srli_epi16(_mm_add_epi16(three, before), 2);
    const __m128i second = _mm_srli_epi16(_mm_add_epi16(three, after), 2);
    return _mm_packus_epi16(_mm_unpacklo_epi16(first, second), _mm_unpackhi_epi16(first, second));
}

// One line: y of width samples, u and v of width / 4 with their ends
// repeated (see kMaxChroma), into Y0 U Y1 V.
void widen_line(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int width, int bias,
                std::uint8_t* out)
{
    const int chroma = width / 4;
    const __m128i r = _mm_set1_epi16(static_cast<short>(bias));
    int k = 0;
    // Eight chroma samples of each plane cover 32 pixels. At width 720 there are 180 samples: 22
    // rounds take 176 and the loop below takes the last 4.
    for (; k + 8 <= chroma; k += 8, y += 32, out += 64) {
        const __m128i cu = widen_eight(u + k, r), cv = widen_eight(v + k, r);
        const __m128i uv0 = _mm_unpacklo_epi8(cu, cv), uv1 = _mm_unpackhi_epi8(cu, cv);
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 16));
        auto* o = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(o, _mm_unpacklo_epi8(y0, uv0));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(y0, uv0));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi8(y1, uv1));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi8(y1, uv1));
    }
    for (; k < chroma; ++k, y += 4, out += 8) {
        // The lines start with a repeated sample, so u + k points at the left neighbour and index
        // 1 is sample k itself.
        const std::uint8_t* c[2] = {u + k, v + k};
        for (int half = 0; half < 2; ++half) {
            out[4 * half] = y[2 * half];
            out[4 * half + 2] = y[2 * half + 1];
            for (int p = 0; p < 2; ++p) {
                const std::uint8_t* s = c[p];
                // The same weights as widen_eight: the left output leans on the previous sample,
                // the right one on the next.
                const int own = 3 * s[1] + bias, neighbour = half == 0 ? s[0] : s[2];
                out[4 * half + 1 + 2 * p] = static_cast<std::uint8_t>((own + neighbour) >> 2);
            }
        }
    }
}

} // namespace

void widen_411(const std::uint8_t* const planes[3], const int strides[3], int width, int height, std::uint8_t* top,
               std::ptrdiff_t step)
{
    const int chroma = width / 4;
    // Sized for kWidest411 plus one repeated sample at each end; a wider picture would overrun it.
    // The width must also be at least 4, since the last sample is read at chroma - 1.
    std::uint8_t lines[2][kMaxChroma + 2];
    for (int row = 0; row < height; ++row) {
        for (int p = 0; p < 2; ++p) {
            const std::uint8_t* c = planes[1 + p] + static_cast<std::ptrdiff_t>(row) * strides[1 + p];
            std::memcpy(lines[p] + 1, c, static_cast<std::size_t>(chroma));
            // With the end sample as its own neighbour, the outermost output equals it: (3 * c +
            // c) >> 2 is c.
            lines[p][0] = c[0];
            lines[p][chroma + 1] = c[chroma - 1];
        }
        widen_line(planes[0] + static_cast<std::ptrdiff_t>(row) * strides[0], lines[0], lines[1], width,
                   row >= height - 2 ? 2 : 0, top + row * step);
    }
}

Yuyv411::~Yuyv411() { sws_freeContext(narrow_); }

bool Yuyv411::convert(const std::uint8_t* top, int step, AVFrame* picture)
{
    const int width = picture->width, height = picture->height;
    const int wide = width / 2;
    // Returns the same context while the sizes stay the same and otherwise frees it and makes a
    // new one, so the result must replace narrow_. Each chroma plane is scaled as a grey picture,
    // 360 samples to 180 at width 720.
    narrow_ = sws_getCachedContext(narrow_, wide, height, AV_PIX_FMT_GRAY8, (width + 3) / 4, height, AV_PIX_FMT_GRAY8,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!narrow_)
        return false;
    // Rounded up to a multiple of 64 after adding the pad: 360 samples give a stride of 448,
    // leaving 88 bytes past the line.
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
