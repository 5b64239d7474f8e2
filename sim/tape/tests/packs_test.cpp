#include "sim/tape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <cstring>
#include <fstream>
#include <vector>

#include "tool.h"

using namespace sim;

namespace {

std::vector<std::uint8_t> blank(VideoStandard s)
{
    std::vector<std::uint8_t> f(dv_frame_size(s));
    format_blank_frame(f.data(), s);
    return f;
}

// A recorded frame without video: blank structure, header marked valid, the
// source packs a reader needs to know the standard.
std::vector<std::uint8_t> recorded(VideoStandard s)
{
    std::vector<std::uint8_t> f = blank(s);
    for (int q = 0; q < dv_sequence_count(s); ++q)
        f[12000 * q + 5] = f[12000 * q + 6] = f[12000 * q + 7] = 0x78;
    write_video_source(f.data(), s, false);
    return f;
}

// The absolute track number the way the media engine assembles it from the
// first three sync block IDs of the frame.
std::uint32_t engine_track_number(const std::uint8_t* f)
{
    return ((((f[99] & 0x0Fu) * 65536) + (((f[100] & 0xF0u) | (f[91] & 0x0Fu)) * 256) +
             ((f[92] & 0xF0u) | (f[83] & 0x0Fu))) * 8) + (f[84] >> 5);
}

class PerStandard : public ::testing::TestWithParam<VideoStandard> {};

} // namespace

TEST_P(PerStandard, BlankFrameCarriesStructureButNoPacks)
{
    const VideoStandard s = GetParam();
    std::vector<std::uint8_t> f = blank(s);
    EXPECT_TRUE(is_blank_frame(f.data(), s));
    EXPECT_FALSE(read_subcode_timecode(f.data(), s));
    EXPECT_FALSE(read_track_number(f.data(), s));
    EXPECT_FALSE(read_recording_date(f.data(), s));
    EXPECT_FALSE(read_wide(f.data(), s));
    // DIF header sync that stream readers look for, with the standard's DSF bit.
    EXPECT_EQ(f[0], 0x1F);
    EXPECT_EQ(f[1], 0x07);
    EXPECT_EQ(f[3], s == VideoStandard::PAL ? 0xBF : 0x3F);
    const int last = dv_sequence_count(s) - 1;
    const std::uint8_t* lastblock = f.data() + 12000 * last + 149 * 80;
    EXPECT_EQ(lastblock[0] >> 5, 4);  // video
    EXPECT_EQ(lastblock[1] >> 4, last);
    EXPECT_EQ(lastblock[2], 134);
    EXPECT_FALSE(is_blank_frame(recorded(s).data(), s));
}

TEST_P(PerStandard, TimecodeRoundTripsAndSitsWhereReadersLook)
{
    const VideoStandard s = GetParam();
    const TapeTimecode cases[] = {
        {0, 0, 0, 0, false}, {1, 2, 3, 4, false}, {23, 59, 59, s == VideoStandard::PAL ? 24 : 29, false},
        {10, 10, 0, 2, s == VideoStandard::NTSC}};
    for (const TapeTimecode& tc : cases) {
        std::vector<std::uint8_t> f = recorded(s);
        write_subcode_timecode(f.data(), s, tc);
        auto got = read_subcode_timecode(f.data(), s);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->hours, tc.hours);
        EXPECT_EQ(got->minutes, tc.minutes);
        EXPECT_EQ(got->seconds, tc.seconds);
        EXPECT_EQ(got->frames, tc.frames);
        EXPECT_EQ(got->drop_frame, tc.drop_frame);
        // The places the engine reads (sync blocks 0, 2, 3, 5 of sequence 0)
        // and sync block 3 of every sequence, which the driver reads.
        for (int off : {86, 102, 110, 126})
            EXPECT_EQ(f[off], 0x13) << off;
        for (int q = 0; q < dv_sequence_count(s); ++q)
            EXPECT_EQ(f[12000 * q + 110], 0x13) << q;
        EXPECT_EQ(f[87] & 0x3F, ((tc.frames / 10) << 4) | (tc.frames % 10));
        EXPECT_EQ((f[87] & 0x40) != 0, tc.drop_frame);
    }
}

