// The File menu's three timeline export commands, routed by the main frame
// to the export front ends through the view's port.
#pragma once

#include "koedit/editorport.h"
#include "platform/ui/commands.h"

#include <functional>

namespace koedit {

// Which converters are present is decided once, when this is called.
void RegisterExportCommands(ui::CommandRouter& commands, std::function<EditorPort*()> port);

} // namespace koedit
