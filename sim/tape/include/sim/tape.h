// A tape for the simulated deck: a file of raw DV frames (what `ffprobe -f dv`
// reads), with the subcode, VAUX and AAUX packs a camcorder records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sim {

enum class VideoStandard { NTSC, PAL };

constexpr std::size_t dv_frame_size(VideoStandard s) { return s == VideoStandard::NTSC ? 120000 : 144000; }

struct TapeTimecode {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool drop_frame = false;
};

struct RecordingDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class TapeFile {
public:
    // Opens an existing tape; the standard comes from the first frame's header.
    // Returns null (with a message in *error) when the file is missing or not DV.
    static std::unique_ptr<TapeFile> open(const std::string& path, std::string* error);
    // Makes an empty tape (for recording) of the given standard.
    static std::unique_ptr<TapeFile> create(const std::string& path, VideoStandard standard, std::string* error);

    virtual ~TapeFile() = default;
    virtual VideoStandard standard() const = 0;
    std::size_t frame_size() const { return dv_frame_size(standard()); }
    virtual std::int64_t frame_count() const = 0;
    // False past the end. A blank stretch reads as a frame that is_blank_frame() reports.
    virtual bool read_frame(std::int64_t index, std::uint8_t* dst) const = 0;
    // Writes (overwrites or extends) one frame; false on a write error.
    virtual bool write_frame(std::int64_t index, const std::uint8_t* src) = 0;
};

// Pack readers for one frame of the given standard.
bool is_blank_frame(const std::uint8_t* frame, VideoStandard standard);
std::optional<TapeTimecode> read_subcode_timecode(const std::uint8_t* frame, VideoStandard standard);
std::optional<std::uint32_t> read_track_number(const std::uint8_t* frame, VideoStandard standard);
std::optional<RecordingDate> read_recording_date(const std::uint8_t* frame, VideoStandard standard);

} // namespace sim
