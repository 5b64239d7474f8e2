// zrcommon's luma weights for turning a border colour into YUY2.
#pragma once

#include <algorithm>

#include "zrcolor.h"

namespace zrcommon {

inline int ColorToY(int r, int g, int b)
{
    return std::clamp((19442 * r + 38169 * g + 7413 * b + 32768) >> 16, 16, 235);
}

} // namespace zrcommon
