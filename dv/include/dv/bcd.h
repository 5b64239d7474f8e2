// Binary-coded decimal fields of DV packs and AV/C time codes: two decimal
// digits in one byte, the tens in the high nibble.
#pragma once

#include <cstdint>

namespace dvformat {

// v from 0 to 99.
constexpr std::uint8_t ToBcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | v % 10); }

// tensMask keeps only the tens bits of a field whose high bits hold flags.
constexpr int FromBcd(std::uint8_t v, std::uint8_t tensMask = 0x0F) { return ((v >> 4) & tensMask) * 10 + (v & 0x0F); }

} // namespace dvformat
