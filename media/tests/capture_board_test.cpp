// Capture to AVI from the board: a private board service whose deck plays a
// generated tape, the engine bound to the device library's exports.
#include "avitest.h"
#include "mediatest.h"

#include "kovacore/kovaapi.h"
#include "media/avithread.h"
#include "media/corelink.h"
#include "platform/lasterror.h"
#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

using mediatest::Frame;

class CaptureBoardTest : public mediatest::MediaTest {
protected:
    void TearDown() override
    {
        if (opened)
            VPClose();
        service.reset();
        MediaTest::TearDown();
    }
    std::unique_ptr<kova::test::BoardService> service;
    bool opened = false;
};

TEST_F(CaptureBoardTest, ThreeHundredFramesFromAPlayingTape)
{
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = 14;
    service = std::make_unique<kova::test::BoardService>(Folders(), options);
    ASSERT_TRUE(service->Ready()) << service->ReadLog();
    ASSERT_TRUE(VPOpen(0)) << std::hex << GetLastError();
    opened = true;
    BindEngineToDeviceLibrary();
    ASSERT_TRUE(kova::test::WaitUntil([] { return KdvIsConnectedDV2() != 0; }, 60s));
    bool playing = false;
    ASSERT_TRUE(kova::test::WaitUntil([&] { return (playing = KdvDeckControl(135)) || GetLastError() != 0; }, 30s));
    ASSERT_TRUE(playing) << std::hex << GetLastError();
    ASSERT_TRUE(kova::test::WaitUntil([] { return KdvDeckStatus() == 7 && ZELIsDVStreamRunning() != 0; }, 60s));

    HWND window = 0;
    bool ended = false;
    window = RegisterWindow("MediaBoardCapture", "", [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        ended = ended || (message == WM_COMMAND && wParam == kCaptureEndedCommand);
        return 0;
    });
    const std::string path = Folders().Path("board.avi");
    CAVIThread thread;
    thread.SetFrameLimit(300);
    ASSERT_TRUE(thread.StartJob(kJobCapture, path, 0, window));
    ASSERT_TRUE(kova::test::WaitUntil(
        [&] {
            MSG msg;
            while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
            return ended;
        },
        120s));
    DestroyWindow(window);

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

} // namespace
