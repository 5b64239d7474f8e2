// Opening clips and reading their frames through the job object.
#include "avitest.h"
#include "mediatest.h"

#include "media/avithread.h"

#include <algorithm>

namespace {

using mediatest::Frame;

class ClipReadTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        frames = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 2), 120000);
        ASSERT_GE(frames.size(), 60u);
        frames.resize(60);
    }
    std::vector<Frame> frames;
};

TEST_F(ClipReadTest, NamesThatAreNotClips)
{
    CAVIThread clip;
    struct Case {
        std::string path;
        BOOL result;
        const char* message; // null: none
    } cases[] = {
        {"", TRUE, nullptr},
        {Folders().Path("clip.mov"), FALSE, "ＡＶＩファイルではありません。"},
        {"a.avi", FALSE, nullptr}, // five characters are enough, but it does not exist
        {Folders().Path("missing.AVI"), FALSE, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clip.Open(c.path, FALSE), c.result) << c.path;
        EXPECT_FALSE(clip.IsOpen());
        const auto dialogs = TakeDialogs();
        if (c.message) {
            ASSERT_EQ(dialogs.size(), 1u) << c.path;
            EXPECT_EQ(dialogs[0].text, std::string(c.message) + "\n\n" + c.path);
        } else {
            EXPECT_TRUE(dialogs.empty()) << c.path;
        }
    }
}

TEST_F(ClipReadTest, FramesReadBackWithTheirAudio)
{
    const std::string path = Folders().Path("clip.avi");
    {
        DvClip writer;
        writer.clipPath = path;
        ASSERT_NE(mediatest::WriteClip(writer, frames), 0u);
    }
    CAVIThread clip;
    ASSERT_TRUE(clip.Open(path, TRUE));
    ASSERT_EQ(clip.GetFrameCount(), 60);
    EXPECT_EQ(clip.IsWide(), 0);
    Frame frame(120000);
    std::int16_t expected[2 * kMaxFrameSamples], actual[2 * kMaxFrameSamples];
    for (LONG n : {0L, 31L, 59L}) {
        ASSERT_TRUE(clip.ReadFrame(n, frame.data()));
        // The picture is the tape's; the audio is the clip's own again.
        EXPECT_TRUE(std::equal(frame.begin() + 36560, frame.begin() + 36560 + 1200, frames[n].begin() + 36560));
        LONG rateA = 0, rateB = 0;
        const LONG a = GetFrameAudio(frames[n].data(), expected, &rateA);
        const LONG b = GetFrameAudio(frame.data(), actual, &rateB);
        EXPECT_EQ(a, b);
        EXPECT_EQ(rateA, rateB);
        EXPECT_TRUE(std::equal(expected, expected + a / 2, actual)) << n;
    }
    EXPECT_FALSE(clip.ReadFrame(60, frame.data()));

    // Partial reads deliver only the asked-for bytes, audio untouched.
    g_dvEngine.partialRead = TRUE;
    g_dvEngine.partialOffset = 0;
    g_dvEngine.partialLength = 480;
    Frame part(480, 0xEE);
    ASSERT_TRUE(clip.ReadFrame(5, part.data()));
    EXPECT_TRUE(std::equal(part.begin(), part.end(), frames[5].begin()));
}

TEST_F(ClipReadTest, AudioReadsFrameByFrameInOrderAndAfterJumps)
{
    const std::vector<std::int16_t> tone = mediatest::PackTone(frames);
    const std::string path = Folders().Path("tone.avi");
    {
        DvClip writer;
        writer.clipPath = path;
        ASSERT_NE(mediatest::WriteClip(writer, frames), 0u);
    }
    CAVIThread clip;
    ASSERT_TRUE(clip.Open(path, FALSE));
    clip.SelectAudioRate(0);
    ASSERT_EQ(clip.GetAudioRate(), 48000);
    // Frame by frame the pieces add up to the whole tone.
    std::vector<std::int16_t> all;
    std::int16_t piece[2 * kMaxFrameSamples];
    for (LONG n = 0; n < 60; ++n) {
        const LONG got = clip.ReadFrameAudio(n, clip.SamplesInFrame(n), piece);
        EXPECT_EQ(got, clip.SamplesInFrame(n)) << n;
        all.insert(all.end(), piece, piece + 2 * got);
    }
    ASSERT_EQ(all.size(), tone.size());
    EXPECT_EQ(all, tone);
    // A jump lands on the frame's own samples.
    const LONG at = static_cast<LONG>(clip.AudioOffsetOfFrame(45, 48000) / 4);
    ASSERT_EQ(clip.ReadFrameAudio(45, 100, piece), 100);
    EXPECT_TRUE(std::equal(piece, piece + 200, tone.begin() + 2 * at));
}

TEST_F(ClipReadTest, StillFromMemoryShowsOneFrameEverywhere)
{
    CAVIThread clip;
    ASSERT_TRUE(clip.OpenStillFromMemory("title", frames[7].data(), 120000));
    EXPECT_EQ(clip.GetFrameCount(), 0x3FFFFFFF);
    Frame frame(120000);
    for (LONG n : {0L, 1000L, 0x3FFFFFFEL}) {
        ASSERT_TRUE(clip.ReadFrame(n, frame.data()));
        EXPECT_EQ(frame, frames[7]);
    }
    // Another still replaces the cached frame at once.
    ASSERT_TRUE(clip.OpenStillFromMemory("title", frames[9].data(), 120000));
    ASSERT_TRUE(clip.ReadFrame(3, frame.data()));
    EXPECT_EQ(frame, frames[9]);
}

TEST_F(ClipReadTest, TemporaryNames)
{
    for (const auto& [name, result] : std::vector<std::pair<std::string, BOOL>>{
             {"Kova1a.tmp", TRUE}, {"X.TMP", TRUE}, {".tmp", FALSE}, {"clip.avi", FALSE}})
        EXPECT_EQ(CAVIThread::IsTmpFileName(name), result) << name;
}

} // namespace
