#include "kovideo/capturename.h"

#include <filesystem>
#include <set>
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
    if (digits == 0) {
        base += '0';
        digits = 1;
    }
    digits = std::min(digits, kMaxDigits);
    long n = std::stol(base.substr(base.size() - digits)) + 1;
    if (n >= kNumberWrap)
        n = 0;
    const std::string number = std::to_string(n);
    base = base.substr(0, base.size() - std::min(digits, number.size())) + number;
    return (p.parent_path() / (base + extension)).string();
}

std::optional<std::string> FindFreeCaptureName(const std::string& path)
{
    // One reading of the folder: the count then runs in memory, and it can
    // meet no more taken names than the folder holds.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::set<std::string> taken;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error))
        taken.insert(entry.path().filename().string());
    std::string candidate = path;
    for (std::size_t tries = 0; tries <= taken.size(); ++tries) {
        candidate = IncrementFileNumber(candidate);
        if (!taken.count(std::filesystem::path(candidate).filename().string()))
            return candidate;
    }
    return std::nullopt;
}

} // namespace kovideo
