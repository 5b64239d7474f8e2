// The transition plug-ins' parameter blocks as a fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

// One byte choosing the plug-in, one its variant, one the frame; then a
// stored parameter block: loaded (code 12), copied out (code 11) and drawn
// with.
int FuzzTransitionBlock(const std::uint8_t* data, std::size_t size);
