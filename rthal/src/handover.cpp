/*
 * Coordinates programs sharing a board through words in a common memory block: a user count, an
 * owner word and a start lock. Claims and releases go through the OwnerWord calls, and the two
 * queries ignore a word holding this process's own id.
 */
#include "rthal/handover.h"

#include "platform/ownerword.h"
#include "platform/timer.h"

#include <atomic>
#include <unistd.h>

namespace {

constexpr DWORD kUserCount = 0;
constexpr DWORD kOwner = 4;
constexpr DWORD kStartLock = 5108;

DWORD* Word(BYTE* common, DWORD offset) { return reinterpret_cast<DWORD*>(common + offset); }

// Set by a live program other than this one.
bool SetByOther(BYTE* common, DWORD offset)
{
    DWORD* word = Word(common, offset);
    return std::atomic_ref<DWORD>(*word).load() != static_cast<DWORD>(getpid()) && OwnerWordIsSet(word);
}

} // namespace

namespace handover {

void CountUser(BYTE* common) { std::atomic_ref<DWORD>(*Word(common, kUserCount)).fetch_add(1); }

void UncountUser(BYTE* common)
{
    // The loop stops at 0 rather than wrapping. Afterwards count holds the value before the
    // decrement, so 1 means the last user has left.
    std::atomic_ref<DWORD> users(*Word(common, kUserCount));
    DWORD count = users.load();
    while (count != 0 && !users.compare_exchange_weak(count, count - 1)) {
    }
    if (count == 1)
        OwnerWordRelease(Word(common, kOwner));
}

bool Claim(BYTE* common) { return OwnerWordClaim(Word(common, kOwner)); }

bool ClaimWithin(BYTE* common, int polls)
{
    // polls counts the waits, not the tries: 5 gives six tries over about 500 ms, 0 a single one.
    for (int i = 0;; ++i) {
        if (Claim(common))
            return true;
        if (i >= polls)
            return false;
        Sleep(100);
    }
}

void Release(BYTE* common) { OwnerWordRelease(Word(common, kOwner)); }

bool TakenByOther(BYTE* common) { return SetByOther(common, kOwner); }

bool StartLocked(BYTE* common) { return SetByOther(common, kStartLock); }

void LockStart(BYTE* common) { OwnerWordClaim(Word(common, kStartLock)); }

void UnlockStart(BYTE* common) { OwnerWordRelease(Word(common, kStartLock)); }

} // namespace handover
