// Time for the board model. Devices ask the clock for "now" and schedule
// work at a later time; a real-time clock runs by itself, a stepped clock only
// moves when a test advances it, so that tests are deterministic.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace sim {

// Nanoseconds since the model started.
using SimTime = std::int64_t;

class Clock {
public:
    using Callback = std::function<void()>;

    virtual ~Clock() = default;
    virtual SimTime now() const = 0;

    // Runs cb once the clock reaches at; returns an id for cancel().
    std::uint64_t schedule(SimTime at, Callback cb) { return schedule(at, at, std::move(cb)); }
    // The same for work whose effect shows only from wake_by on (a frame that
    // waits in a FIFO for the next period tick): it still runs at its own
    // time, but a real-time clock's thread need not wake for it before
    // wake_by, so it shares the wake of the work due then.
    std::uint64_t schedule(SimTime at, SimTime wake_by, Callback cb);
    void cancel(std::uint64_t id);

protected:
    // Runs every callback due at or before t, in time order. Callbacks may
    // schedule further work; work due by t runs in the same call.
    void run_due(SimTime t);
    // Time of the earliest pending callback, or -1 when none.
    SimTime next_due() const;
    SimTime next_due_locked() const; // with mutex_ held
    // The earliest time by which pending work wants the clock's thread
    // awake, or -1 when none is pending; with mutex_ held.
    SimTime next_wake_locked() const;
    // Whether work newly due at `at` must wake a thread waiting on changed_;
    // asked with mutex_ held.
    virtual bool wakes_for(SimTime) const { return true; }

    mutable std::mutex mutex_;
    std::condition_variable changed_;

private:
    struct Entry {
        std::uint64_t id;
        Callback cb;
        SimTime wake_by;
    };
    std::multimap<SimTime, Entry> queue_;
    std::uint64_t next_id_ = 1;
};

// Follows the host's monotonic clock, `rate` times as fast (1: real time);
// a thread runs callbacks when they fall due. A callback that runs late still
// sees the clock at its own due time, so what it starts "now" runs before the
// work that fell due after it, as on a board whose clock was never late.
// A board's time never waits for a processor, so it never has periods to
// make up: when the host keeps the clock's thread (or a hold) from running
// for longer than kCatchUp, the time beyond that is dropped and the board goes
// on at the host's pace from where it stood, instead of running the periods
// it missed faster than real time (an output that nothing gates, such as a
// synchronous recording, would send frames the host never had time to
// queue). Other threads' time then steps back to the board's.
class RealTimeClock final : public Clock {
public:
    using HostTime = std::chrono::steady_clock::time_point (*)();
    // How far a late clock catches up faster than real time: a few frame
    // periods, well beyond a wake's delay on a host that keeps up.
    static constexpr SimTime kCatchUp = 100'000'000;

    // host: the host's monotonic time, which tests may stand in for.
    explicit RealTimeClock(double rate = 1.0, HostTime host = &std::chrono::steady_clock::now);
    ~RealTimeClock() override;
    SimTime now() const override;

    // While held, no callback starts; work that falls due meanwhile runs
    // afterwards, each at its own time. Holds nest. Every thread sees the
    // clock stand at the time it was held: what the holder (the interrupt
    // routine, which a real board runs within microseconds) starts "now"
    // comes before the work that fell due while the host was late.
    void hold();
    void release();

private:
    SimTime host_now() const;
    void loop();
    // While held, no new work wakes the thread; the last release() does if
    // the work is due before the thread's wake.
    bool wakes_for(SimTime at) const override { return holds_ == 0 && at < wake_before_; }
    double rate_;
    HostTime host_;
    std::chrono::steady_clock::time_point start_;
    SimTime dropped_ = 0; // host time the clock did not catch up with
    bool stopping_ = false;
    int holds_ = 0;
    // New work due before this wakes the clock's thread: the time it sleeps
    // until, none while it runs callbacks (it looks at the queue again
    // afterwards), any while nothing is due or due work waits for a release.
    SimTime wake_before_ = 0;
    SimTime running_at_ = 0; // due time of the callbacks running; the clock's thread sets it under mutex_
    SimTime held_at_ = 0;    // now() while held
    std::thread thread_;
};

// Moves only when advance() is called; callbacks run on the advancing thread.
class SteppedClock final : public Clock {
public:
    SimTime now() const override;
    void advance(SimTime delta);
    void advance_to(SimTime t);
    // When a real-time clock's thread would next wake for the pending work
    // (-1 for none): tests see by it which work shares a later wake.
    SimTime next_wake() const;

private:
    SimTime now_ = 0;
};

} // namespace sim
