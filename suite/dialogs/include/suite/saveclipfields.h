// What the editor's and KoVideo's save clip dialogs show as a copy begins:
// the clip copied from, its range, where it goes and the position copied,
// the progress bar at 0 and the focus on Cancel. Each dialog keeps its own
// template and control ids.
#pragma once

#include "platform/ui/dialog.h"

#include <string>

namespace koedit {

struct SaveClipFields {
    int progress, from, in, out, duration, to, status;
};

struct SaveClipStart {
    std::string from, in, out, duration, to, status;
};

void ShowSaveClipStart(ui::Dialog& dialog, const SaveClipFields& ids, const SaveClipStart& texts);

} // namespace koedit
