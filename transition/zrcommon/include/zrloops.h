// Which inner loops compose and borders run: the processor's best by default,
// narrower on request so that tests and benchmarks can set the levels side by
// side.
#pragma once

#include "zrcommon.h"

namespace zrcommon {

enum LoopLevel : int {
    kPlainLoops = 0,      // the exact integer loops
    kVectorLoops = 1,     // the "MMX" loops, 16 bytes a step
    kWideVectorLoops = 2, // the same arithmetic 32 bytes a step
};

} // namespace zrcommon

// Returns the level in force (never wider than the processor runs).
extern "C" ZRCOMMON_API int zrcommonSetLoopLevel(int level);
