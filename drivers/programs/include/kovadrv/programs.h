// The bridge's register programs that move frames between the link chip and
// the frame ring: the receive program (capture and idle receive) and the
// transmit program (playback), built whole at every set-up. One definition for
// the device library that runs them and for the driver's tests that run its
// interrupt routine against them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Bus addresses and ring geometry the programs are built for.
struct KovaProgramLayout {
    std::uint32_t basePhysical = 0;    // the DMA buffer
    std::uint32_t programPhysical = 0; // the program area, base + 0x4000
    std::uint32_t ringPhysical = 0;    // frame slot 0
    std::uint32_t numFrames = 0;
    std::uint32_t frameSize = 0; // 120000 or 144000
};

// c2 and e2: the link chip's control word and control register values of the
// receive set-up; t and u those of the transmit set-up.
std::vector<std::uint32_t> KovaBuildReceiveProgram(const KovaProgramLayout& layout, std::uint32_t c2, std::uint32_t e2);
std::vector<std::uint32_t> KovaBuildTransmitProgram(const KovaProgramLayout& layout, std::uint32_t t, std::uint32_t u);

// Copies the program into the program area (little-endian words); false, with
// nothing written, when it would reach the status block.
bool KovaWriteProgram(std::span<const std::uint32_t> program, std::uint8_t* programArea);
