// The link chip's event queue: records of five 16-bit words, the first the
// event code, read one word at a time at 0x40 and consumed one word per write
// to 0x42.
//
// Two readers use it: the interrupt routine reads up to eight records and
// stops at an all-zero record, and the register program reads a fixed 80
// bytes; both then advance once per word they read. Reads past the last
// record give zero words, and the advances that answer those zero words
// consume nothing, so a record that arrives meanwhile is not lost. While the
// host holds the access gate (or a reader has run past the end), new records
// wait aside and join the queue afterwards, so that a reader never sees part
// of a record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace sim::link {

using EventRecord = std::array<std::uint16_t, 5>;

// Codes the chip posts.
enum EventCode : std::uint16_t {
    kEventBusReset = 1,       // the PHY saw a cable change and reset the bus
    kEventResetDone = 5,      // self-identification ended: node numbers are valid
    kEventAck = 129,          // an asynchronous transmit was acknowledged
    kEventNoAck = 147,        // an asynchronous transmit went unacknowledged
    kEventPacket = 161,       // an asynchronous packet was received
};

class EventQueue {
public:
    // Records the chip can hold, queued and waiting together.
    static constexpr std::size_t kCapacity = 32;

    // False when the queue is full: the record is dropped.
    bool post(const EventRecord& record);
    std::uint16_t read_word();
    void advance();
    // The host takes (true) or gives back (false) the access gate.
    void hold(bool held);
    bool empty() const { return words_.empty() && waiting_.empty(); }

private:
    void join_waiting();

    std::deque<std::uint16_t> words_;   // what the read port shows
    std::deque<EventRecord> waiting_;   // posted while a reader could see half of it
    std::size_t cursor_ = 0;            // words read and not yet advanced over
    std::size_t overread_ = 0;          // zero words read past the end
    bool held_ = false;
};

} // namespace sim::link
