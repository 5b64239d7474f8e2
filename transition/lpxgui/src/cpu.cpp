// Processor capabilities, measured once when the library is loaded.
#include <algorithm>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "cpulevel.h"

namespace lpxgui {

std::atomic<int> cpuLevel{kCpuPlain};

int DetectCpuLevel()
{
#if defined(__x86_64__)
    // Every x86-64 processor has CPUID, the vector unit and usable SSE.
    return kCpuFull;
#elif defined(__i386__)
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !((edx >> 23) & 1))
        return kCpuPlain;
    if (!((edx >> 25) & 1))
        return kCpuVector;
    return __builtin_cpu_supports("sse") ? kCpuFull : kCpuStreaming;
#else
    return kCpuPlain;
#endif
}

namespace {

// Stands for the library's process attach: the level is set before any call.
__attribute__((constructor)) void MeasureProcessor()
{
    cpuLevel.store(DetectCpuLevel());
}

} // namespace
} // namespace lpxgui

extern "C" {

int LpxGetCpuType(void)
{
    return lpxgui::CurrentCpuLevel();
}

int lpxguiSetCpuLevel(int level)
{
    const int best = lpxgui::DetectCpuLevel();
    const int chosen = std::clamp(level, 0, best);
    lpxgui::cpuLevel.store(chosen);
    return chosen;
}

} // extern "C"
