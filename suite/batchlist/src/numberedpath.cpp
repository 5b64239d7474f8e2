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

bool UniquePathFinder::ReadFolder(const std::string& folder)
{
    if (folderRead_ && folder == folder_)
        return true;
    const std::optional<std::set<std::string>> names = FolderNames(folder);
    if (!names)
        return false;
    folderNames_.clear();
    for (const std::string& name : *names)
        folderNames_.insert(LowerCase(name));
    folder_ = folder;
    folderRead_ = true;
    return true;
}

bool UniquePathFinder::Taken(const std::string& path) const
{
    return listed_.count(LowerCase(path)) != 0 || (checkDisk_ && folderNames_.count(LowerCase(NameOf(path))) != 0);
}

std::optional<std::string> UniquePathFinder::Unique(const std::string& path)
{
    // The numbering keeps the folder, so one reading serves every try.
    if (checkDisk_ && !ReadFolder(FolderOf(path)))
        return std::nullopt;
    // The numbers only grow until they wrap, so each taken name is met at
    // most once: one try more than they number finds a free name.
    const std::size_t limit = listed_.size() + (checkDisk_ ? folderNames_.size() : 0) + 1;
    std::string candidate = path;
    for (std::size_t i = 0; i < limit; ++i, candidate = NextNumberedPath(candidate))
        if (!Taken(candidate))
            return candidate;
    return std::nullopt;
}

} // namespace koedit
