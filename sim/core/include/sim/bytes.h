// Copies of frame-sized byte runs. Under AddressSanitizer a vector's copy or
// insert moves its bytes through the runtime's memmove, one byte at a time and
// some twenty times slower than memcpy; the board model copies every frame a
// few times, so its frame paths copy through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sim {

inline void copy_bytes(std::vector<std::uint8_t>& to, const std::uint8_t* from, std::size_t n)
{
    to.resize(n);
    if (n)
        std::memcpy(to.data(), from, n);
}

inline void append_bytes(std::vector<std::uint8_t>& to, const std::uint8_t* from, std::size_t n)
{
    const std::size_t at = to.size();
    to.resize(at + n);
    if (n)
        std::memcpy(to.data() + at, from, n);
}

} // namespace sim
