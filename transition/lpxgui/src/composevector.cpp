// The vector loops of compose and colour compose: 16-bit fixed-point terms,
// each value scaled up and multiplied by its weight keeping the high 16 bits
// of the product, eight channels a step. Ends of lines too short for a step
// take the same arithmetic one pixel (or one group) at a time, so that every
// pixel of a line gets the same result wherever it lies.
#include "composeloops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

namespace lpxgui {

namespace {

// The high 16 bits of the signed product, as the vector multiply keeps them.
inline int MulHigh(int scaledValue, int weight)
{
    // The scale is chosen so that a full weight gives back the value: 200 * 16 = 3200, times 4096
    // and shifted by 16, is 200 again. The largest product here, 16320 * 4096, fits well within an
    // int.
    return (scaledValue * weight) >> 16;
}

inline std::uint8_t Saturate(int v)
{
    // Clamps as _mm_packus_epi16 does, so that single pixels end like those of a full step.
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

inline __m128i Load8(const void *p)
{
    // Reads exactly 8 bytes, with no alignment needed, and clears the upper half of the register.
    return _mm_loadl_epi64(static_cast<const __m128i *>(p));
}

inline __m128i Load4(const void *p)
{
    int v;
    // Copies the 4 bytes, here two weights, instead of reading through an int pointer, which would
    // break the alignment and aliasing rules.
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}

inline __m128i Load16(const void *p)
{
    return _mm_loadu_si128(static_cast<const __m128i *>(p));
}

inline void Store16(void *p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i *>(p), v);
}

// Each of four weights repeated for the four bytes of its pixel: two pixels
// in the low half of the result's source, two in the high.
inline __m128i SpreadLow(__m128i w)
{
    // Weights w0 to w3 become w0 w0 w1 w1 w2 w2 w3 w3, and the second unpack leaves four of w0 and
    // four of w1, one for each widened byte of pixels 0 and 1.
    const __m128i twice = _mm_unpacklo_epi16(w, w);
    return _mm_unpacklo_epi32(twice, twice);
}

// The counterpart for pixels 2 and 3, to go with the upper half of the widened bytes.
inline __m128i SpreadHigh(__m128i w)
{
    const __m128i twice = _mm_unpacklo_epi16(w, w);
    return _mm_unpackhi_epi32(twice, twice);
}

// Weights of the four pixels of two YUY2 pairs in channel order: p0, s01,
// p1, s01, p2, s23, p3, s23 (s the pair's sum).
inline __m128i PairWeights(__m128i p)
{
    // The shuffles with 0xB1 swap the neighbours within each pair, so adding the result to p puts
    // the pair's sum in both of its lanes. Two full weights make 8192, which still fits a signed
    // 16-bit lane.
    const __m128i sums = _mm_add_epi16(p, _mm_shufflelo_epi16(_mm_shufflehi_epi16(p, 0xB1), 0xB1));
    return _mm_unpacklo_epi16(p, sums);
}

// The same for the upper four weights of the eight loaded: p4, s45, p5, s45, p6, s67, p7, s67.
inline __m128i PairWeightsHigh(__m128i p)
{
    const __m128i sums = _mm_add_epi16(p, _mm_shufflelo_epi16(_mm_shufflehi_epi16(p, 0xB1), 0xB1));
    return _mm_unpackhi_epi16(p, sums);
}

const __m128i kZero = _mm_setzero_si128();

// Interleaving with zero turns eight bytes into 16-bit lanes of 0 to 255. The flag picks the lower
// or upper eight bytes and must agree with the half the weights were spread from.
inline __m128i Widen(__m128i bytes, bool high)
{
    return high ? _mm_unpackhi_epi8(bytes, kZero) : _mm_unpacklo_epi8(bytes, kZero);
}

// ---- ZrBmpCompose: 1/4096 terms (chroma 1/8192), truncated each.

void ComposeRgb32Vector(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *p, int width)
{
    // Each term is cut off by itself, so the sum may fall one below the plain mix: with a = b =
    // 255 and w = 2048, each side gives 4080 * 2048 >> 16 = 127, which makes 254 where the plain
    // loop gives 255.
    const __m128i full = _mm_set1_epi16(4096);
    int i = 0;
    // Four pixels take 16 bytes of each picture and 8 bytes of weights. The bound keeps these
    // loads and the store within the line.
    for (; i + 4 <= width; i += 4) {
        const __m128i w4 = Load8(p + i);
        const __m128i va = Load16(a + 4 * i), vb = Load16(b + 4 * i);
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i w = h ? SpreadHigh(w4) : SpreadLow(w4);
            // Shifting left by 4 gives at most 4080, so the signed multiply sees no negative
            // value.
            const __m128i ta = _mm_mulhi_epi16(_mm_slli_epi16(Widen(va, h), 4), _mm_sub_epi16(full, w));
            const __m128i tb = _mm_mulhi_epi16(_mm_slli_epi16(Widen(vb, h), 4), w);
            half[h] = _mm_add_epi16(ta, tb);
        }
        // Packing puts pixels 0 and 1 before 2 and 3. Both sources were loaded before this store,
        // so dst may be the very same line as either of them.
        Store16(d + 4 * i, _mm_packus_epi16(half[0], half[1]));
    }
    // Zero to three pixels are left here. All four bytes are mixed, as in the step above, the
    // fourth included.
    for (; i < width; ++i)
        for (int c = 0; c < 4; ++c)
            d[4 * i + c] = Saturate(MulHigh(a[4 * i + c] * 16, 4096 - p[i]) + MulHigh(b[4 * i + c] * 16, p[i]));
}

// Channel scales of a YUY2 group: luma x16 against 4096, chroma x8 against 8192.
const __m128i kComposeScale = _mm_setr_epi16(16, 8, 16, 8, 16, 8, 16, 8);
// The weight that counts as one in each lane. 16 * 4096 and 8 * 8192 are both 65536, so luma and
// chroma come out of the high multiply at the same size.
const __m128i kComposeFull = _mm_setr_epi16(4096, 8192, 4096, 8192, 4096, 8192, 4096, 8192);

// Mixes two pairs, that is four pixels or 8 bytes, with the weights in the order PairWeights gives
// them. Scale and full weight must match kComposeScale and kComposeFull, or the end of a line
// would differ from the rest.
void ComposeYuy2Group(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *p)
{
    for (int k = 0; k < 2; ++k) {
        const int p0 = p[2 * k], p1 = p[2 * k + 1], s = p0 + p1;
        const int weight[4] = {p0, s, p1, s};
        for (int c = 0; c < 4; ++c) {
            const int at = 4 * k + c, scale = (c & 1) ? 8 : 16, full = (c & 1) ? 8192 : 4096;
            d[at] = Saturate(MulHigh(a[at] * scale, full - weight[c]) + MulHigh(b[at] * scale, weight[c]));
        }
    }
}

// Takes eight pixels a step, then four at a time. With a width of 14, the vector loop does 8
// pixels, one group does 4, and the last 2 are not written.
void ComposeYuy2Vector(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *p, int width)
{
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m128i w8 = Load16(p + i);
        const __m128i va = Load16(a + 2 * i), vb = Load16(b + 2 * i);
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i w = h ? PairWeightsHigh(w8) : PairWeights(w8);
            // A multiply rather than a shift, because luma and chroma lanes need different factors
            // and an SSE2 shift moves all lanes by the same count.
            const __m128i sa = _mm_mullo_epi16(Widen(va, h), kComposeScale);
            const __m128i sb = _mm_mullo_epi16(Widen(vb, h), kComposeScale);
            half[h] = _mm_add_epi16(_mm_mulhi_epi16(sa, _mm_sub_epi16(kComposeFull, w)), _mm_mulhi_epi16(sb, w));
        }
        Store16(d + 2 * i, _mm_packus_epi16(half[0], half[1]));
    }
    // Groups of four pixels; one to three pixels at the end stay as they were.
    for (; i + 4 <= width; i += 4)
        ComposeYuy2Group(a + 2 * i, b + 2 * i, d + 2 * i, p + i);
}

