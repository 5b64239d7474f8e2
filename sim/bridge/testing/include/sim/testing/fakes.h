// Stand-ins for the board around the bridge: DMA memory over a vector, an
// interrupt line that records its level, and a local-bus device with plain
// 16-bit registers and a receive port that streams queued frames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "sim/bridge.h"

namespace sim::testing {

class VectorDma final : public DmaSpace {
public:
    VectorDma(std::uint32_t base, std::size_t size) : base_(base), memory_(size) {}
    std::uint8_t* map(std::uint32_t address, std::size_t n) override
    {
        if (address < base_ || address - base_ > memory_.size() || n > memory_.size() - (address - base_))
            return nullptr;
        return memory_.data() + (address - base_);
    }
    std::uint32_t base() const { return base_; }
    std::uint8_t* data() { return memory_.data(); }
    std::size_t size() const { return memory_.size(); }

private:
    std::uint32_t base_;
    std::vector<std::uint8_t> memory_;
};

class RecordingLine final : public InterruptLine {
public:
    void set_level(bool raised) override
    {
        level = raised;
        if (raised)
            ++raises;
    }
    bool level = false;
    int raises = 0;
};

// A receiving link chip in miniature. Registers keep what is written; block
// reads from the frame port take the queued frames in order. The frame event
// input is high while a whole frame waits; the period input rises at a tick
// that brought no frame and falls when register 0x22 is written with bit 1 set.
class FrameSource final : public LocalBusDevice {
public:
    FrameSource(Bridge& bridge, std::uint32_t port, std::uint32_t ready_event, std::uint32_t period_event)
        : bridge_(bridge), port_(port), ready_(ready_event), period_(period_event)
    {
    }

    void tick() { bridge_.set_event_level(period_, true); }

    void push_frame(std::vector<std::uint8_t> frame)
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(std::move(frame));
        bridge_.set_event_level(ready_, true);
    }

    std::uint32_t reg(std::uint32_t address)
    {
        std::lock_guard lock(mutex_);
        return regs_[address];
    }

    std::uint32_t debi_read(std::uint32_t address, unsigned) override
    {
        std::lock_guard lock(mutex_);
        return regs_[address];
    }
    void debi_write(std::uint32_t address, std::uint32_t value, unsigned) override
    {
        std::lock_guard lock(mutex_);
        regs_[address] = value;
        if (address == 0x22 && (value & 2))
            bridge_.set_event_level(period_, false);
    }
    void debi_block_read(std::uint32_t address, std::uint8_t* dst, std::size_t n) override
    {
        std::lock_guard lock(mutex_);
        while (n > 0) {
            if (address != port_ || frames_.empty()) {
                std::fill_n(dst, n, 0);
                break;
            }
            const auto& frame = frames_.front();
            const std::size_t take = std::min(n, frame.size() - offset_);
            std::copy_n(frame.data() + offset_, take, dst);
            dst += take;
            n -= take;
            offset_ += take;
            if (offset_ == frame.size()) {
                frames_.pop_front();
                offset_ = 0;
            }
        }
        bridge_.set_event_level(ready_, !frames_.empty());
    }
    void debi_block_write(std::uint32_t address, const std::uint8_t* src, std::size_t n) override
    {
        std::lock_guard lock(mutex_);
        written_[address].insert(written_[address].end(), src, src + n);
    }

    std::vector<std::uint8_t> written(std::uint32_t address)
    {
        std::lock_guard lock(mutex_);
        return written_[address];
    }

private:
    Bridge& bridge_;
    const std::uint32_t port_;
    const std::uint32_t ready_;
    const std::uint32_t period_;
    std::mutex mutex_;
    std::map<std::uint32_t, std::uint32_t> regs_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> written_;
    std::deque<std::vector<std::uint8_t>> frames_;
    std::size_t offset_ = 0;
};

// A bridge on a stepped clock with DMA memory, a FrameSource on its local bus
// (0x0000 to 0x7FFF, frame port 0x10) and a recording interrupt line: the
// board around the bridge as its tests stand it up.
struct BridgeBench {
    BridgeBench(std::uint32_t dma_base, std::size_t dma_size, std::uint32_t ready_event, std::uint32_t period_event)
        : bridge(clock, faults), dma(dma_base, dma_size), link(bridge, 0x10, ready_event, period_event)
    {
        bridge.attach_local_bus(0x0000, 0x8000, link);
        bridge.set_dma_space(&dma);
        bridge.set_interrupt_line(&line);
    }

    SteppedClock clock;
    FaultLog faults;
    Bridge bridge;
    VectorDma dma;
    FrameSource link;
    RecordingLine line;
};

} // namespace sim::testing
