// The CPU clock probe: the processor's time-stamp counter counted against
// the millisecond clock for about a second. The editor chooses its preview
// frame skipping from the result.
#include "media/copythread.h"

#include "platform/timer.h"

#include <cerrno>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

// The highest priority an ordinary thread may take (the lowest nice value
// allowed), for the length of the measurement; a refusal leaves it as it was.
class TimeCriticalPriority {
public:
    TimeCriticalPriority() : tid_(static_cast<id_t>(gettid()))
    {
        errno = 0;
        old_ = getpriority(PRIO_PROCESS, tid_);
        raised_ = errno == 0 && setpriority(PRIO_PROCESS, tid_, -20) == 0;
    }
    ~TimeCriticalPriority()
    {
        if (raised_)
            setpriority(PRIO_PROCESS, tid_, old_);
    }
    TimeCriticalPriority(const TimeCriticalPriority&) = delete;
    TimeCriticalPriority& operator=(const TimeCriticalPriority&) = delete;

private:
    id_t tid_;
    int old_ = 0;
    bool raised_ = false;
};

} // namespace

ULONGLONG CCopyThread::ReadTimeStampCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    // A process may have the instruction made to fault.
    int mode = 0;
    if (prctl(PR_GET_TSC, &mode, 0, 0, 0) == 0 && mode == PR_TSC_SIGSEGV)
        return 0;
    return __rdtsc();
#else
    return 0;
#endif
}

DWORD CCopyThread::MeasureCpuMhz()
{
    TimeCriticalPriority priority;
    // From a change of the millisecond clock, so the second starts on a tick.
    const DWORD before = timeGetTime();
    DWORD start;
    while ((start = timeGetTime()) == before) {
    }
    const ULONGLONG first = ReadTimeStampCounter();
    while (timeGetTime() - start < 1002) {
    }
    const ULONGLONG second = ReadTimeStampCounter();
    return static_cast<DWORD>((second - first) / 1000000);
}
