// Files dropped on the editor: the clips among them, folders walked; the
// question that stops a long run of added clips.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

namespace koedit {

// True for a name with a clip extension (AVI, WAV, still image, colour
// clip, title, MPEG), in either case.
bool HasClipExtension(const std::string& path);
// The clips of a drop: plain names with a clip extension as they stand;
// a folder's files (names not starting with ".") before its sub-folders,
// depth first. Symbolic links to folders are not followed, so a link loop
// cannot make the walk endless.
std::vector<std::string> CollectDroppedClips(const std::vector<std::string>& names);

// While clips are added one by one: Esc held and the user's yes to the
// question (yes/no, question icon) end the adding.
bool EscapeStopsAdding(HWND owner, const char* question, const char* caption);

} // namespace koedit
