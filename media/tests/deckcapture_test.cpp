// Deck-driven capture against a private board service: the deck is cued and
// played by the engine, and exactly the frames of each range reach the file.
#include "decktest.h"

#include "avitest.h"

#include <algorithm>
#include <numeric>

using namespace std::chrono_literals;

namespace {

using mediatest::Frame;

class DeckCaptureTest : public mediatest::DeckTest {
protected:
    // The video stream's frames as ffmpeg copies them out of the AVI.
    std::vector<Frame> FfmpegFrames(const std::string& path)
    {
        const std::string raw = Folders().Path("frames.raw");
        EXPECT_EQ(mediatest::Run("ffmpeg", {"-v", "error", "-y", "-i", path, "-map", "0:v", "-c", "copy", "-f",
                                            "rawvideo", raw}),
                  0);
        return mediatest::ReadFrames(raw, 120000);
    }
};

// 00:00:10:00 is tape frame 300 on an NTSC non-drop tape.
TEST_F(DeckCaptureTest, ARangeHoldsExactlyItsFrames)
{
    mediatest::MakeTape(TapePath(), false, 20);
    StartBoard();
    const std::string path = Folders().Path("range.avi");
    CAVIThread thread;
    thread.AddCaptureRange(TimecodeToFrame(0, 0, 10, 0), TimecodeToFrame(0, 0, 12, 0));
    ASSERT_TRUE(RunJob(thread, kJobDeckCapture, path, 120s));

    std::vector<LONG> expected(61);
    std::iota(expected.begin(), expected.end(), 300);
    EXPECT_EQ(ClipPositions(thread), expected);
    const auto streams = mediatest::FfprobeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_NE(streams[0].find("nb_read_packets=61"), std::string::npos) << streams[0];
    // The frames are the tape's, byte for byte, as ffmpeg takes them out.
    const std::vector<Frame> tape = mediatest::ReadFrames(TapePath(), 120000);
    EXPECT_TRUE(FfmpegFrames(path) == std::vector<Frame>(tape.begin() + 300, tape.begin() + 361));
}

// The time code jumps from 00:00:09:29 to 00:00:20:00 between the tape's two
// recordings: nothing lies at the in point 00:00:12:00, so the range starts
// with the first frame past it, after the jump, and still counts its frames.
TEST_F(DeckCaptureTest, ARangeOverATimecodeJumpStartsAfterIt)
{
    mediatest::MakeTape(TapePath(), false, 20, {"--recordings", "2", "--timecode-jump", "10"});
    StartBoard();
    const std::vector<Frame> tape = mediatest::ReadFrames(TapePath(), 120000);
    ASSERT_EQ(TapePositionFromSubcode(tape[299].data()), 299);
    ASSERT_EQ(TapePositionFromSubcode(tape[300].data()), 600);
    const std::string path = Folders().Path("jump.avi");
    CAVIThread thread;
    thread.AddCaptureRange(TimecodeToFrame(0, 0, 12, 0), TimecodeToFrame(0, 0, 13, 0));
    ASSERT_TRUE(RunJob(thread, kJobDeckCapture, path, 120s));

    std::vector<LONG> expected(31);
    std::iota(expected.begin(), expected.end(), 600);
    EXPECT_EQ(ClipPositions(thread), expected);
    EXPECT_TRUE(FfmpegFrames(path) == std::vector<Frame>(tape.begin() + 300, tape.begin() + 331));
}

// A clip recorded to tape in step with its playback: the deck paused at P
// is stepped 3 frames on (adjustment 272), so the recording starts at P + 3;
// the material follows once the board releases it, within SRDelay (5)
// frames, and comes back unchanged from a deck-driven capture. The deck
// takes 3.5 frame periods to change modes, inside SRDelay, and SRFlying 0
// keeps the end of the material.
TEST_F(DeckCaptureTest, ARecordingToTapeLandsWhereSteppedAndComesBack)
{
    const std::vector<Frame> original = mediatest::ReadFrames(mediatest::MakeTape(TapePath(), false, 20), 120000);
    // 60 frames of 60 pictures, none of them the tape's.
    std::vector<Frame> clipFrames = mediatest::ReadFrames(
        mediatest::MakeTape(Folders().Path("clip.dv"), false, 4, {"--recordings", "2", "--scenes", "60"}), 120000);
    clipFrames.erase(clipFrames.begin(), clipFrames.begin() + 60);
    ASSERT_EQ(clipFrames.size(), 60u);
    const std::string clipPath = Folders().Path("clip.avi");
    ASSERT_NE(mediatest::WriteClipFile(clipPath, clipFrames), 0u);
    StartBoard({"--mode-change-delay-ms", "117"});
    ASSERT_TRUE(KdvSetAdjustment(272, 3));
    ASSERT_TRUE(KdvSetAdjustment(271, 0));

    CAVIThread player;
    PauseNear(player, 150);
    const LONG paused = DeckFrame();
    ASSERT_TRUE(player.Open(clipPath, FALSE));
    player.SetSyncRec(TRUE);
    ASSERT_TRUE(RunJob(player, kJobPlay, clipPath, 120s));
    // The job ends once the pause is sent; the deck takes its mode change.
    EXPECT_TRUE(kova::test::WaitUntil([] { return KdvDeckStatus() == 6u; }, 5s)) << KdvDeckStatus();

    const std::vector<Frame> tape = mediatest::ReadFrames(TapePath(), 120000);
    const LONG from = paused + 3;
    for (LONG n = 0; n < from; ++n)
        ASSERT_TRUE(tape[n] == original[n]) << "tape frame " << n << " of " << from;
    LONG start = from;
    while (start <= from + 5 && !mediatest::SameVideoBlocks(tape[start], clipFrames[0])) {
        EXPECT_FALSE(std::any_of(clipFrames.begin(), clipFrames.end(),
                                 [&](const Frame& f) { return mediatest::SameVideoBlocks(tape[start], f); }));
        ++start;
    }
    ASSERT_LE(start, from + 5) << "the material did not follow the recording's start";
    for (LONG n = 0; n < 60; ++n)
        EXPECT_TRUE(mediatest::SameVideoBlocks(tape[start + n], clipFrames[n])) << "clip frame " << n;

    // The board holds the last frame until the output is ended.
    player.StopOutput(FALSE, 0);
    const std::string path = Folders().Path("back.avi");
    CAVIThread capturer;
    capturer.AddCaptureRange(start, start + 59);
    ASSERT_TRUE(RunJob(capturer, kJobDeckCapture, path, 180s));
    EXPECT_EQ(mediatest::FfmpegVideoHashes(path, false), mediatest::FfmpegVideoHashes(clipPath, false));
}

} // namespace
