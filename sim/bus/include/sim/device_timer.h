// Work that a device schedules on the model's clock. When the device goes
// away, a callback that is running finishes first and the pending ones never
// run, so a real-time clock's thread cannot call into a destroyed device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "sim/clock.h"

namespace sim {

class DeviceTimer {
public:
    explicit DeviceTimer(Clock& clock);
    ~DeviceTimer();
    DeviceTimer(const DeviceTimer&) = delete;
    DeviceTimer& operator=(const DeviceTimer&) = delete;

    SimTime now() const { return clock_.now(); }
    // Runs fn at time at (at once when at is not later than now, on the
    // clock's next run); returns an id for cancel(). With wake_by, the
    // clock need not wake for it before then (see Clock::schedule).
    std::uint64_t at(SimTime at, std::function<void()> fn) { return at_by(at, at, std::move(fn)); }
    std::uint64_t at_by(SimTime at, SimTime wake_by, std::function<void()> fn);
    void cancel(std::uint64_t id);
    // Waits for a running callback and drops every pending one; the owner
    // calls it first thing in its destructor.
    void stop();

private:
    struct Guard {
        std::mutex running;
        bool alive = true;
        std::mutex ids_mutex;
        std::set<std::uint64_t> ids;
    };

    Clock& clock_;
    std::shared_ptr<Guard> guard_;
};

} // namespace sim
