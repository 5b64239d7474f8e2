// The engine's temporary DV files ("%sKova%x%x.tmp"): stills opened from
// memory, rendered transitions and titles, generated clips. Placed in the
// first configured temporary folder with room (GetEngineSettings().tempFolders, else
// the system's), named from two counters in tirvane.ini so that names are
// not reused across runs, created exclusively, and cleaned up by pattern.
// Generated clips a project keeps are renamed to ".dvf"; their numbers are
// skipped.
#pragma once

#include "media/enginemessages.h"
#include "platform/wintypes.h"

#include <string>

// A new, empty file with room beside it for frames DV frames. When no
// folder has room (after one clean-up) or the file cannot be created, the
// cause, which has been reported.
EngineResult MakeTempFileName(std::string& nameOut, LONG frames);
// Deletes "Kova*.<extension>" in a folder, except files a running program
// holds open.
void DeleteTempFilesIn(const std::string& folder, const std::string& extension);
// The same in every configured temporary folder and the system's.
void DeleteStaleTempFiles(const std::string& extension);
// Creates the folder (one level) when it does not exist.
void EnsureDirectory(const std::string& folder);
