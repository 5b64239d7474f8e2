// The receive register program in the shape the device library builds it:
// the common head with its 32 event control blocks and stepper, the start
// sequence that programs the link chip, and one slot block per ring slot. The
// driver's interrupt routine works against it as it does in the system.
#pragma once

#include <cstdint>
#include <vector>

namespace kovadrv::testing {

struct ReceiveSetup {
    std::uint32_t buffer_physical = 0; // bus address of the DMA buffer
    std::uint32_t num_frames = 0;
    std::uint32_t frame_size = 0;
    std::uint32_t control = 0;         // link 0x12 at start
    std::uint32_t link20 = 0;          // link 0x20 at start
};

// The program's words, word 0 to be placed at buffer offset 0x4000.
std::vector<std::uint32_t> build_receive_program(const ReceiveSetup& setup);

} // namespace kovadrv::testing
