// What a simulated family board sent: one record per frame the board's
// hardware output, appended to the file named by the board's settings
// (section "Capture", key "File" of "tvboard.ini"), for tests to read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::families {

struct sent_frame {
    std::int32_t frame = 0;            // the board's played count
    std::uint64_t picture_hash = 0;    // FNV-1a of the YUY2 picture
    std::int32_t layout_errors = 0;    // frame audio headers that did not match their samples
    std::int32_t centre_luma = 0;      // Y of the picture's middle pixel
    std::vector<std::int16_t> samples; // the frame's audio, interleaved stereo
};

// FNV-1a, 64 bits.
std::uint64_t picture_hash(const void* data, std::size_t size);

// Every record of a capture file (empty when it cannot be read).
std::vector<sent_frame> read_capture(const std::string& path);

} // namespace sim::families
