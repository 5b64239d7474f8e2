/*
 * Passes received frames through two buffers, one waiting and one shown to the reader, and cuts
 * the outgoing byte stream into whole frames. arrive() fills the first, promote() swaps it into
 * view and read() drains it.
 */
#include "iso_fifo.h"

#include "sim/bytes.h"

#include <algorithm>
#include <cstring>

namespace sim::link {

void IsoFifo::reset()
{
    has_arrived_ = false;
    showing_ = false;
    cursor_ = 0;
    outgoing_.clear();
}

void IsoFifo::arrive(const std::uint8_t* data, std::size_t size)
{
    arrived_.assign(data, data + size);
    has_arrived_ = true;
}

bool IsoFifo::promote()
{
    // Once reading has begun the frame stays until its last byte; a shown frame not yet started
    // gives way to the new one.
    if (!has_arrived_ || (showing_ && cursor_ > 0))
        return false;
    std::swap(shown_, arrived_);
    has_arrived_ = false;
    showing_ = true;
    cursor_ = 0;
    return true;
}

std::size_t IsoFifo::read(std::uint8_t* dst, std::size_t n)
{
    if (!showing_)
        return 0;
    std::size_t count = std::min(n, shown_.size() - cursor_);
    std::memcpy(dst, shown_.data() + cursor_, count);
    cursor_ += count;
    if (cursor_ == shown_.size()) {
        showing_ = false;
        cursor_ = 0;
    }
    return count;
}

std::vector<std::vector<std::uint8_t>> IsoFifo::write(const std::uint8_t* src, std::size_t n, std::size_t frame_size)
{
    std::vector<std::vector<std::uint8_t>> complete;
    // If frame_size has shrunk below the bytes already gathered, the subtraction below would wrap
    // around, so the partial frame is dropped.
    if (outgoing_.size() >= frame_size)
        outgoing_.clear();
    while (n > 0) {
        std::size_t take = std::min(n, frame_size - outgoing_.size());
        if (outgoing_.empty())
            outgoing_.reserve(frame_size);
        append_bytes(outgoing_, src, take);
        src += take;
        n -= take;
        if (outgoing_.size() == frame_size) {
            complete.push_back(std::move(outgoing_));
            outgoing_.clear();
        }
    }
    return complete;
}

} // namespace sim::link
