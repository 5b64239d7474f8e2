/*
 * Loads mpgout.dll at run time, calls its exported converter with made-up pictures and silence,
 * and answers the save dialog from a script. Video counts the frames it delivers in audioFrames;
 * Audio turns that count into bytes and clears it. The two callbacks get no context pointer, so
 * this state and failAt live at file level and SetUp resets them before each test. Results are
 * judged by probing the written file, or by its absence.
 */
#include "mpgout.h"

#include "kova/testsupport.h"
#include "platform/dialogscript.h"
#include "platform/module.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

constexpr DWORD kFrames = 30;
// No frame number reaches ~0u in a 30-frame run, so Video succeeds throughout unless a test sets
// this.
DWORD failAt = ~0u;
DWORD audioFrames = 0;

// UYVY at half size: luma ramps moving with the frame.
void Paint(BYTE* picture, DWORD frame, int lines)
{
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < 360; ++x) {
            BYTE* p = picture + y * 720 + x * 2;
            p[0] = 128;
            // Luma stays within 30 to 209, so the byte cannot wrap. Pixel 0 of frame 15 is 30 + 60
            // = 90; the shift of 4 per frame lets a wrong frame show up in the comparison.
            p[1] = static_cast<BYTE>(30 + (x + 4 * frame) % 180);
        }
    }
}

BOOL Video(DWORD frame, BYTE* picture, BYTE* dvFrame, int)
{
    if (frame == failAt)
        return FALSE;
    std::memset(dvFrame, 0, 120000);
    Paint(picture, frame, 240);
    ++audioFrames;
    return TRUE;
}

// 1470 samples a frame (44100 at 30), a bounded copy as the editor makes it.
DWORD Audio(BYTE* buffer)
{
    // One frame since the last call gives 1470 * 4 = 5880 bytes, two give 11760; with none the
    // answer is 0 bytes.
    const DWORD bytes = std::min<DWORD>(audioFrames * 1470 * 4, kMpgoutAudioBufferSize);
    std::memset(buffer, 0, bytes);
    audioFrames = 0;
    return bytes;
}

using Convert = int (*)(HWND, BOOL, DWORD, DWORD, DWORD, MpgoutVideoCallback, MpgoutAudioCallback);

class MpgoutTest : public kova::test::KovaTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        failAt = ~0u;
        audioFrames = 0;
        module = LoadLibrary("mpgout.dll");
        ASSERT_NE(module, nullptr);
        convert = reinterpret_cast<Convert>(GetProcAddress(module, "ConvertTimeline2Mpeg1"));
        ASSERT_NE(convert, nullptr);
    }
    void TearDown() override
    {
        FreeLibrary(module);
        KovaTest::TearDown();
    }
    HMODULE module = nullptr;
    Convert convert = nullptr;
};

TEST_F(MpgoutTest, WritesAnMpeg1SystemStreamWhereTheUserChose)
{
    const std::string path = Folders().Path("timeline.mpg");
    ScriptDialogs({DialogAnswer{IDOK, {path}}});
    ASSERT_EQ(convert(0, FALSE, kFrames, 120000, 44100, Video, Audio), kMpgoutDone);
    const auto log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].flags & OFN_OVERWRITEPROMPT);
    const probe::File file = probe::Probe(path);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.container, "mpeg");
    ASSERT_TRUE(file.First("video") && file.First("audio"));
    EXPECT_EQ(file.First("video")->codec, "mpeg1video");
    EXPECT_EQ(file.First("video")->width, 352);
    EXPECT_EQ(file.First("video")->height, 240);
    EXPECT_EQ(file.First("video")->frames, static_cast<long>(kFrames));
    EXPECT_EQ(file.First("video")->rate, "30000/1001");
    EXPECT_EQ(file.First("audio")->codec, "mp2");
    EXPECT_EQ(file.First("audio")->sampleRate, 44100);
    std::vector<std::uint8_t> expected(360 * 2 * 240);
    // Frame 15 is painted again as the reference. The stream is 352 wide, so it is decoded at 360
    // x 240 to match the painted size, and the lossy result only has to come close.
    Paint(expected.data(), 15, 240);
    for (std::size_t i = 0; i < expected.size(); i += 2)
        std::swap(expected[i], expected[i + 1]); // UYVY to YUY2
    EXPECT_GT(probe::LumaPsnr(probe::DecodeFrame(path, 15, 360, 240), expected), 22);
}

TEST_F(MpgoutTest, AFailedFrameOrNoChosenFileLeavesNoFile)
{
    const std::string path = Folders().Path("timeline.mpg");
    // Frames before 12 are delivered, so the conversion breaks off midway rather than at the
    // start.
    failAt = 12;
    ScriptDialogs({DialogAnswer{IDOK, {path}}});
    EXPECT_EQ(convert(0, FALSE, kFrames, 120000, 44100, Video, Audio), kMpgoutFailed);
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    ScriptDialogs({DialogAnswer{IDCANCEL, {}}});
    EXPECT_EQ(convert(0, FALSE, kFrames, 120000, 44100, Video, Audio), kMpgoutCancelled);
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    // A folder that cannot be written.
    ScriptDialogs({DialogAnswer{IDOK, {Folders().Path("missing/timeline.mpg")}}});
    EXPECT_EQ(convert(0, FALSE, kFrames, 120000, 44100, Video, Audio), kMpgoutFailed);
}

} // namespace
