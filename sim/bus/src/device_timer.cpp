/*
 * Wraps a clock's scheduling so that callbacks do not run into an owner that is gone. Each
 * callback reaches a shared guard through a weak pointer and runs under its lock; stop() takes
 * that lock, marks the guard dead and cancels what is left. A callback must therefore not call
 * stop() itself.
 */
#include "sim/device_timer.h"

#include <vector>

namespace sim {

DeviceTimer::DeviceTimer(Clock& clock) : clock_(clock), guard_(std::make_shared<Guard>()) {}

DeviceTimer::~DeviceTimer() { stop(); }

std::uint64_t DeviceTimer::at_by(SimTime when, SimTime wake_by, std::function<void()> fn)
{
    // The id is known only after scheduling; the callback finds it through
    // this shared cell so that it can forget itself when it runs.
    auto id_cell = std::make_shared<std::uint64_t>(0);
    std::weak_ptr<Guard> weak = guard_;
    // Held across schedule(), so that a callback starting at once on another thread waits until
    // its id is in the cell and the set; otherwise it would erase 0 and leave a stale id.
    std::lock_guard ids_lock(guard_->ids_mutex);
    std::uint64_t id = clock_.schedule(when, wake_by, [weak, id_cell, fn = std::move(fn)] {
        auto guard = weak.lock();
        if (!guard)
            return;
        std::lock_guard running(guard->running);
        {
            std::lock_guard ids_lock(guard->ids_mutex);
            guard->ids.erase(*id_cell);
        }
        if (guard->alive)
            fn();
    });
    *id_cell = id;
    guard_->ids.insert(id);
    return id;
}

void DeviceTimer::cancel(std::uint64_t id)
{
    {
        std::lock_guard ids_lock(guard_->ids_mutex);
        // An id no longer listed has started, was cancelled or was dropped by stop(); a running
        // callback is not waited for.
        if (guard_->ids.erase(id) == 0)
            return;
    }
    clock_.cancel(id);
}

void DeviceTimer::stop()
{
    std::vector<std::uint64_t> pending;
    {
        std::lock_guard running(guard_->running);
        guard_->alive = false;
        std::lock_guard ids_lock(guard_->ids_mutex);
        pending.assign(guard_->ids.begin(), guard_->ids.end());
        guard_->ids.clear();
    }
    for (auto id : pending)
        clock_.cancel(id);
}

} // namespace sim
