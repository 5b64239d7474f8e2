#include "sim/tape.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tool.h"

using namespace sim;

namespace {

std::vector<std::uint8_t> stamped(VideoStandard s, int n)
{
    std::vector<std::uint8_t> f(dv_frame_size(s));
    format_blank_frame(f.data(), s);
    write_subcode_timecode(f.data(), s, timecode_from_frame(n, s, false));
    write_track_number(f.data(), s, static_cast<std::uint32_t>(n) * dv_tracks_per_frame(s));
    return f;
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(TapeFile, CreateWriteReopenRead)
{
    tapetest::TempDir dir;
    const std::string path = dir.file("t.dv");
    std::string error;
    {
        auto tape = TapeFile::create(path, VideoStandard::PAL, &error);
        ASSERT_TRUE(tape) << error;
        EXPECT_EQ(tape->frame_count(), 0);
        for (int n = 0; n < 3; ++n)
            ASSERT_TRUE(tape->write_frame(n, stamped(VideoStandard::PAL, n).data()));
        // Overwriting in the middle keeps the length.
        ASSERT_TRUE(tape->write_frame(1, stamped(VideoStandard::PAL, 7).data()));
        EXPECT_EQ(tape->frame_count(), 3);
    }
    auto tape = TapeFile::open(path, &error);
    ASSERT_TRUE(tape) << error;
    EXPECT_EQ(tape->standard(), VideoStandard::PAL);
    EXPECT_EQ(tape->frame_size(), 144000u);
    EXPECT_EQ(tape->frame_count(), 3);
    std::vector<std::uint8_t> f(tape->frame_size());
    ASSERT_TRUE(tape->read_frame(1, f.data()));
    EXPECT_EQ(read_track_number(f.data(), VideoStandard::PAL), 7u * 12);
    ASSERT_TRUE(tape->read_frame(2, f.data()));
    EXPECT_EQ(read_subcode_timecode(f.data(), VideoStandard::PAL)->frames, 2);
    EXPECT_FALSE(tape->read_frame(3, f.data()));
    EXPECT_FALSE(tape->read_frame(-1, f.data()));
}

TEST(TapeFile, WritingPastTheEndLeavesBlankTapeBetween)
{
    tapetest::TempDir dir;
    std::string error;
    auto tape = TapeFile::create(dir.file("gap.dv"), VideoStandard::NTSC, &error);
    ASSERT_TRUE(tape) << error;
    ASSERT_TRUE(tape->write_frame(0, stamped(VideoStandard::NTSC, 0).data()));
    ASSERT_TRUE(tape->write_frame(4, stamped(VideoStandard::NTSC, 4).data()));
    EXPECT_EQ(tape->frame_count(), 5);
    std::vector<std::uint8_t> f(tape->frame_size());
    for (int n = 1; n < 4; ++n) {
        ASSERT_TRUE(tape->read_frame(n, f.data()));
        EXPECT_TRUE(is_blank_frame(f.data(), VideoStandard::NTSC)) << n;
    }
    ASSERT_TRUE(tape->read_frame(4, f.data()));
    EXPECT_EQ(read_track_number(f.data(), VideoStandard::NTSC), 40u);
}

TEST(TapeFile, PartialFrameAtTheEndIsNotCounted)
{
    tapetest::TempDir dir;
    const std::string path = dir.file("cut.dv");
    std::vector<std::uint8_t> f = stamped(VideoStandard::NTSC, 0);
    write_file(path, std::string(f.begin(), f.end()) + std::string(f.begin(), f.begin() + 5000));
    std::string error;
    auto tape = TapeFile::open(path, &error);
    ASSERT_TRUE(tape) << error;
    EXPECT_EQ(tape->standard(), VideoStandard::NTSC);
    EXPECT_EQ(tape->frame_count(), 1);
}

TEST(TapeFile, BadInputGivesAClearError)
{
    tapetest::TempDir dir;
    std::vector<std::uint8_t> f = stamped(VideoStandard::PAL, 0);
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"empty.dv", "", "not DV"},
        {"text.dv", std::string(200000, 'x'), "not DV"},
        {"short.dv", std::string(f.begin(), f.begin() + 120000), "shorter than one DV frame"},
    };
    for (const Case& c : cases) {
        write_file(dir.file(c.name), c.bytes);
        std::string error;
        EXPECT_FALSE(TapeFile::open(dir.file(c.name), &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(TapeFile::open(dir.file("missing.dv"), &error));
    EXPECT_NE(error.find("missing.dv"), std::string::npos) << error;
    EXPECT_FALSE(TapeFile::open(dir.file(""), &error));

    // Not files at all: refused at once, a FIFO without waiting for a writer.
    ASSERT_EQ(mkfifo(dir.file("fifo.dv").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder.dv").c_str(), 0700), 0);
    for (const std::string& path : {dir.file("fifo.dv"), dir.file("folder.dv"), std::string("/dev/null")}) {
        error.clear();
        EXPECT_FALSE(TapeFile::open(path, &error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

TEST(TapeFile, WhatHappensToTheFileInTheDeckIsTold)
{
    tapetest::TempDir dir;
    std::vector<std::uint8_t> f = stamped(VideoStandard::NTSC, 0);
    const std::string frame(f.begin(), f.end());
    struct Case {
        const char* name;
        void (*change)(const std::string& path, const std::string& frame);
        const char* says;
    } cases[] = {
        {"deleted", [](const std::string& path, const std::string&) { unlink(path.c_str()); }, "was deleted"},
        {"cut", [](const std::string& path, const std::string&) { ASSERT_EQ(truncate(path.c_str(), 1000), 0); },
         "was cut to 0 frames"},
        {"replaced",
         [](const std::string& path, const std::string& frame) {
             write_file(path + ".new", frame + frame);
             ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
         },
         "was replaced"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".dv");
        write_file(path, frame + frame);
        std::string error;
        auto tape = TapeFile::open(path, &error);
        ASSERT_TRUE(tape) << error;
        EXPECT_EQ(tape->problem(), "") << c.name;
        c.change(path, frame);
        EXPECT_NE(tape->problem().find(c.says), std::string::npos) << c.name << ": " << tape->problem();
    }
}