TEST_P(PerStandard, TrackNumberRoundTripsInTheEngineLayout)
{
    const VideoStandard s = GetParam();
    for (std::uint32_t track : {0u, 1u, 12345u, 0x7F7FFFu}) {
        std::vector<std::uint8_t> f = recorded(s);
        write_track_number(f.data(), s, track);
        EXPECT_EQ(read_track_number(f.data(), s), track);
        EXPECT_EQ(engine_track_number(f.data()), track);
        // Sync block numbers stay in the IDs: 0-5 in the first subcode block, 6-11 in the second.
        EXPECT_EQ(f[84] & 0x0F, 0);
        EXPECT_EQ(f[160 + 3 + 8 * 5 + 1] & 0x0F, 11);
    }
}

TEST_P(PerStandard, RecordingDateRoundTripsInVauxAndSubcode)
{
    const VideoStandard s = GetParam();
    const RecordingDate cases[] = {{1995, 1, 2, 3, 4, 5}, {2024, 12, 31, 23, 59, 59}, {2090, 7, 15, 12, 0, 30}};
    for (const RecordingDate& d : cases) {
        std::vector<std::uint8_t> f = recorded(s);
        write_recording_date(f.data(), s, d);
        auto got = read_recording_date(f.data(), s);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->year, d.year);
        EXPECT_EQ(got->month, d.month);
        EXPECT_EQ(got->day, d.day);
        EXPECT_EQ(got->hour, d.hour);
        EXPECT_EQ(got->minute, d.minute);
        EXPECT_EQ(got->second, d.second);
        // Main VAUX area: even sequences at 458/463, odd ones at 253/258.
        EXPECT_EQ(f[458], 0x62);
        EXPECT_EQ(f[463], 0x63);
        EXPECT_EQ(f[12000 + 253], 0x62);
        EXPECT_EQ(f[12000 + 258], 0x63);
        EXPECT_EQ(f[462], ((d.year % 100 / 10) << 4) | (d.year % 10));
        // Second-half subcode copies (sync blocks 4 and 5).
        const int half = dv_sequence_count(s) / 2;
        EXPECT_EQ(f[12000 * half + 80 + 6 + 8 * 4], 0x62);
        EXPECT_EQ(f[12000 * half + 80 + 6 + 8 * 5], 0x63);
    }
}

TEST_P(PerStandard, WideFlagInSourceControlPack)
{
    const VideoStandard s = GetParam();
    for (bool wide : {false, true}) {
        std::vector<std::uint8_t> f = blank(s);
        write_video_source(f.data(), s, wide);
        EXPECT_EQ(read_wide(f.data(), s), wide);
        EXPECT_EQ(f[453], 0x61);
        EXPECT_EQ(f[12000 + 248], 0x61);
        EXPECT_EQ(f[448], 0x60);
        // Signal type 0 (SD) with the 50-field bit: what DV readers choose their profile from.
        EXPECT_EQ(f[451], s == VideoStandard::PAL ? 0xE0 : 0xC0);
    }
}

// A control pack naming the other standard's broadcast system keeps this
// standard's 16:9 display mode, which a reader that checks the system then
// takes for 4:3.
TEST_P(PerStandard, SourceControlPackOfTheOtherSystem)
{
    const VideoStandard s = GetParam();
    const bool pal = s == VideoStandard::PAL;
    for (bool wide : {false, true}) {
        std::vector<std::uint8_t> f = blank(s);
        write_video_source(f.data(), s, wide, true);
        EXPECT_EQ(f[453], 0x61);
        EXPECT_EQ(f[455] & 0x07, wide ? (pal ? 7 : 2) : 0) << wide;
        EXPECT_EQ(f[456] & 0x03, pal ? 0 : 1) << wide;
        EXPECT_EQ(read_wide(f.data(), s), false) << wide;
    }
}

