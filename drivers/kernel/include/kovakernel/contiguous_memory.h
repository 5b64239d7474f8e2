// Physically contiguous memory for a bus master's DMA: the board model's DMA
// buffer, a memfd that the bridge sees at a bus address.
#pragma once

#include <cstddef>
#include <string>

#include "sim/board.h"

namespace kovakernel {

class ContiguousMemory {
public:
    // largest_block: the largest physically contiguous block this machine can
    // still give, so that a machine short of memory can be set up.
    ContiguousMemory(sim::Board& board, std::size_t largest_block) : board_(board), largest_(largest_block) {}

    // HalAllocateCommonBuffer / _PageAllocate of contiguous pages: the
    // buffer, zero-filled, or null with the reason.
    const sim::DmaBuffer* allocate(std::size_t size, std::string* error);
    const sim::DmaBuffer* buffer() const { return board_.dma_buffer(); }

private:
    sim::Board& board_;
    std::size_t largest_;
};

} // namespace kovakernel
