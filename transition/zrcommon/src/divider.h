// Exact unsigned division by a divisor fixed for a whole mapping (a multiply
// and shifts in place of a 64-bit divide, the method of Granlund and
// Montgomery): the area of a whole destination pixel divides every fully
// covered pixel's sums.
#pragma once

#include <bit>
#include <cstdint>

namespace zrcommon {

class Divider {
public:
    explicit Divider(std::uint64_t d)
    {
        if (d <= 1)
            return;
        shift_ = 64 - std::countl_zero(d - 1); // ceil(log2 d), 1 to 63 here
        const auto rest = static_cast<unsigned __int128>((std::uint64_t{1} << shift_) - d) << 64;
        magic_ = static_cast<std::uint64_t>(rest / d) + 1;
    }

    std::uint64_t operator()(std::uint64_t n) const
    {
        if (shift_ == 0)
            return n;
        const auto t = static_cast<std::uint64_t>((static_cast<unsigned __int128>(magic_) * n) >> 64);
        return (t + ((n - t) >> 1)) >> (shift_ - 1);
    }

private:
    std::uint64_t magic_ = 0;
    int shift_ = 0;
};

} // namespace zrcommon
