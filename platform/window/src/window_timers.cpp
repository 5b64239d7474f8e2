/*
 * Keeps the timers in a map keyed by window and id, guarded by one mutex, and starts a detached
 * thread on the first Set. That thread sleeps until the earliest due time, and a Set wakes it to
 * work out that time again. Queues are held weakly, so a timer does not keep its thread's queue
 * alive.
 */
#include "window_timers.h"

#include <thread>

void WindowTimers::Set(HWND hwnd, UINT_PTR id, UINT elapse_ms, const std::shared_ptr<ThreadQueue>& queue)
{
    std::lock_guard lock(mutex_);
    auto period = std::chrono::milliseconds(elapse_ms);
    timers_[{hwnd, id}] = Timer{period, SteadyClock::now() + period, queue};
    if (!running_) {
        running_ = true;
        // Lives as long as the process, like the timers it serves.
        std::thread(&WindowTimers::Run, this).detach();
    }
    changed_.notify_all();
}

bool WindowTimers::Kill(HWND hwnd, UINT_PTR id)
{
    std::lock_guard lock(mutex_);
    auto it = timers_.find({hwnd, id});
    if (it == timers_.end())
        return false;
    // Both steps happen under mutex_, so Run cannot fire the timer again between the drop and the
    // erase.
    if (auto queue = it->second.queue.lock())
        queue->DropTimer(hwnd, id);
    timers_.erase(it);
    return true;
}

void WindowTimers::KillWindow(HWND hwnd)
{
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [hwnd](const auto& entry) { return entry.first.first == hwnd; });
}

void WindowTimers::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (timers_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto now = SteadyClock::now();
        auto next = SteadyClock::time_point::max();
        for (auto& [key, timer] : timers_) {
            if (timer.due <= now) {
                if (auto queue = timer.queue.lock())
                    queue->FireTimer(key.first, key.second);
                // A timer that fell behind skips the ticks it missed.
                timer.due += timer.period;
                // With a 10 ms period, due at 100 and read at 135, one step gives 110, still past,
                // so the next tick is 145.
                if (timer.due <= now)
                    timer.due = now + timer.period;
            }
            next = std::min(next, timer.due);
        }
        changed_.wait_until(lock, next);
    }
}
