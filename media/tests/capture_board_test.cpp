// Capture to AVI from the board: a private board service whose deck plays a
// generated tape, the engine bound to the device library's exports.
#include "avitest.h"
#include "boardtest.h"
#include "mediatest.h"

#include "kovacore/kovaapi.h"
#include "media/avithread.h"
#include "media/devicelink.h"

#include "task_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>

using namespace std::chrono_literals;

namespace {

using mediatest::Frame;

class CaptureBoardTest : public mediatest::BoardTest {};

TEST_F(CaptureBoardTest, ThreeHundredFramesFromAPlayingTape)
{
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = 14;
    ASSERT_NO_FATAL_FAILURE(OpenBoard(options));
    ASSERT_NO_FATAL_FAILURE(SendDeckCommand(135));
    ASSERT_TRUE(kova::test::WaitUntil([] { return KdvDeckStatus() == 7 && ZELIsDVStreamRunning() != 0; }, 60s));

    const std::string path = Folders().Path("board.avi");
    CAVIThread thread;
    thread.SetFrameLimit(300);
    ASSERT_TRUE(mediatest::RunJobToEnd(thread, kJobCapture, path, kCaptureEndedCommand, 120s));

    const auto streams = mediatest::FfprobeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_NE(streams[0].find("nb_read_packets=300"), std::string::npos) << streams[0];
    EXPECT_NE(streams[1].find("codec_name=pcm_s16le"), std::string::npos) << streams[1];

    // The frames are the tape's, one after the other, byte for byte.
    const std::vector<Frame> tape = mediatest::ReadFrames(service->TapePath(), 120000);
    ASSERT_EQ(thread.GetFrameCount(), 300);
    Frame frame(120000);
    ASSERT_TRUE(thread.ReadRawFrame(0, frame.data()));
    const auto first = std::find(tape.begin(), tape.end(), frame);
    ASSERT_NE(first, tape.end());
    const auto start = static_cast<std::size_t>(first - tape.begin());
    ASSERT_LE(start + 300, tape.size());
    for (LONG n = 1; n < 300; ++n) {
        ASSERT_TRUE(thread.ReadRawFrame(n, frame.data()));
        ASSERT_TRUE(frame == tape[start + n]) << "frame " << n;
    }
    EXPECT_EQ(thread.audioChunkCount, 10);

    // Its audio, as ffmpeg reads it, is the tape's tone of those frames.
    std::vector<BYTE> tone;
    std::int16_t samples[2 * kMaxFrameSamples];
    for (std::size_t n = start; n < start + 300; ++n) {
        LONG rate = 0;
        const LONG bytes = GetFrameAudio(tape[n].data(), samples, &rate);
        const auto* p = reinterpret_cast<const BYTE*>(samples);
        tone.insert(tone.end(), p, p + bytes);
    }
    EXPECT_NE(std::count(tone.begin(), tone.end(), 0), static_cast<long>(tone.size()));
    EXPECT_TRUE(mediatest::FfmpegAudio(path) == tone);
}

std::atomic<pid_t> g_waitingThread{0};

// The engine's wait for the next frame, stretched to three minutes: only a
// frame or the job's stop word ends it in a test's time.
DWORD WaitForAFrameOrTheStop(DWORD seen, DWORD, DWORD* stop)
{
    g_waitingThread = gettid();
    return KdvWaitCapturedFrame(seen, 180000, stop);
}

TEST_F(CaptureBoardTest, AStopFromAnotherThreadEndsTheJobWithNoFrameComing)
{
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = 14;
    ASSERT_NO_FATAL_FAILURE(OpenBoard(options));
    // The deck stands still: no frame comes to end the job's wait.
    EngineDeviceLink link = GetEngineDeviceLink();
    link.KdvWaitCapturedFrame = &WaitForAFrameOrTheStop;
    SetEngineDeviceLink(link);

    CAVIThread thread;
    ASSERT_TRUE(thread.StartJob(kJobCapture, Folders().Path("still.avi"), 0, 0));
    EXPECT_TRUE(kova::test::WaitUntil([] { return g_waitingThread != 0; }, 60s));
    EXPECT_TRUE(WaitUntilSleeping(ThreadStatPath(g_waitingThread)));
    thread.RequestStop();
    ASSERT_TRUE(thread.WaitJobEnd(60000));
    EXPECT_EQ(thread.GetFrameCount(), 0);
    EXPECT_EQ(KdvGetDriverState(), 0u);
}

} // namespace
