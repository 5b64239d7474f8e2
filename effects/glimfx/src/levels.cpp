// Soft bands and the weight loops that apply them. A band's level rises (or
// falls) by h = 65535 / width per pixel or line, starting half a step in, so
// that within the band it stays strictly between 0 and 65535.
#include "glimfx.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glimfx {
namespace {

std::int32_t Size(const std::vector<std::int32_t>& levels)
{
    return static_cast<std::int32_t>(levels.size());
}

// Hidden before a rising band, full before a falling one; the reverse after.
void FillOutside(std::vector<std::int32_t>& levels, std::int64_t start, std::int64_t end, bool rising)
{
    const std::int64_t n = Size(levels);
    for (std::int64_t t = 0; t < std::min(start, n); ++t)
        levels[t] = rising ? kHidden : kFull;
    for (std::int64_t t = std::max<std::int64_t>(end, 0); t < n; ++t)
        levels[t] = rising ? kFull : kHidden;
}

} // namespace

void FillBand(std::vector<std::int32_t>& levels, const Band& band)
{
    const std::int64_t h = 65535 / band.width;
    const std::int64_t end = band.start + band.width;
    FillOutside(levels, band.start, end, band.rising);
    for (std::int64_t t = std::max<std::int64_t>(band.start, 0); t < std::min<std::int64_t>(end, Size(levels)); ++t) {
        const std::int64_t step = (h >> 1) + h * (t - band.start);
        levels[t] = static_cast<std::int32_t>(band.rising ? step : 65535 - step);
    }
}

void FillBandField(std::vector<std::int32_t>& levels, const Band& band, std::int32_t field,
                   std::int32_t firstLineField, std::int64_t from)
{
    const std::int64_t h = 65535 / band.width;
    const std::int64_t end = band.start + band.width;
    auto ofField = [&](std::int64_t t) { return ((t & 1) == 0 ? firstLineField : 3 - firstLineField) == field; };
    const std::int64_t n = Size(levels);
    for (std::int64_t t = 0; t < n; ++t) {
        if (ofField(t))
            levels[t] = (t < band.start) == band.rising ? kHidden : kFull;
    }
    // The first line of the field at or after the band's start (or from)
    // takes the start level, the field's further lines 2h more or less each.
    std::int64_t first = std::max<std::int64_t>(from, 0);
    if (!ofField(first))
        ++first;
    const std::int64_t before = std::max<std::int64_t>(0, -from);
    for (std::int64_t t = first, i = 0; t < std::min(end, n); t += 2, ++i) {
        const std::int64_t step = (h >> 1) + h * before + 2 * h * i;
        levels[t] = step >= 65535 ? (band.rising ? kFull : kHidden)
                                  : static_cast<std::int32_t>(band.rising ? step : 65535 - step);
    }
}

void FillBandSubLine(std::vector<std::int32_t>& levels, std::int64_t start16, std::int32_t width, bool rising)
{
    constexpr std::int64_t kTop = std::int64_t{1} << 32;
    const std::int64_t inv = kTop / width;
    const std::int64_t f = start16 & 0xFFFF;
    std::int64_t first = start16 >> 16;
    std::int64_t lambda = rising ? inv - ((f * inv) >> 16) : kTop - inv + ((f * inv) >> 16);
    if (start16 < 0) {
        first = 0;
        const std::int64_t ahead = (-start16 * inv) >> 16;
        lambda += rising ? ahead : -ahead;
    }
    const std::int64_t n = Size(levels);
    for (std::int64_t t = 0; t < std::min(first, n); ++t)
        levels[t] = rising ? kHidden : kFull;
    std::int64_t t = std::max<std::int64_t>(first, 0);
    for (; t < n && (rising ? lambda < kTop : lambda > 0); ++t, lambda += rising ? inv : -inv)
        levels[t] = static_cast<std::int32_t>(lambda >> 16);
    for (; t < n; ++t)
        levels[t] = rising ? kFull : kHidden;
}

void Intersect(std::vector<std::int32_t>& levels, const std::vector<std::int32_t>& other)
{
    for (std::size_t t = 0; t < levels.size(); ++t)
        levels[t] = std::min(levels[t], other[t]);
}

void WriteLine(WORD* dst, const WORD* src, std::int32_t count, std::int32_t level, bool vector)
{
    if (level == kHidden) {
        std::memset(dst, 0, static_cast<std::size_t>(count) * 2);
        return;
    }
    if (level >= kFull) {
        std::memcpy(dst, src, static_cast<std::size_t>(count) * 2);
        return;
    }
    const auto L = static_cast<std::uint32_t>(level);
    std::int32_t i = 0;
#if defined(__SSE2__)
    if (vector) {
        // A signed multiply-high: a level of 32768 and above is taken as
        // (L - 32768) with half the weight added, which for an odd weight can
        // come out one lower than the plain product.
        const bool high = L >= 32768;
        const __m128i factor = _mm_set1_epi16(static_cast<short>(high ? L - 32768 : L));
        for (; i + 8 <= count; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            __m128i r = _mm_mulhi_epi16(a, factor);
            if (high)
                r = _mm_add_epi16(r, _mm_srli_epi16(a, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
        }
        for (; i < count; ++i) {
            const std::int32_t a = src[i];
            dst[i] = static_cast<WORD>(high ? ((a * static_cast<std::int32_t>(L - 32768)) >> 16) + (a >> 1)
                                            : (a * static_cast<std::int32_t>(L)) >> 16);
        }
        return;
    }
#endif
    for (; i < count; ++i)
        dst[i] = static_cast<WORD>((std::uint32_t{src[i]} * L) >> 16);
}

void WriteLineLevels(WORD* dst, const WORD* src, const std::vector<std::int32_t>& levels)
{
    for (std::size_t t = 0; t < levels.size(); ++t) {
        const std::int32_t level = levels[t];
        dst[t] = level == kHidden ? 0
                 : level >= kFull ? src[t]
                                  : static_cast<WORD>((std::uint32_t{src[t]} * static_cast<std::uint32_t>(level)) >> 16);
    }
}

} // namespace glimfx
