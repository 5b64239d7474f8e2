/*
 * Makes file names for new captures: one function supplies a missing .avi ending, the other raises
 * the number at the end of a name.
 */
#include "kovideo/capturename.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <strings.h>

namespace kovideo {

namespace {

constexpr long kNumberWrap = 100000000;
constexpr std::size_t kMaxDigits = 8;

} // namespace

std::string NormalizeNewFileName(const std::string& name)
{
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".avi") == 0)
        return name;
    return name + ".avi";
}

std::string IncrementFileNumber(const std::string& path)
{
    const std::filesystem::path p(path);
    const std::string extension = p.extension().string();
    std::string base = p.stem().string();
    std::size_t digits = 0;
    while (digits < base.size() && std::isdigit(static_cast<unsigned char>(base[base.size() - 1 - digits])))
        ++digits;
    // A name without a number gets one to count from: tape becomes tape0 here and leaves as tape1.
    if (digits == 0) {
        base += '0';
        digits = 1;
    }
    digits = std::min(digits, kMaxDigits);
    long n = std::stol(base.substr(base.size() - digits)) + 1;
    if (n >= kNumberWrap)
        n = 0;
    const std::string number = std::to_string(n);
    // The new number replaces only as many digits as it has, which keeps leading zeros: clip009
    // gives 10 and so clip010. clip99 grows to clip100.
    base = base.substr(0, base.size() - std::min(digits, number.size())) + number;
    return (p.parent_path() / (base + extension)).string();
}

} // namespace kovideo
