// The link chip's asynchronous packet port: the data words of a write request
// being prepared (written at 0x10A), the received packets read back through
// the same port, and the receive tokens read at 0x106.
//
// Data moves as 16-bit words, the high half of each quadlet first, so a
// word holds two consecutive wire bytes, the first in bits 15-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/bus.h"

namespace sim::link {

struct ReceivedPacket {
    Tcode tcode = Tcode::WriteQuadlet;
    std::uint8_t label = 0;
    std::uint16_t source = 0;
    Rcode rcode = Rcode::Complete;
    std::vector<std::uint8_t> data;
};

class AsyncPort {
public:
    static constexpr std::size_t kReceiveCapacity = 8; // packets
    static constexpr std::size_t kTokenCapacity = 64; // past it the oldest token is lost

    // Transmit: a write request of `bytes` bytes waits for its data words.
    void prepare(std::size_t bytes);
    void cancel() { preparing_ = false; }
    bool preparing() const { return preparing_; }
    // True when this word completed the payload, which take_payload() hands over.
    bool write_word(std::uint16_t word);
    std::vector<std::uint8_t> take_payload();

    // Receive. A response to the chip's own read request goes ahead of the
    // queued packets: the chip keeps responses apart from requests.
    bool queue(ReceivedPacket packet);
    void queue_response(ReceivedPacket packet);
    // 0x5000 opens a receive on the oldest packet, or closes an open one.
    void open_or_close();
    // 0x0400 ends the receive: the packet it was on is gone, read or not.
    void end();
    bool word_ready() const;
    std::uint16_t read_word();
    const ReceivedPacket* oldest() const { return packets_.empty() ? nullptr : &packets_.front(); }
    // A bus reset drops the packets of the old bus, except the one being read.
    void drop_unread();

    void push_token(std::uint8_t token);
    bool token_waiting() const { return !tokens_.empty(); }
    // The oldest token; 0 when none waits.
    std::uint8_t pop_token();

private:
    bool preparing_ = false;
    std::size_t expected_ = 0;
    std::vector<std::uint8_t> payload_;

    std::deque<ReceivedPacket> packets_;
    bool bound_ = false;   // a receive was opened on packets_.front()
    bool open_ = false;
    std::size_t cursor_ = 0;

    std::deque<std::uint8_t> tokens_;
};

} // namespace sim::link
