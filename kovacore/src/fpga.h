// Loading the board's FPGA: its configuration image, clocked bit by bit
// through the configuration register by DEBI block transfers staged in the
// frame ring.
#pragma once

#include "board_io.h"

#include <cstdint>
#include <span>

// The configuration image of a board type 0..3 (empty for any other).
std::span<const std::uint8_t> KovaFpgaImage(int boardType);

// What the configuration register is written with for the image bytes: 16
// bytes per image byte, least significant bit first; out holds 16 x size bytes.
void KovaFpgaExpand(std::span<const std::uint8_t> image, std::uint8_t* out);

// Loads the image of boardType. The first 8192 bytes of the frame ring (at
// ringPhysical for the bridge, ringUser for the library) are the staging area.
// False when the FPGA does not leave reset or never reports done.
bool KovaLoadFpga(KovaBoardIo& io, int boardType, std::uint32_t ringPhysical, std::uint8_t* ringUser);
