#include "platform/sharedlock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A dead owner never wakes the waiters, so they look at the owner again at
// least this often.
constexpr std::uint32_t kOwnerCheckMs = 50;
// Without futex_waitv, how often a wait on a word looks at its flag.
constexpr std::uint32_t kFlagPollMs = 2;

std::atomic_ref<std::uint32_t> shared_word(std::uint32_t* word) { return std::atomic_ref<std::uint32_t>(*word); }

// One wait on the futex, without FUTEX_PRIVATE_FLAG so that it pairs with
// wakes from other processes mapping the same memory.
void futex_wait(std::uint32_t* word, std::uint32_t expected, std::uint32_t timeout_ms)
{
    struct timespec ts {};
    ts.tv_sec = timeout_ms / 1000;
    ts.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
    syscall(SYS_futex, word, FUTEX_WAIT, expected, &ts, nullptr, 0);
}

// One wait on both words at once (futex_waitv), shared like futex_wait: it
// ends on a wake of either, or at once when either no longer holds the
// value named.
void futex_wait_either(std::uint32_t* word, std::uint32_t expected, std::uint32_t* flag, std::uint32_t timeout_ms)
{
    struct futex_waitv waiters[2] {};
    waiters[0].uaddr = reinterpret_cast<std::uintptr_t>(word);
    waiters[0].val = expected;
    waiters[0].flags = FUTEX_32;
    waiters[1].uaddr = reinterpret_cast<std::uintptr_t>(flag);
    waiters[1].val = 0;
    waiters[1].flags = FUTEX_32;
    struct timespec until {};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += timeout_ms / 1000;
    until.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        ++until.tv_sec;
        until.tv_nsec -= 1000000000L;
    }
    if (syscall(SYS_futex_waitv, waiters, 2, 0, &until, CLOCK_MONOTONIC) >= 0 || errno == ETIMEDOUT ||
        errno == EAGAIN || errno == EINTR)
        return;
    // A kernel before 5.16 has no futex_waitv (ENOSYS), and a filter may
    // refuse it: wait on the word alone, in steps short enough that the flag
    // is still seen within a few ms, rather than return at once and spin.
    futex_wait(word, expected, std::min<std::uint32_t>(timeout_ms, kFlagPollMs));
}

std::uint32_t remaining_ms(Clock::time_point deadline)
{
    auto now = Clock::now();
    if (now >= deadline)
        return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    return ms == 0 ? 1 : static_cast<std::uint32_t>(ms);
}

// Until done() holds (true) or timeout_ms pass (false); sleep(left) waits for
// a wake, which may be spurious, for at most left ms.
template <class Done, class Sleep>
bool wait_until(Done done, Sleep sleep, std::uint32_t timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (done())
            return true;
        std::uint32_t left = remaining_ms(deadline);
        if (left == 0)
            return false;
        sleep(left);
    }
}

struct ProcStat {
    char state = 0;
    std::uint64_t start_time = 0;
};

bool read_proc_stat(std::uint32_t pid, ProcStat* out)
{
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX))
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        return false;
    buf[n] = '\0';
    // The command name in parentheses may hold anything, ')' included: the
    // fields that follow start after the last ')'.
    char* p = std::strrchr(buf, ')');
    if (!p)
        return false;
    ++p;
    // Fields after the name: state is the first, the start time the 20th.
    for (int field = 0; field < 20; ++field) {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            return false;
        if (field == 0)
            out->state = *p;
        if (field == 19)
            out->start_time = std::strtoull(p, nullptr, 10);
        while (*p != ' ' && *p != '\0')
            ++p;
    }
    return true;
}

} // namespace

std::uint64_t ProcessStartTime(std::uint32_t pid)
{
    ProcStat st;
    return read_proc_stat(pid, &st) ? st.start_time : 0;
}

bool ProcessIsAlive(std::uint32_t pid, std::uint64_t start_time)
{
    ProcStat st;
    if (!read_proc_stat(pid, &st))
        return false;
    // A zombie has ended; only its parent has not reaped it yet.
    if (st.state == 'Z' || st.state == 'X' || st.state == 'x')
        return false;
    return start_time == 0 || st.start_time == start_time;
}

SharedLockResult SharedLockAcquire(std::uint32_t* word, std::uint32_t timeout_ms)
{
    auto lock = shared_word(word);
    const auto self = static_cast<std::uint32_t>(getpid());
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::uint32_t owner = 0;
        if (lock.compare_exchange_strong(owner, self, std::memory_order_acquire))
            return SharedLockResult::Acquired;
        if (owner != self && !ProcessIsAlive(owner)) {
            if (lock.compare_exchange_strong(owner, self, std::memory_order_acquire))
                return SharedLockResult::OwnerDied;
            continue;
        }
        std::uint32_t left = remaining_ms(deadline);
        if (left == 0)
            return SharedLockResult::TimedOut;
        futex_wait(word, owner, left < kOwnerCheckMs ? left : kOwnerCheckMs);
    }
}

void SharedLockRelease(std::uint32_t* word)
{
    shared_word(word).store(0, std::memory_order_release);
    SharedWordWake(word);
}

bool SharedWordWait(std::uint32_t* word, std::uint32_t expected, std::uint32_t timeout_ms)
{
    return wait_until([word, expected] { return shared_word(word).load(std::memory_order_acquire) != expected; },
                      [word, expected](std::uint32_t left) { futex_wait(word, expected, left); }, timeout_ms);
}

bool SharedWordWaitOrFlag(std::uint32_t* word, std::uint32_t expected, std::uint32_t* flag, std::uint32_t timeout_ms)
{
    return wait_until(
        [word, expected, flag] {
            return shared_word(flag).load(std::memory_order_acquire) != 0 ||
                   shared_word(word).load(std::memory_order_acquire) != expected;
        },
        [word, expected, flag](std::uint32_t left) { futex_wait_either(word, expected, flag, left); }, timeout_ms);
}

void SharedWordWake(std::uint32_t* word)
{
    syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}
