// Integer helpers: scaled products with a 64-bit intermediate and a square root.
#include "zrcommon.h"

extern "C" {

DWORD muldiv64(DWORD a, DWORD b, DWORD d)
{
    return static_cast<DWORD>(static_cast<std::uint64_t>(a) * b / d);
}

int imuldiv64(int a, int b, int d)
{
    return static_cast<int>(static_cast<std::int64_t>(a) * b / d);
}

DWORD CalcuSqr(DWORD n)
{
    // Newton's step from x = n, stopping as soon as it no longer decreases.
    if (n == 0)
        return 0;
    std::uint64_t x = n;
    for (;;) {
        const std::uint64_t next = ((x * x + x + n) / x) / 2;
        if (next >= x)
            return static_cast<DWORD>(next);
        x = next;
    }
}

} // extern "C"
