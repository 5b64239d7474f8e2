// Numbered file names: capture.avi -> capture1.avi, Clip99 -> Clip100, the
// first free numbered name of a folder, and a path made unique against the
// rows of a list and the files of its folder, the folder read once.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace koedit {

// The trailing digits of the name (at most the last 8) plus one, with the
// former digit count kept by leading zeros; a name without digits gets "0"
// first, so "capture" becomes "capture1". 99999999 wraps to 0.
std::string NextNumberedPath(const std::string& path);

// The names of the files in a folder as they stand; nothing when it cannot
// be read, so that an unread folder is never taken for an empty one.
std::optional<std::set<std::string>> FolderNames(const std::string& folder);

// One step of a numbering rule: the path with its number counted on.
using NumberStep = std::string (*)(const std::string& path);

// The first path after path (its own name is never taken) that step reaches
// and that no file of its folder is named, compared exactly; the folder is
// read once. Nothing when the folder cannot be read, since a name taken
// there blindly could overwrite a file, or when every name reached is taken.
std::optional<std::string> NextFreeNumberedPath(const std::string& path, NumberStep step = NextNumberedPath);

// What the user is told when a numbering gives no name.
constexpr const char* kNoFreeFileName = "No free file name could be found in the folder.";

class UniquePathFinder {
public:
    // listed: the full paths of the list's rows (compared without case).
    explicit UniquePathFinder(const std::vector<std::string>& listed);
    // Also counts the files present in the path's folder (read once per
    // folder, names compared without case) as taken.
    void CheckDisk(bool on) { checkDisk_ = on; }
    // path numbered on while it is taken. Nothing when the folder is to be
    // checked but cannot be read, since a name taken blindly could
    // overwrite a file, or when every name reached is taken.
    std::optional<std::string> Unique(const std::string& path);

private:
    bool ReadFolder(const std::string& folder);
    bool Taken(const std::string& path) const;

    std::set<std::string> listed_;
    std::string folder_;
    std::set<std::string> folderNames_;
    bool folderRead_ = false;
    bool checkDisk_ = false;
};

std::string LowerCase(std::string text);

} // namespace koedit
