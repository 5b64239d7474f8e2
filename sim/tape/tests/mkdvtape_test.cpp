// The tape maker's tapes, read back by ffprobe and ffmpeg and by our own
// pack readers.
#include "sim/tape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "tool.h"
#include "zrsoftdv.h"

using namespace sim;

namespace {

std::string mkdvtape()
{
    const char* dir = std::getenv("KOVA_BIN_DIR");
    return std::string(dir ? dir : ".") + "/mkdvtape";
}

tapetest::ToolResult make(std::vector<std::string> args)
{
    args.insert(args.begin(), mkdvtape());
    return tapetest::run_tool(args);
}

struct Probe {
    std::string video, audio, format;
};

// Video stream, audio stream and format sections of ffprobe's report.
Probe probe(const std::string& path)
{
    auto run = [&](const std::string& stream, const std::string& entries) {
        auto r = tapetest::run_tool({"ffprobe", "-v", "error", "-f", "dv", "-count_frames", "-select_streams", stream,
                                     "-show_entries", entries, path});
        EXPECT_EQ(r.status, 0) << path;
        return r.out;
    };
    return {run("v", "stream=codec_name,width,height,r_frame_rate,nb_read_frames,display_aspect_ratio"),
            run("a", "stream=codec_name,sample_rate,channels"), run("v", "format_tags=timecode")};
}

// The samples of one audio stream of a tape ("0:a", "0:a:1"), as ffmpeg
// decodes them; raw is a scratch file.
std::vector<std::int16_t> decoded_audio(const std::string& path, const std::string& stream, const std::string& raw)
{
    EXPECT_EQ(tapetest::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "dv", "-i", path, "-map", stream, "-f", "s16le",
                                  "-c:a", "pcm_s16le", raw})
                  .status,
              0);
    std::ifstream in(raw, std::ios::binary | std::ios::ate);
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(in.tellg()) / 2);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    return pcm;
}

// Zero crossings of a channel of stereo samples over its first `samples`.
int crossings(const std::vector<std::int16_t>& pcm, int channel, int samples)
{
    int n = 0;
    for (int i = 1; i < samples; ++i)
        n += (pcm[2 * i + channel] >= 0) != (pcm[2 * i + channel - 2] >= 0);
    return n;
}

std::vector<std::uint8_t> frame_at(TapeFile& tape, std::int64_t n)
{
    std::vector<std::uint8_t> f(tape.frame_size());
    EXPECT_TRUE(tape.read_frame(n, f.data())) << n;
    return f;
}

// A frame decoded at one eighth of its size: 90 pixels of BGR a line, 272
// bytes apart.
std::vector<std::uint8_t> thumbnail(const std::vector<std::uint8_t>& frame, VideoStandard s)
{
    BITMAPINFOHEADER bi{};
    bi.biSize = 40;
    bi.biWidth = 90;
    bi.biHeight = s == VideoStandard::PAL ? 72 : 60;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(272) * bi.biHeight);
    EXPECT_EQ(SoftCodecDecodeDV(frame.data(), &bi, px.data()), 0);
    return px;
}

// Mean colour of a frame decoded at one eighth of its size.
std::vector<double> mean_colour(const std::vector<std::uint8_t>& frame, VideoStandard s)
{
    const int lines = s == VideoStandard::PAL ? 72 : 60;
    const std::vector<std::uint8_t> px = thumbnail(frame, s);
    std::vector<double> m(3);
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < 90; ++x)
            for (int c = 0; c < 3; ++c)
                m[c] += px[static_cast<std::size_t>(y) * 272 + 3 * x + c] / (90.0 * lines);
    return m;
}

