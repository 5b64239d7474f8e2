// Pixel conversions the writer and its callers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace avencode {

// 'yuv2' to YUY2 and back: the top bit of every chroma byte flipped (a byte
// less 128, signed), eight bytes (four pairs, little-endian) at once.
inline void FlipChroma(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes)
{
    constexpr std::uint64_t kChromaBits = 0x8000800080008000ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t pairs;
        std::memcpy(&pairs, source + i, 8);
        pairs ^= kChromaBits;
        std::memcpy(destination + i, &pairs, 8);
    }
    for (; i < bytes; i += 2) {
        destination[i] = source[i];
        destination[i + 1] = static_cast<std::uint8_t>(source[i + 1] ^ 0x80);
    }
}

} // namespace avencode
