// What the render tests share: the frames of a rendered effect file, checked
// record by record, and DV frames decoded by ffmpeg.
#pragma once

#include "kova/testsupport.h"
#include "mediatest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace rendertest {

// The frames of the first count records; every record must be "00db" with
// the frame size.
inline std::vector<mediatest::Frame> Records(const std::string& path, std::size_t count, std::size_t frameSize)
{
    const std::string bytes = kova::test::ReadFileBytes(path);
    std::vector<mediatest::Frame> frames;
    EXPECT_GE(bytes.size(), count * (frameSize + 8)) << path;
    for (std::size_t n = 0; n < count && (n + 1) * (frameSize + 8) <= bytes.size(); ++n) {
        const char* record = bytes.data() + n * (frameSize + 8);
        const std::string size(record + 4, 4);
        EXPECT_EQ(std::string(record, 4), "00db") << n;
        EXPECT_EQ(size, std::string({static_cast<char>(frameSize), static_cast<char>(frameSize >> 8),
                                     static_cast<char>(frameSize >> 16), static_cast<char>(frameSize >> 24)}))
            << n;
        frames.emplace_back(record + 8, record + 8 + frameSize);
    }
    return frames;
}

// The pictures of DV frames as ffmpeg decodes them: packed 4:2:2 (YUYV),
// one picture after the other.
inline std::vector<BYTE> DecodeWithFfmpeg(const std::vector<mediatest::Frame>& frames, const std::string& folder)
{
    const std::string in = folder + "/decode.dv";
    const std::string out = folder + "/decode.yuv";
    {
        std::ofstream file(in, std::ios::binary);
        for (const mediatest::Frame& frame : frames)
            file.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
    EXPECT_EQ(mediatest::Run("ffmpeg", {"-v", "error", "-y", "-f", "dv", "-i", in, "-f", "rawvideo", "-pix_fmt",
                                        "yuyv422", out}),
              0);
    const std::string bytes = kova::test::ReadFileBytes(out);
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

} // namespace rendertest
