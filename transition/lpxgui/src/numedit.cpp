#include "numedit.h"

#include <cstdio>
#include <cstdlib>

namespace lpxgui {

namespace {

std::int64_t Power10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// More digits than this cannot be a spin position; they are not accumulated.
constexpr std::int64_t kDigitLimit = 100000000000000LL;

} // namespace

std::string FormatNumber(std::int64_t value, int decimals)
{
    char text[64];
    if (decimals < 0) {
        const int n = -decimals;
        const std::int64_t unit = Power10(n), magnitude = std::llabs(value);
        std::snprintf(text, sizeof text, "%s%lld.%0*lld", value < 0 ? "-" : "", static_cast<long long>(magnitude / unit),
                      n, static_cast<long long>(magnitude % unit));
    } else {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value * Power10(decimals)));
    }
    return text;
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
        digits *= 10;
        ++fraction;
    }
    const std::int64_t divisor = static_cast<std::int64_t>(step > 0 ? step : 1) * Power10(fraction + decimals);
    const std::int64_t steps = (digits + divisor / 2) / divisor;
    return negative ? -steps : steps;
}

} // namespace lpxgui
