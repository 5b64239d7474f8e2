/*
 * Gathers the data words of an outgoing write, hands out received packets word by word and keeps a
 * bounded queue of tokens. A transmit runs prepare(), write_word() until it returns true, then
 * take_payload(). A receive binds the front packet in open_or_close(), walks it with read_word()
 * and removes it in end(). While bound_ is set that packet stays at the front, so cursor_ keeps
 * its meaning when others are queued or dropped.
 */
#include "async_port.h"

namespace sim::link {

namespace {

// Words the port offers for a payload: the wire pads it to whole quadlets.
std::size_t padded_bytes(std::size_t bytes) { return (bytes + 3) / 4 * 4; }

} // namespace

void AsyncPort::prepare(std::size_t bytes)
{
    preparing_ = true;
    expected_ = bytes;
    payload_.clear();
}

bool AsyncPort::write_word(std::uint16_t word)
{
    payload_.push_back(static_cast<std::uint8_t>(word >> 8));
    payload_.push_back(static_cast<std::uint8_t>(word));
    if (payload_.size() < padded_bytes(expected_))
        return false;
    preparing_ = false;
    return true;
}

std::vector<std::uint8_t> AsyncPort::take_payload()
{
    // Cuts off the quadlet padding: a 5-byte payload comes in as four words, 8 bytes, and leaves
    // as 5.
    payload_.resize(expected_);
    return std::move(payload_);
}

bool AsyncPort::queue(ReceivedPacket packet)
{
    if (packets_.size() >= kReceiveCapacity)
        return false;
    packets_.push_back(std::move(packet));
    return true;
}

void AsyncPort::queue_response(ReceivedPacket packet)
{
    // Never in front of a packet that a receive is reading.
    auto where = bound_ && !packets_.empty() ? packets_.begin() + 1 : packets_.begin();
    packets_.insert(where, std::move(packet));
}

void AsyncPort::open_or_close()
{
    if (open_) {
        // bound_ and cursor_ outlive a close, so the next open resumes at the same word of the
        // same packet.
        open_ = false;
        return;
    }
    open_ = true;
    if (!bound_ && !packets_.empty()) {
        bound_ = true;
        cursor_ = 0;
    }
}

void AsyncPort::end()
{
    if (bound_ && !packets_.empty())
        packets_.pop_front();
    bound_ = false;
    open_ = false;
    cursor_ = 0;
}

bool AsyncPort::word_ready() const
{
    // bound_ is only set while a packet is queued, so front() is valid once it has been tested.
    return open_ && bound_ && cursor_ < padded_bytes(packets_.front().data.size());
}

std::uint16_t AsyncPort::read_word()
{
    if (!word_ready())
        return 0;
    const auto& data = packets_.front().data;
    auto byte = [&](std::size_t i) -> std::uint16_t { return i < data.size() ? data[i] : 0; };
    std::uint16_t word = static_cast<std::uint16_t>(byte(cursor_) << 8 | byte(cursor_ + 1));
    cursor_ += 2;
    return word;
}

void AsyncPort::drop_unread()
{
    if (packets_.empty())
        return;
    if (bound_)
        packets_.erase(packets_.begin() + 1, packets_.end());
    else
        packets_.clear();
}

void AsyncPort::push_token(std::uint8_t token)
{
    if (tokens_.size() >= kTokenCapacity)
        tokens_.pop_front();
    tokens_.push_back(token);
}

std::uint8_t AsyncPort::pop_token()
{
    if (tokens_.empty())
        return 0;
    std::uint8_t token = tokens_.front();
    tokens_.pop_front();
    return token;
}

} // namespace sim::link
