#include "koedit/numberedname.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

namespace koedit {

namespace {

constexpr long kNumberLimit = 100000000;
constexpr std::size_t kMaxDigits = 8;

} // namespace

bool NextNumberedPathAndName(std::string& path, std::string* name)
{
    if (path.empty())
        return false;
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = path.substr(folder.size());
    const std::size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    std::string stem = file.substr(0, file.size() - extension.size());

    std::size_t digits = 0;
    while (digits < stem.size() && std::isdigit(static_cast<unsigned char>(stem[stem.size() - 1 - digits])))
        ++digits;
    if (digits == 0) {
        stem += '0';
        digits = 1;
    }
    digits = std::min(digits, kMaxDigits);
    long value = std::stol(stem.substr(stem.size() - digits)) + 1;
    if (value >= kNumberLimit)
        value = 0;
    std::string number = std::to_string(value);
    if (number.size() < digits)
        number.insert(0, digits - number.size(), '0');
    const std::string newName = stem.substr(0, stem.size() - digits) + number + extension;
    path = folder + newName;
    if (name)
        *name = newName;
    return true;
}

std::optional<std::string> NextFreeNumberedName(const std::string& folder, const std::string& first)
{
    std::set<std::string> taken;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error))
        taken.insert(it->path().filename().string());
    if (error)
        return std::nullopt;
    // Each taken name can block one number only: past them one is free.
    std::string candidate = first;
    std::string name;
    for (std::size_t tries = 0; tries <= taken.size(); ++tries) {
        NextNumberedPathAndName(candidate, &name);
        if (!taken.count(name))
            return name;
    }
    return std::nullopt;
}

} // namespace koedit
