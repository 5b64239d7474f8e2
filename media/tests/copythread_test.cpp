// The copy job: a clip's range into a new DV AVI, read back with ffprobe
// and our reader.
#include "avitest.h"
#include "mediatest.h"

#include "media/copythread.h"
#include "platform/window.h"

namespace {

using mediatest::Frame;

// Each test runs a copy job on a 60-frame source clip and pumps the window's messages until the
// job posts its end command. The window handler records the commands, and whether the job was
// still busy when the last one came, for the test to check afterwards.
class CopyTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        frames = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 2), 120000);
        ASSERT_GE(frames.size(), 60u);
        // Exactly 60 frames, so the range 10 to 49 leaves ten uncopied frames on either side.
        frames.resize(60);
        mediatest::PackTone(frames);
        source = Folders().Path("source.avi");
        DvClip writer;
        writer.clipPath = source;
        ASSERT_NE(mediatest::WriteClip(writer, frames), 0u);
        window = RegisterWindow("MediaCopyTest", "", [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == WM_COMMAND) {
                commands.push_back(wParam);
                busyAtMessage = job && job->IsBusy();
            }
            return 0;
        });
    }
    void TearDown() override
    {
        DestroyWindow(window);
        MediaTest::TearDown();
    }
    bool WaitForMessage()
    {
        return kova::test::WaitUntil([&] {
            MSG msg;
            // Empties the queue on each poll, so an end command queued twice shows up as a second
            // entry in commands.
            while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
            return !commands.empty();
        });
    }
    std::vector<Frame> frames;
    std::string source;
    HWND window = 0;
    // Not owned: points at the test's local job, and must be set before StartJob because the
    // handler reads it.
    CAVIThread* job = nullptr;
    std::vector<WPARAM> commands;
    // Starts true, so the check for false fails unless a command arrived with the job idle.
    bool busyAtMessage = true;
};

TEST_F(CopyTest, RangeIsCopiedIntoAPlayableClip)
{
    const std::string path = Folders().Path("copy.avi");
    CCopyThread copy;
    job = &copy;
    // Both ends are included: 49 - 10 + 1 = 40 frames.
    copy.SetSource(source, 10, 49);
    ASSERT_TRUE(copy.StartJob(kJobCopy, path, 0, window));
    ASSERT_TRUE(WaitForMessage());
    EXPECT_EQ(commands, std::vector<WPARAM>{kCaptureEndedCommand});
    EXPECT_FALSE(busyAtMessage);
    EXPECT_TRUE(TakeDialogs().empty());

    const auto streams = mediatest::FfprobeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_NE(streams[0].find("nb_read_packets=40"), std::string::npos) << streams[0];
    EXPECT_NE(streams[1].find("sample_rate=48000"), std::string::npos) << streams[1];

    CAVIThread clip;
    ASSERT_TRUE(clip.Open(path, FALSE));
    ASSERT_EQ(clip.GetFrameCount(), 40);
    Frame frame(120000);
    for (LONG n : {0L, 20L, 39L}) {
        ASSERT_TRUE(clip.ReadRawFrame(n, frame.data()));
        // Copy frame n is source frame 10 + n, so 0, 20 and 39 match 10, 30 and 49.
        EXPECT_TRUE(std::equal(frame.begin() + 24560, frame.begin() + 24560 + 1200, frames[10 + n].begin() + 24560))
            << n;
    }
}

TEST_F(CopyTest, DestinationThatCannotBeCreatedIsReported)
{
    CCopyThread copy;
    job = &copy;
    copy.SetSource(source, 0, 9);
    // The start itself succeeds; the failure comes as one dialog, and the end command is still
    // sent.
    ASSERT_TRUE(copy.StartJob(kJobCopy, Folders().Path("no/such/folder/copy.avi"), 0, window));
    ASSERT_TRUE(WaitForMessage());
    EXPECT_EQ(commands, std::vector<WPARAM>{kCaptureEndedCommand});
    const auto dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "The system cannot find the file specified.");
}

} // namespace
