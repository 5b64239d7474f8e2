// Pieces of the board that only the board's own sources see.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sim/board.h"

namespace sim {

// The PCI interrupt as a level the driver's interrupt thread waits on. While
// the line is raised and that thread is ready to run the routine, a
// real-time clock holds: a real routine starts within microseconds, so the
// board never runs a frame on the gate the routine is about to change,
// however late the host's scheduler wakes the thread.
class Board::InterruptWait final : public InterruptLine {
public:
    explicit InterruptWait(RealTimeClock* clock) : clock_(clock) {}

    void set_level(bool raised) override
    {
        std::lock_guard lock(mutex_);
        level_ = raised;
        follow();
    }
    void wake() override { changed_.notify_all(); }
    void set_dispatch_ready(bool ready)
    {
        std::lock_guard lock(mutex_);
        ready_ = ready;
        follow();
    }
    bool raised() const
    {
        std::lock_guard lock(mutex_);
        return level_;
    }
    bool wait(std::chrono::nanoseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return level_; });
    }

private:
    void follow()
    {
        const bool hold = clock_ && level_ && ready_;
        if (hold == holding_)
            return;
        holding_ = hold;
        hold ? clock_->hold() : clock_->release();
    }

    RealTimeClock* clock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool level_ = false;
    bool ready_ = false;
    bool holding_ = false;
};

// The DMA buffer as the bridge reaches it: bus addresses from the buffer's
// base to its end, nothing else.
class Board::BufferSpace final : public DmaSpace {
public:
    ~BufferSpace() override;
    std::uint8_t* map(std::uint32_t address, std::size_t n) override;

    DmaBuffer buffer;
};

} // namespace sim
