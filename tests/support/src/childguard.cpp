#include "childguard.h"

#include <array>
#include <atomic>
#include <csignal>
#include <mutex>

// The sanitizers' runtime calls this back before it ends the process on a
// report; absent in a build without them.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace kova::test {
namespace {

// Read from a signal handler: lock-free slots, 0 when free.
std::array<std::atomic<pid_t>, 64> g_groups {};

constexpr std::array kFatalSignals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
std::array<struct sigaction, kFatalSignals.size()> g_previous {};

void EndGroups()
{
    for (std::atomic<pid_t>& slot : g_groups) {
        const pid_t group = slot.exchange(0);
        if (group > 0)
            ::kill(-group, SIGKILL);
    }
}

void OnFatalSignal(int signal, siginfo_t* info, void*)
{
    EndGroups();
    for (size_t i = 0; i < kFatalSignals.size(); ++i)
        if (kFatalSignals[i] == signal)
            sigaction(signal, &g_previous[i], nullptr);
    // A fault comes again when the handler returns, now to the former
    // handler; a signal that was sent must be sent again.
    if (info->si_code <= 0 || signal == SIGABRT)
        raise(signal);
}

void InstallOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnFatalSignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < kFatalSignals.size(); ++i)
            sigaction(kFatalSignals[i], &action, &g_previous[i]);
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(EndGroups);
    });
}

} // namespace

void GuardGroup(pid_t group)
{
    InstallOnce();
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, group))
            return;
    }
}

void ReleaseGroup(pid_t group)
{
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t expected = group;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

} // namespace kova::test
