// Synchronisation on 32-bit words of shared memory between processes.
#pragma once

#include <cstdint>

// A lock held in one 32-bit shared word: 0 when free, otherwise the process id
// of its owner. A waiter takes it over as soon as it sees the owner has died,
// so a crashed process never keeps it. Threads of one process exclude each
// other too; the lock is not recursive.
enum class SharedLockResult {
    Acquired,
    OwnerDied, // acquired from an owner that died holding it: the guarded data may be half-written
    TimedOut,
};

SharedLockResult SharedLockAcquire(std::uint32_t* word, std::uint32_t timeout_ms);
// Frees the lock whoever holds it, and wakes its waiters.
void SharedLockRelease(std::uint32_t* word);

// Waits until *word differs from `expected`: true when it does, false when
// timeout_ms passed first. Woken by SharedWordWake from any process that maps
// the same memory (a futex without the private flag).
bool SharedWordWait(std::uint32_t* word, std::uint32_t expected, std::uint32_t timeout_ms);
// The same, ended also once *flag is not 0: a flag that another thread sets
// and wakes with SharedWordWake ends the wait at once, whenever it is set.
bool SharedWordWaitOrFlag(std::uint32_t* word, std::uint32_t expected, std::uint32_t* flag, std::uint32_t timeout_ms);
// Wakes every waiter on the word; call after changing it.
void SharedWordWake(std::uint32_t* word);

// The kernel's start time of a process (clock ticks since boot), 0 when the
// process does not exist. Together with the id it names one process for good,
// whereas ids are reused.
std::uint64_t ProcessStartTime(std::uint32_t pid);
// False for a process that does not exist, has ended (also when not yet
// reaped), or, when start_time is not 0, started at another time.
bool ProcessIsAlive(std::uint32_t pid, std::uint64_t start_time = 0);
