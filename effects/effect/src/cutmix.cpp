// Cut and Dissolve: the title unmoved, at full opacity or fading with the
// field step (4.12 fixed point, truncating).
#include "effectlib.h"

namespace effectlib {

void DrawCutMix(int index, const EffectContext& c, const Title& t, const fxkit::Phase& p, std::int32_t field)
{
    std::int32_t opacity = 4096;
    if (index == 1) {
        const std::int64_t shown = std::int64_t{fxkit::FieldStep(p, field)} * 4096 / (2 * std::int64_t{p.N});
        opacity = static_cast<std::int32_t>(p.in ? shown : 4096 - shown);
    }
    DrawPlain(c, t, opacity, field);
}

} // namespace effectlib
