// What the bridge sees of the devices on its DEBI local bus (the FPGA's
// configuration register and the DV link chip), and of an interrupt line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

class LocalBusDevice {
public:
    virtual ~LocalBusDevice() = default;
    // Single transfers of 1, 2 or 4 bytes at a local-bus address.
    virtual std::uint32_t debi_read(std::uint32_t address, unsigned size) = 0;
    virtual void debi_write(std::uint32_t address, std::uint32_t value, unsigned size) = 0;
    // Block transfers (the frame data path): the bridge moves n bytes between
    // the device and memory. A device that has no block port ignores them.
    virtual void debi_block_read(std::uint32_t address, std::uint8_t* dst, std::size_t n) = 0;
    virtual void debi_block_write(std::uint32_t address, const std::uint8_t* src, std::size_t n) = 0;
};

// A level-triggered line from a device into the bridge.
class InterruptLine {
public:
    virtual ~InterruptLine() = default;
    virtual void set_level(bool raised) = 0;
    // Called once the access that changed the level has let go of the
    // device: a thread waiting on the line is woken then, so that its first
    // access does not wait for the rest of the one that raised it.
    virtual void wake() {}
};

} // namespace sim