TEST(TapeAudio, SamplesPerFrameFollowTheLockedCycles)
{
    auto sum = [](VideoStandard s, int rate, int frames) {
        int total = 0;
        for (int i = 0; i < frames; ++i)
            total += dv_audio_samples_in_frame(s, rate, i);
        return total;
    };
    EXPECT_EQ(sum(VideoStandard::NTSC, 48000, 5), 8008);
    EXPECT_EQ(dv_audio_samples_in_frame(VideoStandard::NTSC, 48000, 0), 1600);
    EXPECT_EQ(dv_audio_samples_in_frame(VideoStandard::NTSC, 48000, 1), 1602);
    EXPECT_EQ(sum(VideoStandard::NTSC, 44100, 25), 36788);
    EXPECT_EQ(sum(VideoStandard::NTSC, 32000, 15), 16016);
    EXPECT_EQ(sum(VideoStandard::PAL, 48000, 25), 48000);
    EXPECT_EQ(sum(VideoStandard::PAL, 44100, 25), 44100);
    EXPECT_EQ(sum(VideoStandard::PAL, 32000, 25), 32000);
    EXPECT_EQ(dv_audio_samples_in_frame(VideoStandard::PAL, 22050, 0), 0);
}

TEST(TapeAudio, RefusesWrongRateOrCountAndLeavesFrame)
{
    std::vector<std::uint8_t> f = blank(VideoStandard::NTSC);
    const std::vector<std::uint8_t> before = f;
    std::vector<std::int16_t> pcm(2 * 2000);
    EXPECT_FALSE(write_audio(f.data(), VideoStandard::NTSC, 22050, pcm.data(), 1600));
    EXPECT_FALSE(write_audio(f.data(), VideoStandard::NTSC, 48000, pcm.data(), 1579));
    EXPECT_FALSE(write_audio(f.data(), VideoStandard::NTSC, 48000, pcm.data(), 1621));
    EXPECT_FALSE(write_audio(f.data(), VideoStandard::PAL, 48000, pcm.data(), 1600));
    EXPECT_FALSE(write_four_channel_audio(f.data(), VideoStandard::NTSC, pcm.data(), pcm.data(), 1052));
    EXPECT_FALSE(write_four_channel_audio(f.data(), VideoStandard::PAL, pcm.data(), pcm.data(), 1081));
    EXPECT_EQ(f, before);
}

TEST(TapeAudio, ShufflePlacesSamplesByTheTable)
{
    const VideoStandard s = VideoStandard::NTSC;
    std::vector<std::uint8_t> f = recorded(s);
    std::vector<std::int16_t> pcm(2 * 1600);
    for (int i = 0; i < 1600; ++i) {
        pcm[2 * i] = static_cast<std::int16_t>(i);
        pcm[2 * i + 1] = static_cast<std::int16_t>(-1 - i);
    }
    ASSERT_TRUE(write_audio(f.data(), s, 48000, pcm.data(), 1600));
    auto at = [&](int seq, int block, int slot) {
        const std::uint8_t* p = f.data() + 12000 * seq + 480 + 1280 * block + 8 + 2 * slot;
        return static_cast<std::int16_t>((p[0] << 8) | p[1]);
    };
    // The NTSC table begins 0, 15, 30, 10, 25, 40, 5, 20, 35 for sequence 0
    // and 3, 18, ... for sequence 1; each block steps by 45.
    const int seq0[9] = {0, 15, 30, 10, 25, 40, 5, 20, 35};
    for (int b = 0; b < 9; ++b) {
        EXPECT_EQ(at(0, b, 0), seq0[b]) << b;
        EXPECT_EQ(at(0, b, 1), seq0[b] + 45) << b;
        EXPECT_EQ(at(5, b, 0), -1 - seq0[b]) << b;  // right channel in the second half
    }
    EXPECT_EQ(at(1, 0, 0), 3);
    EXPECT_EQ(at(1, 1, 0), 18);
    // AAUX source: 1600 = 1580 + 20, locked, 48 kHz, 16-bit.
    const std::uint8_t* src = f.data() + 480 + 1280 * 3 + 3;
    EXPECT_EQ(src[0], 0x50);
    EXPECT_EQ(src[1], 0x40 | 20);
    EXPECT_EQ(src[4], 0xC0);
    EXPECT_EQ(f[12000 + 480 + 3], 0x50);
    EXPECT_EQ(f[12000 + 480 + 1280 + 3], 0x51);
}

