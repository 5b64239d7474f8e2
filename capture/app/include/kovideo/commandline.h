// KoVideo's command line: "/335 [n]" (a clip job of the editor, shown at
// frame n), "/345" (the smart playback player), or a file to open; and the
// names a document may have.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

namespace kovideo {

enum class StartMode { Normal, EditorJob, Player };

struct CommandLine {
    StartMode mode = StartMode::Normal;
    // The frame after "/335"; -1 when none was given (the job's in point).
    LONG jobFrame = -1;
    // A file for the framework to open (the whole line); empty for none.
    std::string file;
};

// The program's arguments as one line, blanks between them, as the system
// hands it to a program.
std::string RawCommandLine(const std::vector<std::string>& args);
// Only the line's first characters count, leading blanks included: "/335"
// then one character skipped and the rest read as a decimal frame number,
// which must be digits within 31 bits (else it counts as not given);
// "/345" whatever follows; anything else a file name.
CommandLine ParseCommandLine(const std::string& raw);

// A document name ends in ".avi" or ".dvc", in either case, after at least
// one more character.
bool IsClipDocumentName(const std::string& path);
bool IsSequenceName(const std::string& path);
// The same rule for a clip (".avi") and a play list file (".pls").
bool IsAviName(const std::string& path);
bool IsPlayListName(const std::string& path);

// The link header's file name field: 256 bytes, its terminator included.
inline constexpr std::size_t kLinkFileField = 256;
inline bool FitsLinkFileField(const std::string& path) { return path.size() < kLinkFileField; }
// The job records of the link block.
inline constexpr DWORD kLinkJobRecords = 16;

} // namespace kovideo
