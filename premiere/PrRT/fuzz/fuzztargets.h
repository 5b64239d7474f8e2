// The real-time module's placeholder picture reader as a fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

// A placeholder bitmap from the board software's "VP" folder: loaded, then
// drawn into an NTSC frame and into one smaller than the picture.
int FuzzPlaceholder(const std::uint8_t* data, std::size_t size);
