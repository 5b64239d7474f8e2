// Driver parameters from the machine's registry (HKEY_LOCAL_MACHINE).
#pragma once

#include <cstdint>

namespace kovakernel {

// The first 32-bit word of the value `name` under `key_path`, or
// default_value when the key or the value is absent or shorter than a word.
std::uint32_t QueryRegistryDword(const char* key_path, const char* name, std::uint32_t default_value);

} // namespace kovakernel
