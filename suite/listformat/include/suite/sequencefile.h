// The smart playback bridge's list msp.dvc in its plain layout (version, a
// skipped word, Main AV with its level keys, Insert AV, the two Ex Audio
// rows), as KoVideo and the editor read it: a file cut short gives what
// came before the cut and says so; each reader decides what a cut means.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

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

} // namespace kovideo
