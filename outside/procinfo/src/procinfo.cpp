/*
 * Queries the processor at each call unless the environment override is set, and refills one
 * record per thread, so pointers from earlier calls on that thread see the new values.
 */
#include "procinfo.h"

#include <cstdlib>
#include <cstring>

namespace {

bool PlainForced()
{
    const char* plain = std::getenv("KOVA_PROCINFO_PLAIN");
    // Unset, empty or "0" leaves detection on.
    return plain && std::strcmp(plain, "1") == 0;
}

bool Supports(bool (*test)())
{
    return !PlainForced() && test();
}

thread_local ProcInfoCaps g_caps;

} // namespace

const ProcInfoCaps* procinfo_GetCaps2()
{
    g_caps.size = sizeof g_caps;
#if defined(__x86_64__) || defined(__i386__)
    g_caps.mmx = Supports([] { return __builtin_cpu_supports("mmx") != 0; }) ? 1 : 0;
    g_caps.sseInteger = Supports([] { return __builtin_cpu_supports("sse") != 0; }) ? 1 : 0;
#else
    g_caps.mmx = 0;
    g_caps.sseInteger = 0;
#endif
    return &g_caps;
}