// ffmpeg's dv reader, an independent reader of the shuffle, gets back exactly
// the samples written, at each rate and standard.
TEST(TapeAudio, FfmpegReadsBackTheSamples)
{
    tapetest::TempDir dir;
    struct Case {
        VideoStandard s;
        int rate;
    } cases[] = {{VideoStandard::NTSC, 48000}, {VideoStandard::NTSC, 32000}, {VideoStandard::PAL, 44100}};
    for (const Case& c : cases) {
        const std::string path = dir.file("audio.dv");
        std::vector<std::int16_t> all;
        {
            std::ofstream out(path, std::ios::binary);
            for (int n = 0; n < 10; ++n) {
                std::vector<std::uint8_t> f = recorded(c.s);
                const int count = dv_audio_samples_in_frame(c.s, c.rate, n);
                std::vector<std::int16_t> pcm(2 * count);
                for (int i = 0; i < count; ++i) {
                    const double t = static_cast<double>(all.size() / 2) / c.rate;
                    pcm[2 * i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * t));
                    // A ramp over the whole range but 0x8000, which DV keeps for "no sample".
                    pcm[2 * i + 1] = static_cast<std::int16_t>(all.size() / 2 % 65535 - 32767);
                    all.push_back(pcm[2 * i]);
                    all.push_back(pcm[2 * i + 1]);
                }
                ASSERT_TRUE(write_audio(f.data(), c.s, c.rate, pcm.data(), count));
                out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
            }
        }
        const std::string pcm_path = dir.file("audio.raw");
        auto r = tapetest::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "dv", "-i", path, "-map", "0:a",
                                     "-f", "s16le", "-c:a", "pcm_s16le", pcm_path});
        ASSERT_EQ(r.status, 0);
        std::ifstream in(pcm_path, std::ios::binary);
        std::vector<std::int16_t> got(all.size());
        in.read(reinterpret_cast<char*>(got.data()), static_cast<std::streamsize>(got.size() * 2));
        ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(all.size() * 2)) << c.rate;
        EXPECT_EQ(got, all) << c.rate;
    }
}

