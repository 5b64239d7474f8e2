// The places a capture can go in place of drive letters: the mounted file
// systems the user can write to, and the one the capture folder lies on.
#pragma once

#include <string>
#include <vector>

namespace koedit {

// Mount points of writable disk file systems (not the kernel's pseudo file
// systems), from the mount table, in its order; `folder`'s own mount point
// is always among them.
std::vector<std::string> ListCaptureDrives(const std::string& folder);
// The mount point a path lies on ("/" when none is known).
std::string DriveOf(const std::string& path);

} // namespace koedit
