// The image file library's readers as a fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

// A picture file: loaded with alpha, as a packed DIB, and stretched.
int FuzzPicio(const std::uint8_t* data, std::size_t size);
