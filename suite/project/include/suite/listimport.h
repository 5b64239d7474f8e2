// The two clip lists the editor imports: the smart playback list msp.dvc
// that KovaSP writes into the user's temporary folder, and KoVideo's play
// lists (.pls), read by the format module KoVideo reads them with; a list
// whose counts or lengths run past its end is refused whole here.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <string>
#include <vector>

namespace koedit {

struct ListClip {
    std::string path;
    DWORD in = 0, out = 0; // out inclusive
    bool operator==(const ListClip&) const = default;
};

inline constexpr const char* kSmartPlayListName = "msp.dvc";

// The smart playback list's path: the user's temporary folder (empty when
// there is none of this user's own).
std::string SmartPlayListPath();

// The clips of a smart playback list in the order the bin takes them: the
// Main AV records, then those of Insert AV, Ex Audio 1 and Ex Audio 2.
std::optional<std::vector<ListClip>> ParseSmartPlayList(const std::vector<BYTE>& bytes);

struct PlayList {
    DWORD version = 0;
    DWORD audioMode = 0;
    std::vector<ListClip> clips;
};

std::optional<PlayList> ParsePlayList(const std::vector<BYTE>& bytes);

// The play list entries a timeline takes: names longer than four bytes
// ending in "avi", either case.
bool IsPlayListAvi(const std::string& path);

} // namespace koedit