double distance(const std::vector<double>& a, const std::vector<double>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

TEST(Mkdvtape, NtscRecordingsWithDropFrameTimecode)
{
    tapetest::TempDir dir;
    const std::string path = dir.file("ntsc.dv");
    auto r = make({"--standard", "ntsc", "--seconds", "3", "--out", path, "--recordings", "2", "--drop-frame",
                   "--timecode", "00:09:59:20", "--date", "2023-05-06T07:08:09", "--date-step", "100"});
    ASSERT_EQ(r.status, 0);

    const Probe p = probe(path);
    EXPECT_EQ(tapetest::probe_value(p.video, "codec_name"), "dvvideo");
    EXPECT_EQ(tapetest::probe_value(p.video, "width"), "720");
    EXPECT_EQ(tapetest::probe_value(p.video, "height"), "480");
    EXPECT_EQ(tapetest::probe_value(p.video, "r_frame_rate"), "30000/1001");
    EXPECT_EQ(tapetest::probe_value(p.video, "nb_read_frames"), "90");
    EXPECT_EQ(tapetest::probe_value(p.video, "display_aspect_ratio"), "4:3");
    EXPECT_EQ(tapetest::probe_value(p.audio, "codec_name"), "pcm_s16le");
    EXPECT_EQ(tapetest::probe_value(p.audio, "sample_rate"), "48000");
    EXPECT_EQ(tapetest::probe_value(p.audio, "channels"), "2");
    EXPECT_EQ(tapetest::probe_value(p.format, "TAG:timecode"), "00:09:59;20");

    std::string error;
    auto tape = TapeFile::open(path, &error);
    ASSERT_TRUE(tape) << error;
    ASSERT_EQ(tape->frame_count(), 90);
    // Drop-frame time code runs on through the ten-minute mark and over the
    // start of the second recording.
    for (std::int64_t n : {0, 10, 44, 45, 89}) {
        const std::vector<std::uint8_t> f = frame_at(*tape, n);
        EXPECT_FALSE(is_blank_frame(f.data(), VideoStandard::NTSC));
        auto tc = read_subcode_timecode(f.data(), VideoStandard::NTSC);
        ASSERT_TRUE(tc) << n;
        EXPECT_TRUE(tc->drop_frame);
        const std::int64_t start = frame_from_timecode({0, 9, 59, 20, true}, VideoStandard::NTSC);
        const TapeTimecode want = timecode_from_frame(start + n, VideoStandard::NTSC, true);
        EXPECT_EQ(std::make_tuple(tc->hours, tc->minutes, tc->seconds, tc->frames),
                  std::make_tuple(want.hours, want.minutes, want.seconds, want.frames))
            << n;
        EXPECT_EQ(read_track_number(f.data(), VideoStandard::NTSC), static_cast<std::uint32_t>(n * 10));
        EXPECT_EQ(read_wide(f.data(), VideoStandard::NTSC), false);
    }
    // Each recording has its own date, advancing a second per second.
    auto date = [&](std::int64_t n) { return *read_recording_date(frame_at(*tape, n).data(), VideoStandard::NTSC); };
    EXPECT_EQ(std::make_tuple(date(0).year, date(0).month, date(0).day, date(0).hour, date(0).minute, date(0).second),
              std::make_tuple(2023, 5, 6, 7, 8, 9));
    EXPECT_EQ(date(30).second, 10);
    EXPECT_EQ(std::make_tuple(date(45).minute, date(45).second), std::make_tuple(9, 50));  // 9 + 1 + 100 s
    // A scene change between the recordings.
    EXPECT_GT(distance(mean_colour(frame_at(*tape, 0), VideoStandard::NTSC),
                       mean_colour(frame_at(*tape, 45), VideoStandard::NTSC)),
              30);
    EXPECT_LT(distance(mean_colour(frame_at(*tape, 0), VideoStandard::NTSC),
                       mean_colour(frame_at(*tape, 44), VideoStandard::NTSC)),
              3);
}

TEST(Mkdvtape, PalWideWithBlankStretchesAndTimecodeJump)
{
    tapetest::TempDir dir;
    const std::string path = dir.file("pal.dv");
    auto r = make({"--standard", "pal", "--seconds", "3", "--out", path, "--recordings", "2", "--blank", "0.4",
                   "--blank-end", "0.2", "--wide", "--audio-rate", "44100", "--timecode", "10:00:00:00",
                   "--timecode-jump", "60", "--scenes", "2"});
    ASSERT_EQ(r.status, 0);

    const Probe p = probe(path);
    EXPECT_EQ(tapetest::probe_value(p.video, "height"), "576");
    EXPECT_EQ(tapetest::probe_value(p.video, "r_frame_rate"), "25/1");
    EXPECT_EQ(tapetest::probe_value(p.video, "nb_read_frames"), "75");
    // ffprobe's stream aspect follows the last frame it probed (blank ones
    // carry no source control pack): probing only the first frame gives the
    // recording's.
    auto first = tapetest::run_tool({"ffprobe", "-v", "error", "-f", "dv", "-probesize", "32", "-select_streams", "v",
                                     "-show_entries", "stream=display_aspect_ratio", path});
    EXPECT_EQ(tapetest::probe_value(first.out, "display_aspect_ratio"), "16:9");
    EXPECT_EQ(tapetest::probe_value(p.audio, "sample_rate"), "44100");
    EXPECT_EQ(tapetest::probe_value(p.format, "TAG:timecode"), "10:00:00:00");
    // ffmpeg decodes the whole tape, blank stretches included.
    EXPECT_EQ(tapetest::run_tool({"ffmpeg", "-v", "error", "-f", "dv", "-i", path, "-f", "null", "-"}).status, 0);

    std::string error;
    auto tape = TapeFile::open(path, &error);
    ASSERT_TRUE(tape) << error;
    ASSERT_EQ(tape->frame_count(), 75);
    // 75 frames: 10 + 5 blank, recordings of 30 frames each; layout
    // [0, 30) recording, [30, 40) blank, [40, 70) recording, [70, 75) blank.
    for (std::int64_t n : {30, 39, 70, 74}) {
        const std::vector<std::uint8_t> f = frame_at(*tape, n);
        EXPECT_TRUE(is_blank_frame(f.data(), VideoStandard::PAL)) << n;
        EXPECT_FALSE(read_subcode_timecode(f.data(), VideoStandard::PAL)) << n;
        EXPECT_FALSE(read_track_number(f.data(), VideoStandard::PAL)) << n;
    }
    const std::vector<std::uint8_t> last_of_first = frame_at(*tape, 29);
    const std::vector<std::uint8_t> first_of_second = frame_at(*tape, 40);
    auto tc = read_subcode_timecode(first_of_second.data(), VideoStandard::PAL);
    ASSERT_TRUE(tc);
    EXPECT_EQ(std::make_tuple(tc->hours, tc->minutes, tc->seconds, tc->frames), std::make_tuple(10, 1, 1, 5));
    EXPECT_EQ(read_subcode_timecode(last_of_first.data(), VideoStandard::PAL)->frames, 4);
    EXPECT_EQ(read_track_number(first_of_second.data(), VideoStandard::PAL), 40u * 12);
    EXPECT_EQ(read_wide(first_of_second.data(), VideoStandard::PAL), true);
    // Two scenes per recording: the picture changes halfway through.
    EXPECT_GT(distance(mean_colour(frame_at(*tape, 0), VideoStandard::PAL),
                       mean_colour(frame_at(*tape, 15), VideoStandard::PAL)),
              30);
}

// A still scene repeats its picture; with --motion every frame shows a new
// one, in the same colours.
TEST(Mkdvtape, MotionMovesThePictureFromFrameToFrame)
{
    tapetest::TempDir dir;
    for (const bool motion : {false, true}) {
        const std::string path = dir.file(motion ? "moving.dv" : "still.dv");
        std::vector<std::string> args = {"--seconds", "1", "--out", path};
        if (motion)
            args.push_back("--motion");
        ASSERT_EQ(make(args).status, 0);
        std::string error;
        auto tape = TapeFile::open(path, &error);
        ASSERT_TRUE(tape) << error;
        const auto first = frame_at(*tape, 0), second = frame_at(*tape, 1), later = frame_at(*tape, 20);
        EXPECT_EQ(thumbnail(first, VideoStandard::NTSC) != thumbnail(second, VideoStandard::NTSC), motion);
        EXPECT_EQ(thumbnail(second, VideoStandard::NTSC) != thumbnail(later, VideoStandard::NTSC), motion);
        EXPECT_LT(distance(mean_colour(first, VideoStandard::NTSC), mean_colour(later, VideoStandard::NTSC)), 30);
    }
}

// The tone of each recording is really in the audio: ffmpeg decodes it and
// the left channel crosses zero twice per cycle.
TEST(Mkdvtape, ToneAtEachAudioRate)
{
    tapetest::TempDir dir;
    for (const char* rate : {"48000", "44100", "32000"}) {
        const std::string path = dir.file(std::string("tone") + rate + ".dv");
        ASSERT_EQ(make({"--seconds", "2", "--out", path, "--audio-rate", rate, "--recordings", "2"}).status, 0);
        EXPECT_EQ(tapetest::probe_value(probe(path).audio, "sample_rate"), rate);
        const std::vector<std::int16_t> pcm = decoded_audio(path, "0:a", dir.file("tone.raw"));
        ASSERT_GT(pcm.size(), 2u * 48000);
        const int r = std::atoi(rate);
        // The first recording's first half second: 440 Hz on the left.
        EXPECT_NEAR(crossings(pcm, 0, r / 2), 440, 3) << rate;
        EXPECT_NEAR(crossings(pcm, 1, r / 2), 880, 3) << rate;
    }
}

// Consumer DV's four-channel audio: ffmpeg finds two stereo streams at
// 32000 Hz, tracks 3/4 a fifth above tracks 1/2.
TEST(Mkdvtape, FourChannelToneInTwoStereoPairs)
{
    tapetest::TempDir dir;
    const std::string path = dir.file("four.dv");
    ASSERT_EQ(make({"--seconds", "1", "--out", path, "--four-channel"}).status, 0);
    const std::string streams = probe(path).audio;
    EXPECT_EQ(std::count(streams.begin(), streams.end(), '['), 4) << streams; // two [STREAM] sections
    EXPECT_EQ(tapetest::probe_value(streams, "sample_rate"), "32000");
    EXPECT_EQ(tapetest::probe_value(streams, "channels"), "2");
    const double tones[2][2] = {{440, 880}, {660, 1320}};
    for (int pair = 0; pair < 2; ++pair) {
        const std::vector<std::int16_t> pcm = decoded_audio(path, "0:a:" + std::to_string(pair), dir.file("pair.raw"));
        ASSERT_GT(pcm.size(), 2u * 16000);
        // Zero crossings in half a second: the frequency.
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(crossings(pcm, c, 16000), tones[pair][c], 3) << "pair " << pair << " channel " << c;
    }
}

TEST(Mkdvtape, BadArgumentsAreRefused)
{
    tapetest::TempDir dir;
    const std::string out = dir.file("x.dv");
    const std::vector<std::vector<std::string>> cases = {
        {"--seconds", "3"},
        {"--out", out, "--standard", "secam"},
        {"--out", out, "--audio-rate", "22050"},
        {"--out", out, "--four-channel", "--audio-rate", "48000"},
        {"--out", out, "--seconds", "abc"},
        {"--out", out, "--seconds", "0"},
        {"--out", out, "--standard", "pal", "--drop-frame"},
        {"--out", out, "--timecode", "25:00:00:00"},
        {"--out", out, "--date", "1980-01-01T00:00:00"},
        {"--out", out, "--seconds", "1", "--recordings", "2", "--blank", "2"},
        {"--out", out, "--frobnicate"},
        {"--out", dir.file("no/such/folder/x.dv"), "--seconds", "1"},
        {"--out", out, "--drop-frame", "--timecode", "00:01:00:00"},
        {"--out", out, "--drop-frame", "--timecode", "00:01:00:01"},
        {"--out", out, "--date", "2024-02-31T10:00:00"},
        {"--out", out, "--date", "2023-02-29T10:00:00"},
        {"--out", out, "--date", "2024-04-31T10:00:00"},
        // 311 GB: more than the folder has room for, found before writing.
        {"--out", out, "--seconds", "86400"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make(c).status, 2) << c.back();
        EXPECT_NE(access(out.c_str(), F_OK), 0) << c.back() << ": nothing is left behind";
    }
    for (const std::vector<std::string>& good :
         {std::vector<std::string>{"--drop-frame", "--timecode", "00:10:00:00"},
          {"--drop-frame", "--timecode", "00:01:00:02"}, {"--date", "2024-02-29T10:00:00"}}) {
        std::vector<std::string> args = {"--out", out, "--seconds", "0.1"};
        args.insert(args.end(), good.begin(), good.end());
        EXPECT_EQ(make(args).status, 0) << good.back();
    }
}

TEST(Mkdvtape, AFailedWriteRemovesThePartialTape)
{
    tapetest::TempDir dir;
    const std::string out = dir.file("cut.dv");
    // A file size limit of 1 MB makes the ninth frame's write fail.
    const tapetest::ToolResult r = tapetest::run_tool(
        {"sh", "-c", "trap '' XFSZ; ulimit -f 2048; exec \"$0\" \"$@\"", mkdvtape(), "--out", out, "--seconds", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

// A deck recording onto fresh tape from frame 10 on: the unrecorded start
// reads as blank, and ffmpeg still reads the whole tape.
TEST(Mkdvtape, TapeBeginningWithBlankStretch)
{
    tapetest::TempDir dir;
    for (const char* standard : {"ntsc", "pal"}) {
        const std::string source = dir.file("source.dv");
        ASSERT_EQ(make({"--standard", standard, "--seconds", "1", "--out", source}).status, 0);
        std::string error;
        auto from = TapeFile::open(source, &error);
        ASSERT_TRUE(from) << error;
        const std::string path = dir.file("fresh.dv");
        auto to = TapeFile::create(path, from->standard(), &error);
        ASSERT_TRUE(to) << error;
        for (std::int64_t n = 0; n < from->frame_count(); ++n)
            ASSERT_TRUE(to->write_frame(10 + n, frame_at(*from, n).data()));
        EXPECT_TRUE(is_blank_frame(frame_at(*to, 0).data(), from->standard()));

        const Probe p = probe(path);
        EXPECT_EQ(tapetest::probe_value(p.video, "nb_read_frames"), std::to_string(10 + from->frame_count()));
        EXPECT_EQ(tapetest::probe_value(p.audio, "sample_rate"), "48000");
        EXPECT_EQ(tapetest::run_tool({"ffmpeg", "-v", "error", "-f", "dv", "-i", path, "-f", "null", "-"}).status, 0);
    }
}

// After each blank stretch the time code starts again at 00:00:00:00; the
// first recording keeps its own start and the dates run on.
TEST(Mkdvtape, TimecodeRestartsAfterBlankTape)
{
    tapetest::TempDir dir;
    const std::string path = dir.file("restart.dv");
    ASSERT_EQ(make({"--seconds", "4", "--out", path, "--recordings", "3", "--blank", "0.5", "--timecode", "00:10:00:00",
                    "--timecode-restart"})
                  .status,
              0);
    std::string error;
    auto tape = TapeFile::open(path, &error);
    ASSERT_TRUE(tape) << error;
    // 120 frames: 15 blank between recordings of 30 frames each; layout
    // [0, 30) recording, [30, 45) blank, [45, 75) recording, [75, 90) blank,
    // [90, 120) recording.
    ASSERT_EQ(tape->frame_count(), 120);
    const std::pair<std::int64_t, std::tuple<int, int, int, int>> wanted[] = {
        {0, {0, 10, 0, 0}}, {29, {0, 10, 0, 29}}, {45, {0, 0, 0, 0}}, {74, {0, 0, 0, 29}}, {90, {0, 0, 0, 0}}};
    for (const auto& [n, expected] : wanted) {
        const auto tc = read_subcode_timecode(frame_at(*tape, n).data(), VideoStandard::NTSC);
        ASSERT_TRUE(tc) << n;
        EXPECT_EQ(std::make_tuple(tc->hours, tc->minutes, tc->seconds, tc->frames), expected) << n;
    }
    EXPECT_FALSE(read_subcode_timecode(frame_at(*tape, 30).data(), VideoStandard::NTSC));
    const auto first = read_recording_date(frame_at(*tape, 0).data(), VideoStandard::NTSC);
    const auto second = read_recording_date(frame_at(*tape, 45).data(), VideoStandard::NTSC);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->hour, first->hour + 1) << "the default hour between recordings";

    // Without blank tape between the recordings the time code runs on.
    ASSERT_EQ(make({"--seconds", "2", "--out", path, "--recordings", "2", "--timecode-restart"}).status, 0);
    tape = TapeFile::open(path, &error);
    ASSERT_TRUE(tape) << error;
    EXPECT_EQ(read_subcode_timecode(frame_at(*tape, 30).data(), VideoStandard::NTSC)->seconds, 1);
}

// Recordings without time code: no frame has one, while each recording keeps
// its dates and track numbers, and ffmpeg still reads every frame.
TEST(Mkdvtape, RecordingsWithoutTimecode)
{
    tapetest::TempDir dir;
    const std::string path = dir.file("notc.dv");
    ASSERT_EQ(make({"--seconds", "2", "--out", path, "--recordings", "2", "--date", "2024-03-05T10:00:00",
                    "--date-step", "86400", "--no-timecode"})
                  .status,
              0);
    std::string error;
    auto tape = TapeFile::open(path, &error);
    ASSERT_TRUE(tape) << error;
    ASSERT_EQ(tape->frame_count(), 60);
    for (std::int64_t n : {0, 29, 30, 59}) {
        const std::vector<std::uint8_t> frame = frame_at(*tape, n);
        EXPECT_FALSE(read_subcode_timecode(frame.data(), VideoStandard::NTSC)) << n;
        const auto date = read_recording_date(frame.data(), VideoStandard::NTSC);
        ASSERT_TRUE(date) << n;
        EXPECT_EQ(date->day, n < 30 ? 5 : 6) << n;
        EXPECT_EQ(read_track_number(frame.data(), VideoStandard::NTSC), static_cast<std::uint32_t>(n * 10)) << n;
    }
    EXPECT_EQ(tapetest::probe_value(probe(path).video, "nb_read_frames"), "60");
}
