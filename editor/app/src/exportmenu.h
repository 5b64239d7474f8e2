// The File menu's three timeline export commands, routed by the main frame
// to the export front ends through the view's port, and the six commands
// that save a clip of the bin or the timeline, or the whole timeline, as an
// AVI or reference AVI.
#pragma once

#include "koedit/editorport.h"
#include "koedit/exportcommands.h"
#include "platform/ui/commands.h"

#include <functional>
#include <string>

namespace koedit {

class CTrelmView;

// No capture runs on the board and no synchronous recording.
bool DriverIdleForExport();

// Which converters are present is decided once, when this is called. tell
// shows the end of each export ("MPEG file written: <path>").
void RegisterExportCommands(ui::CommandRouter& commands, std::function<EditorPort*()> port,
                            std::function<void(const std::string&)> tell);
// The text of an export's end; empty for a failure, which was shown already.
std::string ExportEndText(const char* kind, const ExportResult& result);

// ID_TIMELINE_CREATE_AVI and ID_TIMELINE_CREATE_REF_AVI (the timeline), ID_BIN_CREATE_AVI and ID_BIN_CREATE_REF_AVI
// (the bin's context item), ID_CLIP_CREATE_AVI and ID_CLIP_CREATE_REF_AVI (the timeline clip its menu chose).
void RegisterSaveAsCommands(ui::CommandRouter& commands, std::function<CTrelmView*()> view);

} // namespace koedit
