// A Browse button beside the edit of a file to write.
#pragma once

#include "platform/ui/dialog.h"

#include <string>

namespace ui {

// The save dialog on the name in dialog's edit id (filter and defaultExt as
// a FileDialogRequest has them); a name chosen replaces it.
void BrowseSaveName(Dialog& dialog, int id, const std::string& filter, const std::string& defaultExt);

} // namespace ui
