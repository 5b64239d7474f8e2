/*
 * Drives the encoder library through its two exported functions: the dialog call, which fills the
 * settings, then the encode call, which pulls pictures and sound through callbacks. The callbacks
 * are plain functions, so they share two globals with the tests, and SetUp resets these before
 * each test. The result is checked by probing the finished file and comparing one decoded picture
 * with the picture painted for that frame.
 */
#include "zrwmenc.h"

#include "kova/testsupport.h"
#include "platform/dialogscript.h"
#include "platform/module.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

DWORD lastFrame = 30;
DWORD samplesAsked = 0;

// Two bytes a pixel: brightness, then a constant 128. Brightness stays within 30 to 209 and the
// pattern shifts by 6 columns a frame: column 100 of frame 14 gets 30 + (100 + 84) % 180 = 34.
void Paint(BYTE* picture, DWORD frame)
{
    for (int i = 0; i < 720 * 480; ++i) {
        picture[2 * i] = static_cast<BYTE>(30 + (i % 720 + 6 * frame) % 180);
        picture[2 * i + 1] = 128;
    }
}

int Video(DWORD frame, DWORD, DWORD, BYTE* picture, DWORD)
{
    // Returning 0 reports a frame that cannot be rendered; a test provokes this by lowering
    // lastFrame below the frame count.
    if (frame >= lastFrame)
        return 0;
    Paint(picture, frame);
    return 1;
}

DWORD Audio(DWORD position, DWORD count, std::int16_t* samples)
{
    samplesAsked += count;
    // Each counted sample takes four bytes, two 16-bit values, so samplesAsked counts pairs.
    std::memset(samples, 0, count * 4);
    return count;
}

using Entry = int (*)(DWORD, MpegEncodeParams*, MpegEncodeSettings*, HWND);

class ZrwmencTest : public kova::test::KovaTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        lastFrame = 30;
        samplesAsked = 0;
        module = LoadLibrary("zrwmenc.dll");
        ASSERT_NE(module, nullptr);
        showDialog = reinterpret_cast<Entry>(GetProcAddress(module, "RWMENC_ShowDialog"));
        encode = reinterpret_cast<Entry>(GetProcAddress(module, "RWMENC_Encode"));
        ASSERT_TRUE(showDialog && encode);
        params.size = sizeof params;
        params.version = kMpegEncodeVersion;
        const std::string base = Folders().Path("timeline");
        std::strcpy(params.baseName, base.c_str());
        std::strcpy(params.baseName2, base.c_str());
        params.width = 720;
        params.height = 480;
        params.frameCount = 30;
        params.video = Video;
        params.audioRate = 48000;
        params.audioSamples = 30 * 1601;
        params.audio = Audio;
    }
    void TearDown() override
    {
        FreeLibrary(module);
        KovaTest::TearDown();
    }
    HMODULE module = nullptr;
    Entry showDialog = nullptr;
    Entry encode = nullptr;
    MpegEncodeParams params{};
    MpegEncodeSettings settings{};
};

struct StreamCase {
    DWORD streamType;
    const char* codec;
};

class ZrwmencStreamTest : public ZrwmencTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ZrwmencStreamTest, EncodesTheTimelineIntoAProgramStream)
{
    ASSERT_EQ(showDialog(0, &params, &settings, 0), 1);
    EXPECT_EQ(settings.audioRate, 48000u);
    // Set after the dialog call, which fills the settings and could overwrite an earlier choice.
    settings.streamType = GetParam().streamType;
    ASSERT_EQ(encode(1, &params, &settings, 0), 1);
    EXPECT_EQ(samplesAsked, params.audioSamples);
    const std::string path = Folders().Path("timeline.mpg");
    const probe::File file = probe::Probe(path);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.container, "mpeg");
    ASSERT_TRUE(file.First("video") && file.First("audio"));
    EXPECT_EQ(file.First("video")->codec, GetParam().codec);
    EXPECT_EQ(file.First("video")->width, 720);
    EXPECT_EQ(file.First("video")->height, 480);
    EXPECT_EQ(file.First("video")->frames, 30);
    EXPECT_EQ(file.First("audio")->codec, "mp2");
    EXPECT_EQ(file.First("audio")->sampleRate, 48000);
    std::vector<std::uint8_t> expected(1440 * 480);
    Paint(expected.data(), 14);
    // A picture one frame off differs by 6 in 174 of every 180 columns and by 174 in the other 6,
    // about 18 dB at peak 255, so the limit of 28 also catches a wrong frame.
    EXPECT_GT(probe::LumaPsnr(probe::DecodeFrame(path, 14, 720, 480), expected), 28);
}

INSTANTIATE_TEST_SUITE_P(Streams, ZrwmencStreamTest,
                         ::testing::Values(StreamCase{1, "mpeg1video"}, StreamCase{2, "mpeg2video"}));

TEST_F(ZrwmencTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    const std::string path = Folders().Path("timeline.mpg");
    kova::test::WriteFileBytes(path, "old");
    ScriptDialogs({DialogAnswer{IDNO, {}}});
    EXPECT_EQ(showDialog(0, &params, &settings, 0), 0);
    const auto log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].text.find("already exists"), std::string::npos);
    ScriptDialogs({DialogAnswer{IDYES, {}}});
    EXPECT_EQ(showDialog(0, &params, &settings, 0), 1);
}

TEST_F(ZrwmencTest, AFrameThatCannotBeRenderedFailsWithoutAFile)
{
    ASSERT_EQ(showDialog(0, &params, &settings, 0), 1);
    // Lowered only after the dialog call has succeeded, so that encoding meets its first refused
    // picture at frame 10 of 30.
    lastFrame = 10;
    EXPECT_EQ(encode(1, &params, &settings, 0), 0);
    EXPECT_NE(access(Folders().Path("timeline.mpg").c_str(), F_OK), 0);
}

} // namespace