// ---- ZrBmpComposeColor, 32-bit with an outer map: three terms at 1/1024
// (values x64 against 4096), the sum plus 2 shifted right by 2, which keeps
// the rounded plain mix within one.

inline __m128i Round4(__m128i sum)
{
    // The terms arrive at four times their size. Three cut-off terms lose at most 2 of these
    // quarters together, which the added 2 makes up for, so mixing equal values gives that value
    // back: quarters of 1018 to 1020 all become 255. The shift keeps the sign, so a sum below zero
    // is clamped to 0 when packed.
    return _mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
}

// Works like BandRgb32Plain, but on all four bytes, with the top byte of colour going into the
// fourth. For b = 200, a = 100, a colour byte of 40, in = 1024 and out = 3072, the terms are 200,
// 100 and 80, and (380 + 2) >> 2 = 95, the same as the plain loop.
void BandRgb32Vector(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *in, const WORD *out,
                     int width, DWORD colour)
{
    std::uint8_t cb[4];
    for (int c = 0; c < 4; ++c)
        cb[c] = static_cast<std::uint8_t>(colour >> (8 * c));
    // The colour is widened and scaled once, for two pixels side by side, since it is the same for
    // the whole line. The array cb above holds the unscaled bytes for the odd last pixel.
    const __m128i vc = _mm_slli_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), kZero), 6);
    const __m128i full = _mm_set1_epi16(4096);
    int i = 0;
    // Only two pixels a step, as their eight channels already fill a register once widened.
    for (; i + 2 <= width; i += 2) {
        const __m128i pin = SpreadLow(Load4(in + i)), pout = SpreadLow(Load4(out + i));
        const __m128i va = _mm_slli_epi16(Widen(Load8(a + 4 * i), false), 6);
        const __m128i vb = _mm_slli_epi16(Widen(Load8(b + 4 * i), false), 6);
        __m128i sum = _mm_mulhi_epi16(vb, pin);
        sum = _mm_add_epi16(sum, _mm_mulhi_epi16(va, _mm_sub_epi16(full, pout)));
        sum = _mm_add_epi16(sum, _mm_mulhi_epi16(vc, _mm_sub_epi16(pout, pin)));
        sum = Round4(sum);
        // Only the lower 8 bytes are stored, so the repeated upper half of the packed result never
        // reaches dst.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 4 * i), _mm_packus_epi16(sum, sum));
    }
    for (; i < width; ++i) {
        const int pin = in[i], pout = out[i];
        for (int c = 0; c < 4; ++c) {
            const int at = 4 * i + c;
            const int sum = MulHigh(b[at] * 64, pin) + MulHigh(a[at] * 64, 4096 - pout) + MulHigh(cb[c] * 64, pout - pin);
            d[at] = Saturate((sum + 2) >> 2);
        }
    }
}

