// The profile (.ini) reader as a fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

// A profile file: every section's keys and values read, then a key written.
int FuzzProfile(const std::uint8_t* data, std::size_t size);
