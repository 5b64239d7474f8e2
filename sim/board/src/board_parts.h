// Pieces of the board that only the board's own sources see.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sim/board.h"

namespace sim {

// The PCI interrupt as a level the driver's interrupt thread waits on.
class Board::InterruptWait final : public InterruptLine {
public:
    void set_level(bool raised) override
    {
        {
            std::lock_guard lock(mutex_);
            level_ = raised;
        }
        changed_.notify_all();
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
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool level_ = false;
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
