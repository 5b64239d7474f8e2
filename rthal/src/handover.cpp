#include "handover.h"

#include "platform/sharedlock.h"
#include "platform/timer.h"

#include <atomic>
#include <unistd.h>

namespace {

constexpr DWORD kUserCount = 0;
constexpr DWORD kOwner = 4;
constexpr DWORD kStartLock = 5108;

std::atomic_ref<DWORD> Word(BYTE* common, DWORD offset)
{
    return std::atomic_ref<DWORD>(*reinterpret_cast<DWORD*>(common + offset));
}

DWORD Self() { return static_cast<DWORD>(getpid()); }

// A word names a live owner: any non-zero value of a live process.
bool Held(DWORD value) { return value != 0 && ProcessIsAlive(value); }

bool ClaimWord(BYTE* common, DWORD offset)
{
    DWORD seen = Word(common, offset).load();
    while (seen != Self()) {
        if (Held(seen))
            return false;
        if (Word(common, offset).compare_exchange_weak(seen, Self()))
            return true;
    }
    return true;
}

void ReleaseWord(BYTE* common, DWORD offset)
{
    DWORD mine = Self();
    Word(common, offset).compare_exchange_strong(mine, 0);
}

} // namespace

namespace handover {

void CountUser(BYTE* common) { Word(common, kUserCount).fetch_add(1); }

void UncountUser(BYTE* common)
{
    DWORD count = Word(common, kUserCount).load();
    while (count != 0 && !Word(common, kUserCount).compare_exchange_weak(count, count - 1)) {
    }
    if (count == 1)
        ReleaseWord(common, kOwner);
}

bool Claim(BYTE* common) { return ClaimWord(common, kOwner); }

bool ClaimWithin(BYTE* common, int polls)
{
    for (int i = 0;; ++i) {
        if (Claim(common))
            return true;
        if (i >= polls)
            return false;
        Sleep(100);
    }
}

void Release(BYTE* common) { ReleaseWord(common, kOwner); }

bool TakenByOther(BYTE* common)
{
    const DWORD owner = Word(common, kOwner).load();
    return owner != Self() && Held(owner);
}

bool StartLocked(BYTE* common)
{
    const DWORD owner = Word(common, kStartLock).load();
    return owner != Self() && Held(owner);
}

void LockStart(BYTE* common) { ClaimWord(common, kStartLock); }

void UnlockStart(BYTE* common) { ReleaseWord(common, kStartLock); }

} // namespace handover
