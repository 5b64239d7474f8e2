// The play-list file msp.dvc: a project file of version 256 with only the
// Main AV and Ex Audio 1 rows, little-endian, field by field.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

namespace kovasp {

inline constexpr const char* kPlayListName = "msp.dvc";
// The file keeps a path's length in 8 bits.
inline constexpr std::size_t kMaxPathBytes = 255;

struct MainAvEntry {
    std::string path;
    DWORD in = 0, out = 0; // out: the last frame included
    WORD startLevel = 100, endLevel = 100;
};

struct ExAudioEntry {
    std::string path;
    DWORD in = 0, out = 0;
    DWORD start = 0; // timeline frame
};

// The file's bytes; empty when a path does not fit its 8-bit length.
std::string EncodePlayList(const std::vector<MainAvEntry>& video, const std::vector<ExAudioEntry>& audio);

// Writes the bytes as folder + msp.dvc: into a temporary name of the same
// folder first, then renamed over the old list, so that a player never
// reads half a list. False when it could not be written.
bool WritePlayList(const std::string& folder, const std::string& bytes);

} // namespace kovasp
