/*
 * Models a serial configuration port behind a one-byte register: bits are clocked in one at a time
 * and compared with the image for the board type, and the status bits show ready, done, or neither
 * after a mismatch. Single and block accesses from the local bus share the same two register
 * helpers, which rely on their caller holding mutex_. Dropping the enable bit restarts loading.
 */
#include "sim/fpga.h"

#include "fpga/image.h"

namespace sim {

namespace {

constexpr std::uint8_t kEnable = 0x01;
constexpr std::uint8_t kClock = 0x02;
constexpr std::uint8_t kData = 0x04;
constexpr std::uint8_t kDone = 0x10;
constexpr std::uint8_t kReady = 0x20;

} // namespace

FpgaPort::FpgaPort(FaultLog& faults, int board_type)
    : faults_(faults), board_type_(board_type & 3), image_(fpga::image(board_type & 3))
{
}

bool FpgaPort::configured() const
{
    std::lock_guard lock(mutex_);
    return done_;
}

std::uint8_t FpgaPort::read_register() const
{
    std::uint8_t v = static_cast<std::uint8_t>((board_type_ << 6) | (latch_ & (kEnable | kClock | kData)));
    if (done_)
        v |= kDone;
    else if ((latch_ & kEnable) && !error_)
        v |= kReady;
    return v;
}

void FpgaPort::write_register(std::uint8_t value)
{
    // Compares with the previous latch, so it must run before latch_ is overwritten. Sending a 1
    // takes two writes, 0x05 and then 0x07.
    const bool rising = !(latch_ & kClock) && (value & kClock);
    latch_ = value & (kEnable | kClock | kData);
    if (!(value & kEnable)) {
        // Held in reset: the configuration is lost and loading starts over.
        bits_in_ = 0;
        done_ = false;
        error_ = false;
        return;
    }
    // Clocks after done are the start-up clocks; clocks after an error are ignored.
    if (!rising || done_ || error_)
        return;
    // Bits arrive least significant first: bit 10 is bit 2 of byte 1.
    const std::size_t byte = bits_in_ / 8;
    const int expected = (image_[byte] >> (bits_in_ % 8)) & 1;
    const int got = (value & kData) ? 1 : 0;
    if (got != expected) {
        error_ = true;
        faults_.report("fpga: configuration bit %zu differs from the board type %d image; no done until reset",
                       bits_in_, board_type_);
        return;
    }
    if (++bits_in_ == image_.size() * 8)
        done_ = true;
}

std::uint32_t FpgaPort::debi_read(std::uint32_t, unsigned)
{
    std::lock_guard lock(mutex_);
    return read_register();
}

void FpgaPort::debi_write(std::uint32_t, std::uint32_t value, unsigned)
{
    std::lock_guard lock(mutex_);
    write_register(static_cast<std::uint8_t>(value));
}

void FpgaPort::debi_block_read(std::uint32_t, std::uint8_t* dst, std::size_t n)
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = read_register();
}

void FpgaPort::debi_block_write(std::uint32_t, const std::uint8_t* src, std::size_t n)
{
    // Every byte goes to the same register, so a block carries a whole train of clock pulses, and
    // one lock over the loop keeps other accesses from cutting into it.
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < n; ++i)
        write_register(src[i]);
}

} // namespace sim
