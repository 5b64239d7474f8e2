// An open or save dialog of the editor that starts in a folder kept in the
// settings file and keeps the folder the user ended in.
#pragma once

#include "platform/wintypes.h"

#include <string>

namespace koedit {

// The chosen path, empty when cancelled; the "Config" key takes the chosen
// file's folder, or the current folder after a cancel. An empty title is
// the toolkit's own.
std::string AskForFile(HWND owner, bool open, const char* key, const char* filter, const char* ext, DWORD flags,
                       const char* title = "");

} // namespace koedit
