// The processor level that chooses LpxGui's inner loops, measured once when
// the library is loaded.
#pragma once

#include <atomic>

#include "lpxgui.h"

namespace lpxgui {

enum CpuLevel : int {
    kCpuPlain = 0,     // no vector unit: plain loops everywhere
    kCpuVector = 1,    // vector compose and colour-compose loops
    kCpuStreaming = 2, // also streaming stores in field clears, prefetching "YUY2" colour compose
    kCpuFull = 3,      // as 2
};

extern std::atomic<int> cpuLevel;

inline int CurrentCpuLevel()
{
    return cpuLevel.load(std::memory_order_relaxed);
}

// The highest level this processor runs.
int DetectCpuLevel();

} // namespace lpxgui

// Lets tests and benchmarks run a lower level than the processor allows;
// returns the level in force (never above what the processor runs).
extern "C" LPXGUI_API int lpxguiSetCpuLevel(int level);
