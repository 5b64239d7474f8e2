// Numbered file names: "ttl0000.tdf" becomes "ttl0001.tdf"
// (suite/numberedpath.h), and the next free one in a folder is proposed for
// saving.
#pragma once

#include <optional>
#include <string>

namespace koedit {

// The first name after first (first's own number excluded) that is not in
// the folder, read once. Nothing when the folder cannot be read or every
// number is taken.
std::optional<std::string> NextFreeNumberedName(const std::string& folder, const std::string& first);

} // namespace koedit
