#include "suite/numberedpath.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace koedit {

namespace {

constexpr std::size_t kMaxDigits = 8;
constexpr unsigned long kNumberWrap = 100000000;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string LowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string NextNumberedPath(const std::string& path)
{
    // A backslash ends a folder too, so that a path written with them
    // numbers its file name and not a folder's.
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();
    std::string stem = path.substr(0, dot);
    const std::string extension = path.substr(dot);
    std::size_t digits = 0;
    while (digits < kMaxDigits && stem.size() - digits > nameStart &&
           std::isdigit(static_cast<unsigned char>(stem[stem.size() - digits - 1])))
        ++digits;
    if (digits == 0) {
        stem += '0';
        digits = 1;
    }
    const unsigned long number = (std::stoul(stem.substr(stem.size() - digits)) + 1) % kNumberWrap;
    char text[16];
    std::snprintf(text, sizeof text, "%0*lu", static_cast<int>(digits), number);
    return stem.substr(0, stem.size() - digits) + text + extension;
}

std::optional<std::set<std::string>> FolderNames(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename().string());
    if (error)
        return std::nullopt;
    return names;
}

std::set<std::string> FolderFileNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const std::string& name : FolderNames(folder).value_or(std::set<std::string>{}))
        names.insert(LowerCase(name));
    return names;
}

std::optional<std::string> NextFreeNumberedPath(const std::string& path, NumberStep step)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::optional<std::set<std::string>> taken = FolderNames(folder.empty() ? "." : folder.string());
    if (!taken)
        return std::nullopt;
    // The count meets each taken name once before it comes round to a name
    // it has met: one try more than they number finds a free name or shows
    // that none can be reached.
    std::string candidate = path;
    for (std::size_t tries = 0; tries <= taken->size(); ++tries) {
        candidate = step(candidate);
        if (!taken->count(std::filesystem::path(candidate).filename().string()))
            return candidate;
    }
    return std::nullopt;
}

UniquePathFinder::UniquePathFinder(const std::vector<std::string>& listed)
{
    for (const std::string& path : listed)
        listed_.insert(LowerCase(path));
}

bool UniquePathFinder::Taken(const std::string& path)
{
    if (listed_.count(LowerCase(path)))
        return true;
    if (!checkDisk_)
        return false;
    const std::string folder = FolderOf(path);
    if (!folderRead_ || folder != folder_) {
        folder_ = folder;
        folderNames_ = FolderFileNames(folder);
        folderRead_ = true;
    }
    return folderNames_.count(LowerCase(NameOf(path))) != 0;
}

std::string UniquePathFinder::Unique(const std::string& path)
{
    std::string candidate = path;
    if (!Taken(candidate))
        return candidate;
    // The numbers only grow until they wrap, so each taken name is met at
    // most once: the loop ends within their count.
    const std::size_t limit = listed_.size() + folderNames_.size() + 1;
    for (std::size_t i = 0; i < limit && Taken(candidate); ++i)
        candidate = NextNumberedPath(candidate);
    return candidate;
}

} // namespace koedit
