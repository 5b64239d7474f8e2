// The WAVE clip object against a private board service whose deck plays a
// tape: a WAVE capture carries the tape's samples, and playing it back to
// the board while the deck records puts the same samples back on tape; a
// sound-activated capture of a tape that begins and ends in silence keeps
// the sound and the second after it.
#include "avitest.h"
#include "boardtest.h"
#include "mediatest.h"

#include "kovacore/kovaapi.h"
#include "media/sndthread.h"
#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

using mediatest::Frame;

using mediatest::AudioBytes;
using mediatest::IsBlackPicture;

class SndBoardTest : public mediatest::BoardTest {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        MediaTest::SetUp();
        window = mediatest::RecordCommands("SndBoardTest", commands);
        ASSERT_NE(window, 0u);
    }
    void TearDown() override
    {
        DestroyWindow(window);
        BoardTest::TearDown();
    }
    void StartService(int tapeSeconds)
    {
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = tapeSeconds;
        OpenBoard(options);
    }
    void Deck(DWORD code, DWORD mode)
    {
        ASSERT_NO_FATAL_FAILURE(SendDeckCommand(code));
        ASSERT_TRUE(kova::test::WaitUntil([mode] { return KdvDeckStatus() == mode; }, 60s)) << code;
    }
    // Waits for the job's end message.
    void WaitFor(WPARAM command)
    {
        ASSERT_TRUE(mediatest::WaitDispatching(
            [&] { return std::find(commands.begin(), commands.end(), command) != commands.end(); }, 180s));
    }
    // A capture started before the tape plays, to its end.
    void CaptureFromTape(CSNDThread& clip, LONG mode, const std::string& path)
    {
        ASSERT_TRUE(clip.StartJob(mode, path, 0, window));
        Deck(135, 7);
        WaitFor(kCaptureEndedCommand);
    }

    HWND window = 0;
    std::vector<WPARAM> commands;
};

TEST_F(SndBoardTest, CaptureAndPlaybackThroughTheDeckCarryTheTapesSamples)
{
    StartService(14);
    const std::string path = Folders().Path("board.wav");
    CSNDThread clip;
    clip.SetFrameLimit(100);
    CaptureFromTape(clip, kJobCapture, path);
    Deck(130, 2);

    const auto streams = mediatest::FfprobeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_NE(streams[0].find("codec_name=pcm_s16le"), std::string::npos) << streams[0];
    EXPECT_NE(streams[0].find("sample_rate=48000"), std::string::npos) << streams[0];
    EXPECT_NE(streams[0].find("channels=2"), std::string::npos) << streams[0];
    const std::vector<BYTE> wave = mediatest::FfmpegAudio(path);

    // The samples are those of 100 tape frames in a row, the part after the
    // last whole second included.
    const std::vector<Frame> tape = mediatest::ReadFrames(service->TapePath(), 120000);
    const std::size_t start = mediatest::TapeStart(tape, wave);
    ASSERT_LE(start + 100, tape.size());
    EXPECT_TRUE(wave == AudioBytes(tape, start, start + 100));
    ASSERT_TRUE(clip.IsWaveOpen());
    ASSERT_EQ(clip.GetFrameCount(), 100);

    // Played to the board while the deck records: the tape gets black frames
    // that carry the WAVE's samples.
    clip.SetSyncRec(TRUE);
    ASSERT_TRUE(clip.StartJob(kJobPlay, path, 0, window));
    WaitFor(kPlayEndedCommand);
    Deck(130, 2);
    clip.StopOutput(FALSE, 0);
    VPClose();
    opened = false;
    ASSERT_TRUE(service->Stop());

    const std::vector<Frame> recorded = mediatest::ReadFrames(service->TapePath(), 120000);
    std::vector<BYTE> played;
    std::size_t black = 0;
    for (const Frame& frame : recorded) {
        if (!IsBlackPicture(frame))
            continue;
        ++black;
        const std::vector<BYTE> a = AudioBytes(frame);
        played.insert(played.end(), a.begin(), a.end());
        if (black == 90)
            break;
    }
    ASSERT_EQ(black, 90u) << "the deck recorded too few of the board's frames";
    EXPECT_NE(std::search(wave.begin(), wave.end(), played.begin(), played.end()), wave.end());
}

// The deck is cued before the in point and exactly the range's frames are heard.
TEST_F(SndBoardTest, DeckCaptureTakesExactlyTheRange)
{
    StartService(16);
    const std::string path = Folders().Path("range.wav");
    CSNDThread clip;
    clip.AddCaptureRange(300, 359);
    ASSERT_TRUE(clip.StartJob(kJobDeckCapture, path, 0, window));
    WaitFor(kCaptureEndedCommand);
    EXPECT_TRUE(TakeReports().size() == 1); // the total time
    const std::vector<Frame> tape = mediatest::ReadFrames(service->TapePath(), 120000);
    ASSERT_GE(tape.size(), 360u);
    EXPECT_TRUE(mediatest::FfmpegAudio(path) == AudioBytes(tape, 300, 360));
    EXPECT_EQ(clip.GetFrameCount(), 60);
    EXPECT_EQ(KdvDeckStatus(), 2u);
}

// A tape of 5 s of silence, 5 s of sound, then silence.
TEST_F(SndBoardTest, SoundActivatedCaptureKeepsTheSoundAndOneSecondAfter)
{
    const std::string tapePath = Folders().Path("board-tape-ntsc.dv");
    mediatest::MakeTape(tapePath, false, 14);
    ASSERT_EQ(mediatest::SilenceTapeOutside(tapePath, 150, 300), "");
    const std::vector<Frame> tape = mediatest::ReadFrames(tapePath, 120000);
    StartService(14);

    const std::string path = Folders().Path("sound.wav");
    CSNDThread clip;
    CaptureFromTape(clip, kJobCapture | kSoundActivatedJob, path);
    Deck(130, 2);
    EXPECT_TRUE(mediatest::FfmpegAudio(path) == AudioBytes(tape, 150, 330));
    EXPECT_EQ(clip.GetFrameCount(), 180);
}

} // namespace
