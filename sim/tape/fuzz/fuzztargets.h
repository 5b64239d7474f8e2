// The deck's tape reader as a fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

// A tape file: opened as the deck loads it, each frame (the first few) read
// with every pack the transport and the search look at, then one frame
// recorded after its end and read back.
int FuzzTapeFile(const std::uint8_t* data, std::size_t size);
