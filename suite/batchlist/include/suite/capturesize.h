// What a capture file takes on disk: bytes per frame with its audio, the
// frames that fit a byte count, the per-file limit, the seamless rows that
// fill a drive, and byte counts as text.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace koedit {

struct CaptureSizeModel {
    bool pal = false;
    bool trackAudio = false; // the audio of tracks 3 and 4 as a WAV file beside each AVI
    bool separate = false;   // "SeparateCapture": reference AVI capture
    int capLimit = 2;        // "CapLimit" in GiB

    LONG AudioBytesPerFrame() const;
    LONG WavHeaderBytes() const { return trackAudio ? 44 : 0; }
    LONG BytesToFrames(std::uint64_t bytes) const;
    std::uint64_t FramesToBytes(LONG frames) const;
    std::uint64_t PerFileLimit() const;
};

// The byte counts of the seamless rows a drive's free space holds: full
// rows of the limit, then the remainder, while the list (holding `existing`
// rows) stays within its 1000. Nothing for a limit of 0.
std::vector<std::uint64_t> SeamlessRowBytes(std::uint64_t freeBytes, std::uint64_t limit, std::size_t existing);

// "%u bytes", "%.1fKB (%.f,%03.f bytes)" and so on up to GB; "%eKB" from
// 10^12 on.
std::string FormatByteSize(std::uint64_t bytes);

} // namespace koedit
