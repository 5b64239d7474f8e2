#include "sim/clock.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace sim {

std::uint64_t Clock::schedule(SimTime at, SimTime wake_by, Callback cb)
{
    std::lock_guard lock(mutex_);
    std::uint64_t id = next_id_++;
    queue_.emplace(at, Entry{id, std::move(cb), std::max(at, wake_by)});
    // A wake per scheduled callback would cost the clock's thread a context
    // switch for work it finds anyway when it next looks at the queue.
    if (wakes_for(next_wake_locked()))
        changed_.notify_all();
    return id;
}

void Clock::cancel(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->second.id == id) {
            queue_.erase(it);
            return;
        }
    }
}

void Clock::run_due(SimTime t)
{
    for (;;) {
        Callback cb;
        {
            std::lock_guard lock(mutex_);
            auto it = queue_.begin();
            if (it == queue_.end() || it->first > t)
                return;
            cb = std::move(it->second.cb);
            queue_.erase(it);
        }
        // Run outside the lock: device handlers schedule and cancel freely.
        cb();
    }
}

SimTime Clock::next_due() const
{
    std::lock_guard lock(mutex_);
    return next_due_locked();
}

SimTime Clock::next_due_locked() const { return queue_.empty() ? -1 : queue_.begin()->first; }

SimTime Clock::next_wake_locked() const
{
    // The queue holds a few entries (a device's next tick or two), so a scan
    // costs less than a second index.
    SimTime wake = -1;
    for (const auto& [at, entry] : queue_) {
        if (wake >= 0 && at >= wake)
            break;
        if (wake < 0 || entry.wake_by < wake)
            wake = entry.wake_by;
    }
    return wake;
}

RealTimeClock::RealTimeClock(double rate, HostTime host)
    : rate_(rate), host_(host), start_(host()), thread_([this] { loop(); })
{
}

RealTimeClock::~RealTimeClock()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

namespace {
// The real-time clock whose thread this is, if any.
thread_local const RealTimeClock* t_clock_thread_of = nullptr;
} // namespace

SimTime RealTimeClock::now() const
{
    if (t_clock_thread_of == this)
        return running_at_;
    std::lock_guard lock(mutex_);
    return holds_ > 0 ? held_at_ : host_now();
}

SimTime RealTimeClock::host_now() const
{
    const auto host = std::chrono::duration_cast<std::chrono::nanoseconds>(host_() - start_);
    return static_cast<SimTime>(static_cast<double>(host.count()) * rate_) - dropped_;
}

void RealTimeClock::hold()
{
    // Held from a callback, the clock stands at that callback's time;
    // from another thread, at the host's time.
    const bool on_clock_thread = t_clock_thread_of == this;
    std::lock_guard lock(mutex_);
    if (holds_++ == 0)
        held_at_ = on_clock_thread ? running_at_ : host_now();
}

void RealTimeClock::release()
{
    std::lock_guard lock(mutex_);
    // Only the last release can let work start, and only work due before the
    // thread's own wake (or any, when it waits for the release) needs it woken.
    if (--holds_ > 0)
        return;
    const SimTime due = next_wake_locked();
    if (due >= 0 && wakes_for(due))
        changed_.notify_all();
}

void RealTimeClock::loop()
{
    t_clock_thread_of = this;
    constexpr SimTime kNoWake = std::numeric_limits<SimTime>::min();
    constexpr SimTime kAnyWake = std::numeric_limits<SimTime>::max();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_)
            return;
        // The queue is read under the same lock as the wait, so that work
        // scheduled in between is never slept past.
        const SimTime due = next_due_locked();
        if (due < 0) {
            wake_before_ = kAnyWake;
            changed_.wait(lock);
            continue;
        }
        // Work that may wait runs, each at its own time, when the thread
        // wakes for the work that wants it awake first.
        const SimTime wake = next_wake_locked();
        SimTime wait = wake - host_now();
        if (wait > 0) {
            // A hold does not matter until the work falls due: a short one
            // (an interrupt routine) ends with no wake at all.
            wake_before_ = wake;
            changed_.wait_for(lock, std::chrono::nanoseconds(static_cast<SimTime>(static_cast<double>(wait) / rate_)));
            continue;
        }
        if (holds_ > 0) {
            // Work is due: the last release wakes the thread for it.
            wake_before_ = kAnyWake;
            changed_.wait(lock);
            continue;
        }
        if (const SimTime missed = -wait - kCatchUp; missed > 0)
            dropped_ += missed;
        wake_before_ = kNoWake;
        // One due time at a time: work scheduled for it runs with it.
        running_at_ = std::max(running_at_, due);
        lock.unlock();
        run_due(running_at_);
        lock.lock();
    }
}

SimTime SteppedClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

SimTime SteppedClock::next_wake() const
{
    std::lock_guard lock(mutex_);
    return next_wake_locked();
}

void SteppedClock::advance(SimTime delta) { advance_to(now() + delta); }

void SteppedClock::advance_to(SimTime t)
{
    // Step through each due time so that callbacks see the clock at their own time.
    for (;;) {
        SimTime due = next_due();
        if (due < 0 || due > t)
            break;
        {
            std::lock_guard lock(mutex_);
            if (due > now_)
                now_ = due;
        }
        run_due(due);
    }
    std::lock_guard lock(mutex_);
    if (t > now_)
        now_ = t;
}

} // namespace sim
