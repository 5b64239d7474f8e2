// KoVideo's sequences into its engine: the bridge's msp.dvc as read by
// the list format, and the editor's .dvc projects through the editor's own
// project reader.
#pragma once

#include "suite/sequencefile.h"

#include <string>

class CMltAvi;

namespace kovideo {

// The clips into a cleared engine: entries that do not load are passed
// over, and the level calls count only those that loaded. The number of
// Main AV entries loaded.
DWORD LoadSequenceIntoEngine(const SequenceFile& file, CMltAvi& engine);

// The editor's own project (.dvc but not msp.dvc) into the engine through
// the editor's project reader, with its transitions and titles: those whose
// rendered file the project names take it, the others are rendered now.
// False with reason set when it cannot be read.
bool LoadProjectIntoEngine(const std::string& path, CMltAvi& engine, std::string& reason);

// The transitions and titles the load rendered let go and their temporary
// files deleted; files the project named stay.
void DeleteRenderedTempFiles(CMltAvi& engine);

} // namespace kovideo
