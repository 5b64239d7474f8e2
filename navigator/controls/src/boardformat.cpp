/*
 * Reads two board adjustments by their low 16 bits; drop frame can be true only off PAL.
 */
#include "navicontrols/boardformat.h"

#include "kovacore/kovaapi.h"
#include "media/devicelink.h"

#include <cstdint>

namespace navi {

bool BoardPal() { return static_cast<std::int16_t>(KdvGetAdjustment(kAdjustVideoStandard)) == 1; }

bool BoardDropFrame() { return !BoardPal() && static_cast<std::int16_t>(KdvGetAdjustment(kAdjustDropFrame)) == 1; }

} // namespace navi
