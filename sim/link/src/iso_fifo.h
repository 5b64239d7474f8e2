// The link chip's isochronous FIFOs behind port 0x10, one DV frame deep.
//
// Receive: a frame that comes off the bus waits until the next period tick,
// then shows at the port until it has been read through. A frame that comes
// while another still waits replaces it (the older one is lost, as when a
// FIFO overflows); a frame being read is never replaced.
// Transmit: bytes written to the port gather into a frame, which goes out as
// soon as it is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim::link {

class IsoFifo {
public:
    void reset();

    // Receive side.
    void arrive(const std::uint8_t* data, std::size_t size);
    // At a period tick: true when a new frame now shows at the port.
    bool promote();
    bool frame_showing() const { return showing_; }
    // Copies up to n bytes; returns how many there were.
    std::size_t read(std::uint8_t* dst, std::size_t n);

    // Transmit side: returns the frames completed by these bytes.
    std::vector<std::vector<std::uint8_t>> write(const std::uint8_t* src, std::size_t n, std::size_t frame_size);

private:
    std::vector<std::uint8_t> arrived_;
    bool has_arrived_ = false;
    std::vector<std::uint8_t> shown_;
    bool showing_ = false;
    std::size_t cursor_ = 0;

    std::vector<std::uint8_t> outgoing_;
};

} // namespace sim::link
