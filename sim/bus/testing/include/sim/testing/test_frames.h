// DV frames and tapes for the bus and link tests: blank-formatted frames that
// carry a time code, a track number and their own index as a marker.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/tape.h"

namespace sim::test {

// The marker sits in the first video block of the first DIF sequence.
constexpr std::size_t kMarkerOffset = 7 * 80 + 3;

inline std::vector<std::uint8_t> make_frame(VideoStandard standard, std::int64_t marker, std::int64_t timecode_frame,
                                            std::int64_t track_frame = 0)
{
    std::vector<std::uint8_t> frame(dv_frame_size(standard));
    format_blank_frame(frame.data(), standard);
    write_subcode_timecode(frame.data(), standard, timecode_from_frame(timecode_frame, standard, false));
    write_track_number(frame.data(), standard, static_cast<std::uint32_t>(track_frame * dv_tracks_per_frame(standard)));
    std::memcpy(frame.data() + kMarkerOffset, &marker, sizeof marker);
    return frame;
}

inline std::int64_t marker_of(const std::uint8_t* frame)
{
    std::int64_t marker;
    std::memcpy(&marker, frame + kMarkerOffset, sizeof marker);
    return marker;
}

inline std::int64_t timecode_frame_of(const std::uint8_t* frame, VideoStandard standard)
{
    auto tc = read_subcode_timecode(frame, standard);
    return tc ? frame_from_timecode(*tc, standard) : -1;
}

// A private folder for one test, removed at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kova-sim-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};

// A tape of `count` frames whose markers are their indexes, whose time code
// starts at `first_timecode` frames and whose track numbers count from 0.
inline std::string make_tape(const TempDir& dir, const std::string& name, VideoStandard standard, int count,
                             std::int64_t first_timecode = 0)
{
    std::string path = dir.file(name);
    std::string error;
    auto tape = TapeFile::create(path, standard, &error);
    EXPECT_TRUE(tape) << error;
    for (int i = 0; tape && i < count; ++i)
        EXPECT_TRUE(tape->write_frame(i, make_frame(standard, i, first_timecode + i, i).data()));
    return path;
}

} // namespace sim::test
