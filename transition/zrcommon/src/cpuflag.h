// The inner-loop level in force, chosen from the processor once when the
// library is loaded.
#pragma once

#include <atomic>

#include "zrloops.h"

namespace zrcommon {

extern std::atomic<int> loopLevel;

inline int CurrentLoopLevel() { return loopLevel.load(std::memory_order_relaxed); }

// The widest level this processor runs.
int BestLoopLevel();

} // namespace zrcommon
