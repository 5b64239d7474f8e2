// The still codec's reader as a fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

// A JPEG stream: its size read, then decoded whole.
int FuzzStillCodec(const std::uint8_t* data, std::size_t size);
