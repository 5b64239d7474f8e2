#include "sim/clock.h"

#include <vector>

namespace sim {

std::uint64_t Clock::schedule(SimTime at, Callback cb)
{
    std::lock_guard lock(mutex_);
    std::uint64_t id = next_id_++;
    queue_.emplace(at, Entry{id, std::move(cb)});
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
    return queue_.empty() ? -1 : queue_.begin()->first;
}

RealTimeClock::RealTimeClock(double rate)
    : rate_(rate), start_(std::chrono::steady_clock::now()), thread_([this] { loop(); })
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

SimTime RealTimeClock::now() const
{
    const auto host = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    return static_cast<SimTime>(static_cast<double>(host.count()) * rate_);
}

void RealTimeClock::loop()
{
    for (;;) {
        SimTime due = next_due();
        {
            std::unique_lock lock(mutex_);
            if (stopping_)
                return;
            if (due < 0) {
                changed_.wait(lock);
                continue;
            }
            SimTime wait = due - now();
            if (wait > 0) {
                changed_.wait_for(lock,
                                  std::chrono::nanoseconds(static_cast<SimTime>(static_cast<double>(wait) / rate_)));
                continue;
            }
        }
        run_due(now());
    }
}

SimTime SteppedClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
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
