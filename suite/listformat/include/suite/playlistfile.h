// The play list file (.pls): the clips of KoVideo's play list with their in
// and out frames and the list's playback audio rate code, little-endian,
// written and read field by field. The editor reads it too.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kovideo {

inline constexpr DWORD kPlayListVersion = 256;
// A path's length is stored in one byte.
inline constexpr std::size_t kMaxPlayListPath = 255;

struct PlayListRecord {
    std::string path;
    DWORD in = 0, out = 0;
    bool operator==(const PlayListRecord&) const = default;
};

// The file's bytes; nothing when a path is longer than kMaxPlayListPath
// (tooLong, when given, gets the first such record's index).
std::optional<std::string> EncodePlayListFile(const std::vector<PlayListRecord>& records, DWORD rateCode,
                                              std::size_t* tooLong = nullptr);

enum class PlayListWrite { Written, PathTooLong, CannotWrite };

// Written into a new file beside path and renamed over it, so that a failed
// write leaves the old list as it was.
PlayListWrite WritePlayListFile(const std::string& path, const std::vector<PlayListRecord>& records, DWORD rateCode,
                                std::size_t* tooLong = nullptr);

struct PlayListContents {
    DWORD version = 0;
    DWORD rateCode = 0;
    DWORD declared = 0; // the record count the file states
    std::vector<PlayListRecord> records;
    bool cut = false; // the file ended before its last record
};

// Nothing when the file does not open or is shorter than its 12-byte head.
std::optional<PlayListContents> ReadPlayListFile(const std::string& path);
std::optional<PlayListContents> DecodePlayListFile(const std::string& bytes);

} // namespace kovideo