// ---- YUY2 colour loops: luma x64 against 4096, chroma x32 against the pair's
// 8192; the sum plus 2, shifted right by 2.
const __m128i kColorScale = _mm_setr_epi16(64, 32, 64, 32, 64, 32, 64, 32);
// 64 * 4096 and 32 * 8192 are both four times 65536, so a full weight gives four times the value,
// as Round4 expects.
const __m128i kColorFull = _mm_setr_epi16(4096, 8192, 4096, 8192, 4096, 8192, 4096, 8192);

// Returns the colour already scaled and in lane order for two pairs. The loops therefore must not
// multiply it by kColorScale again. The largest lane, 255 * 64 = 16320, fits a short.
inline __m128i Yuy2Colour(DWORD colour)
{
    const short y = static_cast<short>(((colour >> 16) & 0xFF) * 64);
    const short u = static_cast<short>(((colour >> 8) & 0xFF) * 32);
    const short v = static_cast<short>((colour & 0xFF) * 32);
    return _mm_setr_epi16(y, u, y, v, y, u, y, v);
}

// Channels 0 and 2 are the two lumas of a pair and both get Y; channel 1 gets U and channel 3 gets
// V. The value is unscaled, unlike that of Yuy2Colour.
inline int ColourChannel(DWORD colour, int c)
{
    return c == 1 ? (colour >> 8) & 0xFF : c == 3 ? colour & 0xFF : (colour >> 16) & 0xFF;
}

// Each channel's three weights add up to its full weight. With inner powers 1024 and 0 and outer
// powers 4096 and 2048, the chroma sums are 1024 and 6144: b gets 1024, a gets 2048 and the colour
// 5120, together 8192.
void BandYuy2Group(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *in, const WORD *out,
                   DWORD colour)
{
    for (int k = 0; k < 2; ++k) {
        const int si = in[2 * k] + in[2 * k + 1], so = out[2 * k] + out[2 * k + 1];
        const int wi[4] = {in[2 * k], si, in[2 * k + 1], si};
        const int wo[4] = {out[2 * k], so, out[2 * k + 1], so};
        for (int c = 0; c < 4; ++c) {
            const int at = 4 * k + c, scale = (c & 1) ? 32 : 64, full = (c & 1) ? 8192 : 4096;
            const int sum = MulHigh(b[at] * scale, wi[c]) + MulHigh(a[at] * scale, full - wo[c]) +
                            MulHigh(ColourChannel(colour, c) * scale, wo[c] - wi[c]);
            d[at] = Saturate((sum + 2) >> 2);
        }
    }
}

