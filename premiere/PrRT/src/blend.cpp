/*
 * Mixes one field of the upper picture into the output in place. BlendField picks the field's
 * opacity and hands the job to one of two loops: opacity alone over whole lines, or alpha scaled
 * by opacity inside the job's rectangle. Both step two lines at a time from the field's first
 * line, so calls for field 0 and field 1 write different lines.
 */
#include "blend.h"

#include "geometry.h"

#include <algorithm>
#include <cstring>

namespace {

BYTE Saturate(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

// out + floor((upper - out) x w / 4096): an arithmetic shift floors.
BYTE Toward(int out, int upper, int w) { return Saturate(out + (((upper - out) * w) >> 12)); }

void BlendByOpacity(const RtBlendJob& j, int field, int op)
{
    const std::size_t line = std::size_t(j.width) * 2;
    for (LONG y = field; y < j.height; y += 2) {
        BYTE* out = j.output + line * std::size_t(y);
        const BYTE* up = j.upper + line * std::size_t(y);
        // At full weight Toward would give the upper byte anyway, so the line is copied.
        if (op == kOpaque) {
            std::memcpy(out, up, line);
            continue;
        }
        // Output 100 under upper 99 at weight 2048 gives 100 + (-2048 >> 12) = 99; the floor pulls
        // towards the lower value.
        for (std::size_t i = 0; i < line; ++i)
            out[i] = Toward(out[i], up[i], op);
    }
}

void BlendByAlpha(const RtBlendJob& j, int field, int op)
{
    const auto weight = [&](LONG y, LONG x) {
        const int a = j.alpha[std::size_t(y) * std::size_t(j.width) + std::size_t(x)];
        // Alpha 4096 at opacity 2048 weighs 2048; at full opacity the alpha is used unscaled.
        return op < kOpaque ? std::min(a * op / kOpaque, 32767) : a;
    };
    const auto mix = [&](int out, int upper, int w) {
        if (j.variant == RtBlendVariant::kSse)
            return Toward(out, upper, w);
        // The output's share stops at 0, so an alpha above kOpaque cannot subtract the output.
        return Saturate((upper * w + out * std::max(0, kOpaque - w)) / kOpaque);
    };
    const LONG top = std::max<LONG>(j.rect.top, 0), bottom = std::min(j.rect.bottom, j.height);
    // Two pixels share one U and one V, so the left edge moves down to an even pixel.
    const LONG left = std::max<LONG>(j.rect.left, 0) & ~1, right = std::min(j.rect.right, j.width);
    for (LONG y = top + ((top & 1) != field ? 1 : 0); y < bottom; y += 2) {
        BYTE* out = j.output + std::size_t(y) * std::size_t(j.width) * 2;
        const BYTE* up = j.upper + std::size_t(y) * std::size_t(j.width) * 2;
        for (LONG x = left; x + 1 < right; x += 2) {
            const int w0 = weight(y, x), w1 = weight(y, x + 1);
            // Weights 1 and 2 average to 2 with kSse and to 1 with kMmx.
            const int pair = j.variant == RtBlendVariant::kSse ? (w0 + w1 + 1) / 2 : (w0 + w1) / 2;
            const std::size_t at = std::size_t(x) * 2;
            out[at] = mix(out[at], up[at], w0);
            out[at + 1] = mix(out[at + 1], up[at + 1], pair);
            out[at + 2] = mix(out[at + 2], up[at + 2], w1);
            out[at + 3] = mix(out[at + 3], up[at + 3], pair);
        }
    }
}

} // namespace

void BlendField(const RtBlendJob& job, int field)
{
    const int op = job.opacity[static_cast<std::size_t>(field)];
    if (op == 0)
        return;
    if (job.alpha)
        BlendByAlpha(job, field, op);
    else
        BlendByOpacity(job, field, op);
}

RtBlendVariant ProcessorBlendVariant(const RtCpuCaps& caps)
{
    return caps.sseInteger ? RtBlendVariant::kSse : RtBlendVariant::kMmx;
}
