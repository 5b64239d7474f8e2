/*
 * Keeps an ownership flag in a shared word by storing the owner's process id there atomically. A
 * non-zero value counts only while ProcessIsAlive accepts it, so a claim swaps a dead owner's id
 * for its own in one step, without freeing the word first.
 */
#include "platform/ownerword.h"

#include "platform/sharedlock.h"

#include <atomic>
#include <unistd.h>

namespace {

std::uint32_t self_pid() { return static_cast<std::uint32_t>(getpid()); }

bool owner_holds(std::uint32_t value) { return value != 0 && ProcessIsAlive(value); }

} // namespace

bool OwnerWordIsSet(const std::uint32_t* word)
{
    return owner_holds(std::atomic_ref<std::uint32_t>(*const_cast<std::uint32_t*>(word)).load());
}

bool OwnerWordClaim(std::uint32_t* word)
{
    std::atomic_ref<std::uint32_t> shared(*word);
    const std::uint32_t self = self_pid();
    std::uint32_t seen = shared.load();
    for (;;) {
        if (seen == self)
            return true;
        if (owner_holds(seen))
            return false;
        // A failed exchange reloads `seen`: another process came first or the word changed.
        if (shared.compare_exchange_weak(seen, self))
            return true;
    }
}

void OwnerWordRelease(std::uint32_t* word)
{
    std::uint32_t expected = self_pid();
    // Exchanges only our own id for 0; otherwise the word stays and nobody is woken.
    if (std::atomic_ref<std::uint32_t>(*word).compare_exchange_strong(expected, 0))
        SharedWordWake(word);
}
