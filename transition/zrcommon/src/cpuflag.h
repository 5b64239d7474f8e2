// Which inner loops compose and borders run, chosen from the processor once
// when the library is loaded.
#pragma once

#include <atomic>

#include "zrcommon.h"

namespace zrcommon {

enum LoopLevel : int {
    kPlainLoops = 0,      // the exact integer loops
    kVectorLoops = 1,     // the "MMX" loops, 16 bytes a step
    kWideVectorLoops = 2, // the same arithmetic 32 bytes a step
};

extern std::atomic<int> loopLevel;

inline int CurrentLoopLevel()
{
    return loopLevel.load(std::memory_order_relaxed);
}

// The widest level this processor runs.
int BestLoopLevel();

} // namespace zrcommon

// Lets tests and benchmarks run a narrower level than the processor allows;
// returns the level in force (never wider than the processor runs).
extern "C" ZRCOMMON_API int zrcommonSetLoopLevel(int level);
