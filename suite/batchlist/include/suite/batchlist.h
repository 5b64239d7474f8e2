// The batch capture list without a window: its rows, the .cbl text file they
// are saved to and loaded from, and the tape index lists (.rnl) imported as
// rows. The editor's capture dialog and KoVideo's batch capture share it.
#pragma once

#include "suite/timecodetext.h"

#include <optional>
#include <string>
#include <vector>

namespace koedit {

inline constexpr std::size_t kMaxBatchRows = 1000;
// The longest file name and folder a row takes; a longer one is refused
// with a message, never cut.
inline constexpr std::size_t kMaxBatchPath = 260;

enum class CaptureMode { Batch = 0, Seamless = 1 };

// One row: a tape range (batch) or a fixed length (seamless) and its file.
struct BatchEntry {
    LONG in = 0;       // first tape frame; unused in seamless mode
    LONG out = 0;      // batch: last frame; seamless: duration - 1
    LONG duration = 0; // frames to capture
    std::string fileName;
    std::string folder; // without a trailing '/', except the root "/"

    std::string FullPath() const;
};

// Folder and file name of a path: the folder keeps no trailing '/' unless it
// is the root.
BatchEntry SplitRowPath(const std::string& path);

// The capture dialog's reading of a typed time code: "--:--:--:--" and
// "--:--:--;--" give -1 and stay; any other text is rewritten as the time
// code of the frame it gives (0 on an overflow).
LONG ParseCaptureTimecode(std::string& text, VideoFlags flags);

// A .cbl file: a header and rule line, then one line per row with its
// number, In ("--:--:--:--" in seamless mode), Out, Duration and full path,
// lines ended by CR LF. False when it cannot be written.
bool SaveBatchList(const std::string& path, CaptureMode mode, const std::vector<BatchEntry>& rows, VideoFlags flags);

struct BatchListContents {
    CaptureMode mode = CaptureMode::Batch;
    std::vector<BatchEntry> rows; // at most kMaxBatchRows
};
// The rows of a .cbl file by its reading rules (comment, empty and broken
// lines skipped; the first accepted line sets the mode); nullopt when the
// file cannot be opened or no line is accepted.
std::optional<BatchListContents> LoadBatchList(const std::string& path, VideoFlags flags);

// A tape index list's entries as tape ranges (In and Out frames in the
// entries' order, Out >= In). Its version and standard words are not
// checked. nullopt when the file cannot be opened or is not an index list
// (a damaged one included).
struct TapeRange {
    LONG in, out;
};
// requiredCodec: the thumbnail codec library the entries need loaded (the
// capture program's rule); when it is missing nothing is read and *failure
// names it.
std::optional<std::vector<TapeRange>> ReadIndexListRanges(const std::string& path, VideoFlags flags,
                                                          const char* requiredCodec = nullptr,
                                                          std::string* failure = nullptr);

} // namespace koedit
