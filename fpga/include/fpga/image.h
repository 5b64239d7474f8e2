// The FPGA configuration images of the four board types. The board model
// checks what is clocked into its configuration port against these bytes, and
// the device library carries the same bytes to load them.
#pragma once

#include <cstdint>
#include <span>

namespace fpga {

// Board types 0 and 1 take 50756-byte images, 2 and 3 take 98023-byte images;
// any other type has none (an empty span).
std::span<const std::uint8_t> image(int board_type);

} // namespace fpga
