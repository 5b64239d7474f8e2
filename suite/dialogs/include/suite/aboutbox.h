// The About box ("Version Information", template 100) that the editor and
// KoVideo share: the program's title, then memory, free disk and capture
// time, each value under the control id its program gives it.
#pragma once

#include "platform/ui/dialog.h"

#include <memory>

namespace koedit {

struct AboutBoxForm {
    const char* title;
    int width; // the values take what the labels leave
    int memoryId, diskId, captureTimeId;
};

std::unique_ptr<ui::Dialog> MakeAboutBox(QWidget* parent, const AboutBoxForm& form);

} // namespace koedit
