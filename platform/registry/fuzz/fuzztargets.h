// The registry file's reader as a fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

// A registry file: every key and value of the three roots read, then a value
// set.
int FuzzRegistryFile(const std::uint8_t* data, std::size_t size);
