// Host memory as the bridge's DMA sees it: bus addresses that the board
// translates to its DMA buffer. Everything outside the buffer is refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

class DmaSpace {
public:
    virtual ~DmaSpace() = default;
    // The memory behind bus addresses [address, address + n), or null when any
    // of it lies outside the DMA buffer.
    virtual std::uint8_t* map(std::uint32_t address, std::size_t n) = 0;
};

} // namespace sim
