/*
 * Moves pictures between a spare list and an in-use list under one lock, calling the host's memory
 * only when no spare is left or a picture is let go. Each record keeps the raw address, which is
 * what dispose needs, and the services it came from.
 */
#include "picturepool.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::size_t kMaxSpares = 8;

} // namespace

void RtPicturePool::Dispose(const Picture& p)
{
    if (p.services && p.services->memory && p.services->memory->dispose)
        p.services->memory->dispose(p.raw);
}

BYTE* RtPicturePool::Take(HostServices* services, std::size_t size)
{
    std::lock_guard hold(lock_);
    Picture picture{};
    if (!spares_.empty()) {
        // A spare is handed out without comparing its size with the request, so Drain has to come
        // before a change of picture size.
        picture = spares_.back();
        spares_.pop_back();
    } else {
        if (!services || !services->memory || !services->memory->allocate)
            return nullptr;
        void* raw = services->memory->allocate(size + 16);
        if (!raw)
            return nullptr;
        // Rounds up to a multiple of 16: raw 0x1003 becomes 0x1010. At most 15 bytes are skipped,
        // which the 16 extra cover.
        const auto address = (reinterpret_cast<std::uintptr_t>(raw) + 15) & ~std::uintptr_t(15);
        picture = {raw, reinterpret_cast<BYTE*>(address), services};
    }
    inUse_.push_back(picture);
    return picture.aligned;
}

void RtPicturePool::Give(BYTE* p)
{
    if (!p)
        return;
    std::lock_guard hold(lock_);
    const auto it = std::find_if(inUse_.begin(), inUse_.end(), [&](const Picture& x) { return x.aligned == p; });
    if (it == inUse_.end())
        return;
    // Copied first, because erase invalidates the iterator.
    const Picture picture = *it;
    inUse_.erase(it);
    if (spares_.size() > kMaxSpares)
        Dispose(picture);
    else
        spares_.push_back(picture);
}

void RtPicturePool::Drain()
{
    std::lock_guard hold(lock_);
    // Pictures still in use are left alone and come back through Give.
    for (const Picture& p : spares_)
        Dispose(p);
    spares_.clear();
}
