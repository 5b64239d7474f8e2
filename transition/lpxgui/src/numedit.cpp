#include "numedit.h"

#include <limits>

namespace lpxgui {

namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// Products of what was typed stop at the largest value instead of
// overflowing: a number past every spin position stays past it.
std::int64_t Times(std::int64_t a, std::int64_t b)
{
    return a != 0 && b > kLargest / a ? kLargest : a * b;
}

std::int64_t Power10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p = Times(p, 10);
    return p;
}

// More digits than this cannot be a spin position; they are not accumulated.
constexpr std::int64_t kDigitLimit = 100000000000000LL;

} // namespace

std::string FormatNumber(std::int64_t value, int decimals)
{
    // Written from the value's digits, not by scaling it, so that any count of
    // decimals gives the exact text and never overflows.
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
    std::string digits = std::to_string(magnitude);
    if (decimals > 0 && magnitude != 0)
        digits.append(static_cast<std::size_t>(decimals), '0');
    if (decimals < 0) {
        const auto places = static_cast<std::size_t>(-static_cast<std::int64_t>(decimals));
        if (digits.size() <= places)
            digits.insert(0, places + 1 - digits.size(), '0');
        digits.insert(digits.size() - places, 1, '.');
    }
    return value < 0 ? "-" + digits : digits;
}

std::int64_t ParseSteps(const char *text, int step, int decimals)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::int64_t digits = 0;
    int fraction = 0;
    bool point = false;
    for (; *p; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            break;
        if (digits < kDigitLimit) {
            digits = digits * 10 + (*p - '0');
            fraction += point ? 1 : 0;
        }
    }
    while (decimals < 0 && fraction < -decimals) {
        digits = Times(digits, 10);
        ++fraction;
    }
    const std::int64_t divisor = Times(step > 0 ? step : 1, Power10(fraction + decimals));
    // Rounded half up as (digits + divisor / 2) / divisor, without the sum.
    const std::int64_t rest = digits % divisor;
    const std::int64_t steps = digits / divisor + (rest >= divisor - divisor / 2 ? 1 : 0);
    return negative ? -steps : steps;
}

} // namespace lpxgui
