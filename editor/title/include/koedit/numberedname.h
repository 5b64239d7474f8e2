// Numbered file names: "ttl0000.tdf" becomes "ttl0001.tdf", and the next
// free one in a folder is proposed for saving.
#pragma once

#include <optional>
#include <string>

namespace koedit {

// Advances the number at the end of the path's file name (the last 8
// digits at most; "0" is appended to a name without digits), keeping its
// width and wrapping at 100000000. name gets the new file name with its
// extension. False, with nothing changed, for an empty path.
bool NextNumberedPathAndName(std::string& path, std::string* name = nullptr);

// The first name after first (first's own number excluded) that is not in
// the folder, read once. Nothing when the folder cannot be read or every
// number is taken.
std::optional<std::string> NextFreeNumberedName(const std::string& folder, const std::string& first);

} // namespace koedit
