// Sequence files KoVideo plays as one list: the smart playback bridge's
// msp.dvc, read in its plain layout (version, a skipped word, Main AV with
// its level keys, Insert AV, the two Ex Audio rows), and the editor's .dvc
// projects, which only the editor's project reader understands.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class CMltAvi;

namespace kovideo {

struct SequenceLevelKey {
    DWORD frame = 0;
    WORD level = 0;
};

struct SequenceClip {
    std::string path;
    DWORD in = 0, out = 0;
    DWORD start = 0; // timeline frame; Insert AV and Ex Audio only
    WORD startLevel = 0, endLevel = 0;
    std::vector<SequenceLevelKey> keys;
};

struct SequenceFile {
    DWORD version = 0;
    std::optional<DWORD> audioRate; // files above version 258 carry one
    std::vector<SequenceClip> main, insert;
    std::array<std::vector<SequenceClip>, 2> exAudio;
    bool cut = false; // the file ended inside a section
};

// The bridge's list: a file named msp.dvc (either case).
bool IsSmartPlayListFile(const std::string& path);

// Nothing when the file does not open or is shorter than its head.
std::optional<SequenceFile> DecodeSequenceFile(const std::string& bytes);
std::optional<SequenceFile> ReadSequenceFile(const std::string& path);

// The clips into a cleared engine: entries that do not load are passed
// over, and the level calls count only those that loaded. The number of
// Main AV entries loaded.
DWORD LoadSequenceIntoEngine(const SequenceFile& file, CMltAvi& engine);

// The editor's own project (.dvc but not msp.dvc) into the engine through
// the editor's project reader. False with reason set when it cannot be read.
bool LoadProjectIntoEngine(const std::string& path, CMltAvi& engine, std::string& reason);

} // namespace kovideo