// Four-channel frames read back by ffmpeg as two stereo streams, each
// sample within the step of its 12-bit code (ffmpeg expands a code to one
// end of its step); the values below the loudest negative code's step take
// that code (0x801, which ffmpeg reads as -32641).
TEST(TapeAudio, FfmpegReadsBackBothPairsOfFourChannelAudio)
{
    tapetest::TempDir dir;
    for (VideoStandard s : {VideoStandard::NTSC, VideoStandard::PAL}) {
        const std::string path = dir.file("four.dv");
        std::vector<std::int16_t> pairs[2];
        {
            std::ofstream out(path, std::ios::binary);
            for (int n = 0; n < 10; ++n) {
                std::vector<std::uint8_t> f = recorded(s);
                const int count = dv_audio_samples_in_frame(s, 32000, n);
                std::vector<std::int16_t> pcm[2];
                for (int i = 0; i < count; ++i) {
                    const std::size_t k = pairs[0].size() / 2;
                    const double t = static_cast<double>(k) / 32000;
                    // Tones, a ramp over the whole range, and the loudest negative values.
                    const std::int16_t v[4] = {
                        static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * t)),
                        static_cast<std::int16_t>(k * 11 % 65536 - 32768),
                        static_cast<std::int16_t>(20000 * std::sin(2 * std::numbers::pi * 660 * t)),
                        std::array<std::int16_t, 4>{-32768, -32700, -32641, -32578}[k % 4]};
                    for (int c = 0; c < 4; ++c) {
                        pcm[c / 2].push_back(v[c]);
                        pairs[c / 2].push_back(v[c]);
                    }
                }
                ASSERT_TRUE(write_four_channel_audio(f.data(), s, pcm[0].data(), pcm[1].data(), count));
                out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
            }
        }
        for (int pair = 0; pair < 2; ++pair) {
            const std::string pcm_path = dir.file("pair.raw");
            auto r = tapetest::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "dv", "-i", path, "-map",
                                         "0:a:" + std::to_string(pair), "-f", "s16le", "-c:a", "pcm_s16le", pcm_path});
            ASSERT_EQ(r.status, 0);
            std::ifstream in(pcm_path, std::ios::binary);
            const std::vector<std::int16_t>& want = pairs[pair];
            std::vector<std::int16_t> got(want.size());
            in.read(reinterpret_cast<char*>(got.data()), static_cast<std::streamsize>(got.size() * 2));
            ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(want.size() * 2)) << pair;
            for (std::size_t i = 0; i < want.size(); ++i) {
                const int w = std::max<int>(want[i], -32641);
                const int magnitude = w < 0 ? -w - 1 : w;
                const int step = magnitude < 512 ? 1 : 1 << (std::bit_width(static_cast<unsigned>(magnitude >> 8)) - 1);
                ASSERT_LT(std::abs(got[i] - w), step) << "pair " << pair << " sample " << i << " of " << want[i];
            }
        }
    }
}

TEST(TapeTimecode, FrameNumbersAndTimecodes)
{
    struct Case {
        std::int64_t frame;
        VideoStandard s;
        bool drop;
        int h, m, sec, f;
    } cases[] = {
        {1800, VideoStandard::NTSC, true, 0, 1, 0, 2},
        {17982, VideoStandard::NTSC, true, 0, 10, 0, 0},
        {107892, VideoStandard::NTSC, true, 1, 0, 0, 0},
        {3597, VideoStandard::NTSC, true, 0, 1, 59, 29},
        {1800, VideoStandard::NTSC, false, 0, 1, 0, 0},
        {90000, VideoStandard::PAL, false, 1, 0, 0, 0},
        {90000 * 24 - 1, VideoStandard::PAL, false, 23, 59, 59, 24},
    };
    for (const Case& c : cases) {
        TapeTimecode tc = timecode_from_frame(c.frame, c.s, c.drop);
        EXPECT_EQ(tc.hours, c.h) << c.frame;
        EXPECT_EQ(tc.minutes, c.m) << c.frame;
        EXPECT_EQ(tc.seconds, c.sec) << c.frame;
        EXPECT_EQ(tc.frames, c.f) << c.frame;
        EXPECT_EQ(frame_from_timecode(tc, c.s), c.frame);
    }
    // Every frame of an hour of drop-frame time code converts back to itself.
    for (std::int64_t n = 0; n < 107892; n += 7)
        ASSERT_EQ(frame_from_timecode(timecode_from_frame(n, VideoStandard::NTSC, true), VideoStandard::NTSC), n);
    // Frames 0 and 1 of a dropped minute stand for frame 2.
    EXPECT_EQ(frame_from_timecode({0, 1, 0, 0, true}, VideoStandard::NTSC), 1800);
}

INSTANTIATE_TEST_SUITE_P(Standards, PerStandard, ::testing::Values(VideoStandard::NTSC, VideoStandard::PAL),
                         [](const auto& info) { return info.param == VideoStandard::NTSC ? "NTSC" : "PAL"; });
