// Processor capabilities, measured once when the library is loaded.
#include <unistd.h>

#include <algorithm>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "composeloops.h"
#include "cpuflag.h"

namespace zrcommon {

std::atomic<int> loopLevel{kPlainLoops};

int BestLoopLevel()
{
    if (!IsMMX())
        return kPlainLoops;
#if defined(__x86_64__)
    if (kWideLoopsBuilt && __builtin_cpu_supports("avx2"))
        return kWideVectorLoops;
#endif
    return kVectorLoops;
}

namespace {

// Stands for the entry point's process attach: the level is set before any call.
__attribute__((constructor)) void MeasureProcessor()
{
    loopLevel.store(BestLoopLevel());
}

} // namespace
} // namespace zrcommon

extern "C" {

int IsMMX(void)
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    return (edx >> 23) & 1;
#else
    return 0;
#endif
}

int GetNumberOfCpu(void)
{
    if (!IsMMX())
        return 1;
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int zrcommonSetLoopLevel(int level)
{
    const int set = std::clamp(level, static_cast<int>(zrcommon::kPlainLoops), zrcommon::BestLoopLevel());
    zrcommon::loopLevel.store(set);
    return set;
}

} // extern "C"