// The template flag only adds prefetch hints; the arithmetic and so the pixels are the same for
// both forms.
template <bool kPrefetch>
void BandYuy2Vector(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *in, const WORD *out,
                    int width, DWORD colour)
{
    const __m128i vc = Yuy2Colour(colour);
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        // Pictures and maps both use two bytes a pixel here, so 64 bytes and 32 weights are the
        // same distance, 32 pixels or four steps ahead. Near the end of a line the hints point
        // beyond it, which does not fault, as a prefetch is no real access.
        if constexpr (kPrefetch) {
            _mm_prefetch(reinterpret_cast<const char *>(a + 2 * i + 64), _MM_HINT_NTA);
            _mm_prefetch(reinterpret_cast<const char *>(b + 2 * i + 64), _MM_HINT_NTA);
            _mm_prefetch(reinterpret_cast<const char *>(in + i + 32), _MM_HINT_NTA);
            _mm_prefetch(reinterpret_cast<const char *>(out + i + 32), _MM_HINT_NTA);
            _mm_prefetch(reinterpret_cast<const char *>(d + 2 * i + 64), _MM_HINT_NTA);
        }
        const __m128i i8 = Load16(in + i), o8 = Load16(out + i);
        const __m128i va = Load16(a + 2 * i), vb = Load16(b + 2 * i);
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i wi = h ? PairWeightsHigh(i8) : PairWeights(i8);
            const __m128i wo = h ? PairWeightsHigh(o8) : PairWeights(o8);
            __m128i sum = _mm_mulhi_epi16(_mm_mullo_epi16(Widen(vb, h), kColorScale), wi);
            sum = _mm_add_epi16(sum, _mm_mulhi_epi16(_mm_mullo_epi16(Widen(va, h), kColorScale),
                                                     _mm_sub_epi16(kColorFull, wo)));
            // Outer minus inner is the colour's share. It is taken lane by lane, so chroma uses
            // the difference of the pair sums.
            sum = _mm_add_epi16(sum, _mm_mulhi_epi16(vc, _mm_sub_epi16(wo, wi)));
            half[h] = Round4(sum);
        }
        Store16(d + 2 * i, _mm_packus_epi16(half[0], half[1]));
    }
    // Takes at most one group of four; the pixels after it are not written.
    for (; i + 4 <= width; i += 4)
        BandYuy2Group(a + 2 * i, b + 2 * i, d + 2 * i, in + i, out + i, colour);
}

// The colour gets full - w, the share the map leaves. For luma with b = 200, Y = 40 and power
// 1024, the terms are 200 and 120, and (320 + 2) >> 2 = 80, as in FillYuy2Plain.
void FillYuy2Group(const std::uint8_t *b, std::uint8_t *d, const WORD *p, DWORD colour)
{
    for (int k = 0; k < 2; ++k) {
        const int s = p[2 * k] + p[2 * k + 1];
        const int w[4] = {p[2 * k], s, p[2 * k + 1], s};
        for (int c = 0; c < 4; ++c) {
            const int at = 4 * k + c, scale = (c & 1) ? 32 : 64, full = (c & 1) ? 8192 : 4096;
            const int sum = MulHigh(b[at] * scale, w[c]) + MulHigh(ColourChannel(colour, c) * scale, full - w[c]);
            d[at] = Saturate((sum + 2) >> 2);
        }
    }
}

// The two-term form of BandYuy2Vector: the same steps, scales and line end, but no first picture
// and no second map.
void FillYuy2Vector(const std::uint8_t *b, std::uint8_t *d, const WORD *p, int width, DWORD colour)
{
    const __m128i vc = Yuy2Colour(colour);
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m128i p8 = Load16(p + i);
        const __m128i vb = Load16(b + 2 * i);
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i w = h ? PairWeightsHigh(p8) : PairWeights(p8);
            const __m128i sum = _mm_add_epi16(_mm_mulhi_epi16(_mm_mullo_epi16(Widen(vb, h), kColorScale), w),
                                              _mm_mulhi_epi16(vc, _mm_sub_epi16(kColorFull, w)));
            half[h] = Round4(sum);
        }
        Store16(d + 2 * i, _mm_packus_epi16(half[0], half[1]));
    }
    for (; i + 4 <= width; i += 4)
        FillYuy2Group(b + 2 * i, d + 2 * i, p + i, colour);
}

} // namespace

const bool kVectorLoopsBuilt = true;
const ComposeLoopSet kVectorCompose = {ComposeRgb32Vector, ComposeYuy2Vector};
// The 32-bit fill entry is the plain loop, copied from kPlainColor, which is already set when this
// initialiser runs.
const ColorLoopSet kVectorColor = {BandRgb32Vector, BandYuy2Vector<false>, kPlainColor.fillRgb32, FillYuy2Vector};
// Differs from kVectorColor only in the YUY2 band loop.
const ColorLoopSet kVectorColorPrefetch = {BandRgb32Vector, BandYuy2Vector<true>, kPlainColor.fillRgb32,
                                           FillYuy2Vector};

} // namespace lpxgui

#else

namespace lpxgui {

// With this false, compose.cpp takes the plain sets directly. The sets below still have to exist,
// because it names them, and they hold the plain loops.
const bool kVectorLoopsBuilt = false;
const ComposeLoopSet kVectorCompose = kPlainCompose;
const ColorLoopSet kVectorColor = kPlainColor;
const ColorLoopSet kVectorColorPrefetch = kPlainColor;

} // namespace lpxgui

#endif
