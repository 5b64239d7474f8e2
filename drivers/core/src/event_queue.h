// The driver's queue of link events between collection and processing. It
// holds 64 records; one offered while it is full is dropped and counted, so
// that the records already waiting are never overwritten.
#pragma once

#include <array>
#include <cstdint>

namespace kovadrv {

using EventRecord = std::array<std::uint16_t, 5>; // the event code first

class EventQueue {
public:
    static constexpr std::uint32_t kCapacity = 64;

    bool push(const EventRecord& record)
    {
        if (count_ == kCapacity) {
            ++dropped_;
            return false;
        }
        records_[(read_ + count_) % kCapacity] = record;
        ++count_;
        return true;
    }
    bool pop(EventRecord& record)
    {
        if (count_ == 0)
            return false;
        record = records_[read_];
        read_ = (read_ + 1) % kCapacity;
        --count_;
        return true;
    }
    void clear()
    {
        read_ = 0;
        count_ = 0;
    }
    std::uint32_t size() const { return count_; }
    std::uint32_t dropped() const { return dropped_; }

private:
    std::array<EventRecord, kCapacity> records_{};
    std::uint32_t read_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t dropped_ = 0;
};

} // namespace kovadrv
