// The frames of a timeline: which source frame (told by its subcode track
// number) or rendered frame each timeline frame shows, and its mixed audio:
// every source at its level, truncated on its own, the sum clamped.
#include "avitest.h"
#include "mediatest.h"
#include "timelinetest.h"

#include "media/mltavi.h"
#include "media/timecode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds small timelines from files with known content and checks the picture and the sound that
// come back for a timeline frame. The fixture writes clips, waves and effect files in which a
// picture is known by its tape number and the sound is one constant pair, so a single number or
// pair settles a check. A test loads its entries, sets levels, calls PrepareSequenceRun and then
// reads. GetTimelineAudio gives the mix directly, while GetFrameAudio unpacks what
// ReadTimelineFrame left inside the DV frame. Engine settings and the output audio mode live
// outside the timeline object, so code that changes them sets them again at its end.
constexpr DWORD kFrameSize = 120000; // NTSC

using Bytes = std::vector<BYTE>;

// Looks at the subcode alone, so the answer stays the same when the audio of a frame is repacked,
// and two frames with equal track numbers count as the same picture.
LONG TapeFrame(const BYTE* frame) { return TrackNumberToFrame(FrameTrackNumber(frame)); }

// Relies on the base fixture's frames, where the index equals the tape number, and on its clips:
// clipA starts at tape 0 and clipB at tape 20, so frame 5 of B shows as 25.
class FramesTest : public timelinetest::TimelineTest {
protected:
    // Tape frames [first, first + count) whose audio is (left, right) in
    // every sample, 16-bit at rate, written as a clip.
    std::string WriteConstantClip(const std::string& name, std::size_t first, std::size_t count, std::int16_t left,
                                  std::int16_t right, LONG rate = 48000)
    {
        // Packing writes into the DV frames, so it works on a copy and leaves the shared frames as
        // they were. The range first + count must stay within frames.
        std::vector<mediatest::Frame> part(frames.begin() + first, frames.begin() + first + count);
        DvClip packer;
        // Set before the loop because SamplesInFrame takes a frame number but no rate.
        packer.workingAudioRate = static_cast<WORD>(rate);
        const BOOL as16 = GetEngineSettings().thirtyTwoAs16;
        // The setting is engine-wide. It is TRUE just while packing, so that a clip at 32000 gets
        // 16-bit samples too, and as16 brings the old value back after the loop.
        ChangeEngineSettings([&](EngineSettings& s) { s.thirtyTwoAs16 = TRUE; });
        for (std::size_t f = 0; f < part.size(); ++f) {
            // The count differs from frame to frame because an NTSC frame does not last a whole
            // number of samples: 48000 * 1001 / 30000 = 1601.6.
            const LONG n = packer.SamplesInFrame(static_cast<LONG>(f));
            for (LONG i = 0; i < n; ++i) {
                packer.frameSamples[2 * i] = left;
                packer.frameSamples[2 * i + 1] = right;
            }
            packer.PackFrameAudio(static_cast<LONG>(f), part[f].data(), TRUE, n, rate);
        }
        ChangeEngineSettings([&](EngineSettings& s) { s.thirtyTwoAs16 = as16; });
        const std::string path = Folders().Path(name);
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this
        // helper returns a string.
        EXPECT_NE(mediatest::WriteClipFile(path, part), 0u);
        return path;
    }

    // A second of 16-bit stereo at rate, every sample (left, right).
    std::string WriteConstantWave(const std::string& name, DWORD rate, std::int16_t left, std::int16_t right)
    {
        // The rate goes in twice, as the sampling rate and as the number of pairs. That makes one
        // second, about 30 NTSC frames, which more than covers the 10-frame entries used here.
        return timelinetest::WriteWaveFile(Folders().Path(name), rate, left, right, rate);
    }

    // A rendered effect file of the given tape frames.
    std::string WriteRendered(const std::string& name, std::size_t first, std::size_t count)
    {
        const std::string path = Folders().Path(name);
        std::ofstream out(path, std::ios::binary);
        // Writes one record per frame: a 4-byte tag, a 4-byte size and the DV data, 120008 bytes
        // together. The stream closes when the helper returns, so the file is complete before a
        // caller attaches it.
        for (std::size_t i = first; i < first + count; ++i) {
            out.write("00db", 4);
            // Little-endian: 0x0001D4C0 is 120000, which must agree with kFrameSize.
            const BYTE size[4] = {0xC0, 0xD4, 0x01, 0x00}; // 120000
            out.write(reinterpret_cast<const char*>(size), 4);
            out.write(reinterpret_cast<const char*>(frames[i].data()), kFrameSize);
        }
        return path;
    }

    // The tape frame each timeline frame shows; -1 where the read fails.
    static std::string Pictures(CMltAvi& t, LONG from, LONG to)
    {
        std::string s;
        // One buffer serves the whole run. After a failed read it may still hold the frame before,
        // which is why the result of the read, not the buffer, decides on -1.
        Bytes buffer(kFrameSize);
        // Both ends are included, so from 14 to 14 gives a single number.
        for (LONG f = from; f <= to; ++f)
            s += (s.empty() ? "" : " ") + std::to_string(t.ReadTimelineFrame(f, buffer.data()) ? TapeFrame(buffer.data()) : -1);
        return s;
    }

    // Every sample pair of the mix equals (left, right).
    static void ExpectMix(const std::vector<std::int16_t>& samples, LONG count, std::int16_t left, std::int16_t right)
    {
        // Also guards samples[0] in the message below. A failed ASSERT leaves just this helper,
        // and the calling test goes on.
        ASSERT_GT(count, 0);
        // Mismatches are counted and reported once, where a check per sample could print more than
        // a thousand failures for one frame.
        LONG wrong = 0;
        for (LONG i = 0; i < count; ++i)
            wrong += samples[2 * i] != left || samples[2 * i + 1] != right;
        EXPECT_EQ(wrong, 0) << "first pair " << samples[0] << "," << samples[1];
    }
};

// Follows one timeline from plain clips to rendered effects. Each layer that covers another must
// win in the read: Insert AV over Main AV, a rendered title over Insert AV.
TEST_F(FramesTest, PicturesOfClipsTransitionsTitlesAndStills)
{
    // The expected strings below hold only if index and tape number agree, so this is checked
    // first.
    ASSERT_EQ(TapeFrame(frames[7].data()), 7);
    CMltAvi t;
    // Main AV: A 0-9 (tape 0-9), B 5-29 (tape 25-49), a still of tape 45;
    // a transition over A's last four frames; Insert AV: B 0-4 at 12.
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 9, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipB, 5, 29, FALSE));
    ASSERT_TRUE(t.LoadGeneratedMainEntry("still.col", frames[45].data(), kFrameSize, 5, ""));
    ASSERT_EQ(t.AddTransition(0, -1, 4, nullptr), 0);
    ASSERT_TRUE(t.LoadInsertEntry(clipB, 0, 4, 12));
    // 10 + 25 + 5 frames, less the 4 in which A and B overlap, give 36. B therefore starts at
    // frame 6 and the still at 31.
    ASSERT_EQ(t.GetFrameCount(), 36);
    t.PrepareSequenceRun();

    // The unrendered transition shows B, or A while its flag is set.
    EXPECT_EQ(Pictures(t, 0, 11), "0 1 2 3 4 5 25 26 27 28 29 30");
    // The 0 names a Main AV entry that the transition touches, not the transition.
    ASSERT_TRUE(t.ToggleTransitionFlags(0)); // the user selected A
    // Frames 6-9 now come from A. At 10 the overlap is over and B gives 25 + (10 - 6) = 29.
    EXPECT_EQ(Pictures(t, 5, 10), "5 6 7 8 9 29");
    EXPECT_EQ(Pictures(t, 12, 16), "20 21 22 23 24");
    // Frame 30 is B's last, tape 49, and the still then repeats its one picture for five frames.
    EXPECT_EQ(Pictures(t, 30, 35), "49 45 45 45 45 45");
    // GetLastRawClip follows the latest read, here frame 35 of the still, so the order of reads
    // and checks matters.
    EXPECT_EQ(t.GetLastRawClip(), t.GetMainEntryClip(2, nullptr, nullptr));

    // A title over Insert AV, unrendered and then rendered; the rendered
    // transition.
    ASSERT_EQ(t.AddTitle(13, 0, "", {}, 3, 0, "", {}, std::make_unique<CTitleObj>()), 0);
    // Without a render the title changes nothing in the frames read.
    EXPECT_EQ(Pictures(t, 12, 16), "20 21 22 23 24");
    ASSERT_TRUE(t.AttachRenderedTitle(0, WriteRendered("title.tmp", 14, 3)));
    // The A flag set above is still on, yet the rendered file takes over frames 6-9.
    ASSERT_TRUE(t.AttachRenderedTransition(0, WriteRendered("transition.tmp", 10, 4)));
    // Frame 5 is A, 6-9 the rendered transition (10-13), 10 and 11 B, 12 Insert AV, 13-15 the
    // rendered title (14-16), and 16 Insert AV again.
    EXPECT_EQ(Pictures(t, 5, 16), "5 10 11 12 13 29 30 20 14 15 16 24");
    EXPECT_EQ(t.GetLastRawClip(), t.GetInsertEntryClip(0, nullptr, nullptr));
    ASSERT_EQ(Pictures(t, 14, 14), "15");
    // Frame 14 came from an effect file, so there is no clip to name.
    EXPECT_EQ(t.GetLastRawClip(), nullptr);

    // Nothing there: FALSE and the buffer untouched.
    Bytes buffer(kFrameSize, 0xA5);
    // The sequence has frames 0-35, so 36 is the first one past it.
    EXPECT_FALSE(t.ReadTimelineFrame(36, buffer.data()));
    EXPECT_EQ(buffer, Bytes(kFrameSize, 0xA5));
}

TEST_F(FramesTest, UnreadableSourceFrameIsAnError)
{
    CMltAvi t;
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 9, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 9, FALSE));
    t.PrepareSequenceRun();
    Bytes buffer(kFrameSize);
    // Proves that the frame was readable and the clip open before its file is cut down.
    ASSERT_TRUE(t.ReadTimelineFrame(12, buffer.data()));
    // B loses its frames behind the open clip's back.
    ASSERT_EQ(truncate(clipB.c_str(), 4096), 0);
    EXPECT_FALSE(t.ReadTimelineFrame(12, buffer.data()));
    // The failure stays with B; A's file still gives its frames.
    EXPECT_TRUE(t.ReadTimelineFrame(3, buffer.data()));
    EXPECT_EQ(Pictures(t, 9, 11), "9 -1 -1");
}

// One frame's export mix of Main AV and both Ex Audio rows at their levels.
struct MixCase {
    const char* what;
    std::int16_t main[2];
    // A percentage: 100 leaves the samples as they are, and higher values amplify.
    WORD mainLevel;
    std::int16_t row0[2];
    WORD row0Level;
    DWORD row0Rate; // 0: no entry
    std::int16_t row1[2];
    WORD row1Level;
    DWORD row1Rate;
    std::int16_t expected[2];
};

// Joins the clip and wave helpers of FramesTest to gtest's parameters, so each MixCase runs as a
// test of its own.
class MixTable : public FramesTest, public ::testing::WithParamInterface<MixCase> {};

TEST_P(MixTable, SamplesFollowTheArithmetic)
{
    const MixCase& c = GetParam();
    CMltAvi t;
    ASSERT_TRUE(t.LoadMainEntry(WriteConstantClip("m.avi", 0, 10, c.main[0], c.main[1]), 0, 9, FALSE));
    t.SetMainLevelsAll(0, c.mainLevel);
    // Tests the rate, not the level, because a row with an entry at level 0 is a case of its own.
    if (c.row0Rate) {
        ASSERT_TRUE(t.LoadExAudioEntry(0, WriteConstantWave("r0.wav", c.row0Rate, c.row0[0], c.row0[1]), 0, 9, 0));
        t.SetExAudioLevelsAll(0, 0, c.row0Level);
    }
    if (c.row1Rate) {
        ASSERT_TRUE(t.LoadExAudioEntry(1, WriteConstantWave("r1.wav", c.row1Rate, c.row1[0], c.row1[1]), 0, 9, 0));
        t.SetExAudioLevelsAll(1, 0, c.row1Level);
    }
    t.PrepareSequenceRun();
    // The fill value matches no expected pair, so samples the mix failed to write would be counted
    // as wrong.
    std::vector<std::int16_t> samples(2 * kMaxFrameSamples, 0x55);
    const LONG count = t.GetTimelineAudio(3, samples.data());
    ExpectMix(samples, count, c.expected[0], c.expected[1]);
}

// Truncation goes toward zero and comes before the sum: 3 at 50 gives 1 from each source, so 2,
// where summing first would give 3. In the three-source case the left side is 100 + 109 - 151 = 58
// and the right side -99 + 109 + 10 = 20. The clamp acts on the sum: three times -30000 ends at
// -32768. When the two rows differ in rate, neither Main AV nor row 0 is heard.
INSTANTIATE_TEST_SUITE_P(
    Levels, MixTable,
    ::testing::Values(
        MixCase{"sum clamped high", {30000, 30000}, 100, {30000, 1}, 100, 48000, {}, 0, 0, {32767, 30001}},
        MixCase{"one source above 100", {-20000, 20000}, 150, {}, 0, 0, {}, 0, 0, {-30000, 30000}},
        MixCase{"one source clamped", {20000, -20000}, 200, {}, 0, 0, {}, 0, 0, {32767, -32768}},
        MixCase{"each source truncated", {3, -3}, 50, {3, -3}, 50, 48000, {}, 0, 0, {2, -2}},
        MixCase{"three sources", {1001, -999}, 10, {333, 333}, 33, 48000, {-101, 7}, 150, 48000, {58, 20}},
        MixCase{"sum clamped low", {-30000, 0}, 100, {-30000, 0}, 100, 48000, {-30000, 5}, 100, 48000, {-32768, 5}},
        MixCase{"silent row plays nothing", {1000, 2000}, 100, {5000, 5000}, 0, 48000, {}, 0, 0, {1000, 2000}},
        MixCase{"rows at two rates: row 1 alone", {5000, 5000}, 100, {1000, 1000}, 100, 48000, {2000, -2000}, 100,
                32000, {2000, -2000}}),
    [](const ::testing::TestParamInfo<MixCase>& info) {
        // gtest accepts letters, digits and underscores in a parameter name and wants names
        // unique. A new case with other punctuation needs more characters replaced here.
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ' || ch == ':')
                ch = '_';
        return name;
    });

TEST_F(FramesTest, InsertLevelZeroLetsMainThroughAtItsOwnRate)
{
    const std::string main48 = WriteConstantClip("m.avi", 0, 10, 1000, -1000);
    const std::string insert32 = WriteConstantClip("i.avi", 10, 10, 3000, 3000, 32000);
    const std::string insert48 = WriteConstantClip("j.avi", 20, 10, 3000, 3000);
    // At level 0 the main clip is heard with its own 48000 count. At 100 the 32000 insert is heard
    // alone, with about 32000 * 1001 / 30000 = 1067.7 pairs. At 50 the insert adds 1500 to a main
    // clip that keeps its full level: 2500 and 500.
    struct Case {
        std::string insert;
        WORD level;
        std::int16_t expected[2];
        LONG minCount, maxCount;
    } cases[] = {
        {insert32, 0, {1000, -1000}, 1600, 1602},
        {insert32, 100, {3000, 3000}, 1066, 1068},
        {insert48, 50, {2500, 500}, 1600, 1602},
    };
    for (const Case& c : cases) {
        CMltAvi t;
        ASSERT_TRUE(t.LoadMainEntry(main48, 0, 9, FALSE));
        ASSERT_TRUE(t.LoadInsertEntry(c.insert, 0, 9, 0));
        t.SetInsertLevelsAll(0, c.level);
        t.PrepareSequenceRun();
        std::vector<std::int16_t> samples(2 * kMaxFrameSamples);
        const LONG count = t.GetTimelineAudio(4, samples.data());
        // A range, because the number of pairs in a frame varies with its place in the sequence.
        EXPECT_GE(count, c.minCount);
        EXPECT_LE(count, c.maxCount);
        ExpectMix(samples, count, c.expected[0], c.expected[1]);
    }
}

TEST_F(FramesTest, CrossFadeSumsBothSidesAtTheirLevels)
{
    const std::string a = WriteConstantClip("a1.avi", 0, 10, 1000, 1000);
    const std::string b = WriteConstantClip("b1.avi", 10, 10, 3000, -3000);
    // {B is a still, frame, expected}: the overlap is frames 6-9.
    struct Case {
        // A still brings no sound, so in the overlap A is heard alone at its full 1000.
        BOOL still;
        LONG frame;
        std::int16_t expected[2];
    } cases[] = {
        {FALSE, 7, {2500, -500}},
        {FALSE, 3, {1000, 1000}},
        {FALSE, 12, {1500, -1500}},
        {TRUE, 7, {1000, 1000}},
    };
    for (const Case& c : cases) {
        CMltAvi t;
        ASSERT_TRUE(t.LoadMainEntry(a, 0, 9, FALSE));
        if (c.still) {
            ASSERT_TRUE(t.LoadGeneratedMainEntry("still.col", frames[0].data(), kFrameSize, 10, ""));
        } else {
            ASSERT_TRUE(t.LoadMainEntry(b, 0, 9, FALSE));
        }
        // Comes before the levels are set, because the fade's own points would otherwise be in
        // play.
        ASSERT_EQ(t.AddTransition(0, -1, 4, nullptr), 0);
        // Flat levels in place of the fade's points.
        t.SetMainLevelsAll(0, 100);
        // B at half gives 1500 and -1500, so frame 7 sums to 1000 + 1500 = 2500 and 1000 - 1500 =
        // -500.
        t.SetMainLevelsAll(1, 50);
        t.PrepareSequenceRun();
        std::vector<std::int16_t> samples(2 * kMaxFrameSamples);
        ExpectMix(samples, t.GetTimelineAudio(c.frame, samples.data()), c.expected[0], c.expected[1]);
    }
}

TEST_F(FramesTest, FourChannelModePutsRowOneOnTheSecondPair)
{
    SetOutputAudioMode(32012);
    // With the mode off both rows add up in one pair: 1000 + 2000 = 3000 and -1000 + 500 = -500.
    // With it on they stay apart.
    for (DWORD four : {0u, 1u}) {
        CMltAvi t;
        t.SetFourChannelMode(four);
        ASSERT_TRUE(t.LoadGeneratedMainEntry("black.col", frames[0].data(), kFrameSize, 10, ""));
        ASSERT_TRUE(t.LoadExAudioEntry(0, WriteConstantWave("r0.wav", 32000, 1000, -1000), 0, 9, 0));
        ASSERT_TRUE(t.LoadExAudioEntry(1, WriteConstantWave("r1.wav", 32000, 2000, 500), 0, 9, 0));
        t.PrepareSequenceRun();
        std::vector<std::int16_t> samples(2 * kMaxFrameSamples);
        const LONG count = t.GetTimelineAudio(2, samples.data());
        if (four) {
            ExpectMix(samples, count, 1000, -1000);
            // Belongs to the frame mixed by the GetTimelineAudio call just before, so it is read
            // after that call and copied with the same count.
            const std::int16_t* pair2 = t.GetMixedPair(2);
            ExpectMix(std::vector<std::int16_t>(pair2, pair2 + 2 * count), count, 2000, 500);
        } else {
            ExpectMix(samples, count, 3000, -500);
        }
    }
    SetOutputAudioMode(0);
}

TEST_F(FramesTest, PlayedFramesCarryTheMix)
{
    const std::string loud = WriteConstantClip("m.avi", 0, 10, 30000, -7000);
    const std::string row = WriteConstantWave("r.wav", 48000, 30000, 1000);
    // {keep frame audio, Ex Audio row, expected}: a clip heard only through
    // its DV frames is silent alone, but mixed in while a row sounds.
    struct Case {
        BOOL keepFrameAudio;
        BOOL withRow;
        std::int16_t expected[2];
    } cases[] = {
        {FALSE, FALSE, {30000, -7000}},
        {FALSE, TRUE, {32767, -6000}},
        {TRUE, FALSE, {0, 0}},
        {TRUE, TRUE, {32767, -6000}},
    };
    for (const Case& c : cases) {
        CMltAvi t;
        ASSERT_TRUE(t.LoadMainEntry(loud, 0, 9, c.keepFrameAudio));
        if (c.withRow) {
            ASSERT_TRUE(t.LoadExAudioEntry(0, row, 0, 9, 0));
        }
        t.PrepareSequenceRun();
        // In this state the read puts the whole mix into the DV frame. The test of a step on
        // Insert AV reads without it and gets the clip's own sound.
        t.SetState(kStatePlaying);
        Bytes buffer(kFrameSize);
        ASSERT_TRUE(t.ReadTimelineFrame(5, buffer.data()));
        t.SetState(kStateIdle);
        EXPECT_EQ(TapeFrame(buffer.data()), 5);
        std::vector<std::int16_t> samples(2 * kMaxFrameSamples);
        LONG rate = 0;
        // GetFrameAudio returns bytes; a 16-bit stereo pair takes four.
        const LONG count = GetFrameAudio(buffer.data(), samples.data(), &rate) / 4;
        EXPECT_EQ(rate, 48000);
        ExpectMix(samples, count, c.expected[0], c.expected[1]);
    }
}

// A run hears the output rate it started with, whatever the setting becomes
// while it runs: the clip's and the row's audio and the packs alike.
TEST_F(FramesTest, ARunKeepsTheOutputRateItStartedWith)
{
    CMltAvi t;
    ASSERT_TRUE(t.LoadMainEntry(WriteConstantClip("m.avi", 0, 10, 1000, -1000), 0, 9, FALSE));
    ASSERT_TRUE(t.LoadExAudioEntry(0, WriteConstantWave("r.wav", 48000, 2000, 2000), 0, 9, 0));
    t.PrepareSequenceRun();
    t.SetState(kStatePlaying);
    // Fixes the run at 44100 before the setting changes on the next line. That order is the point
    // of the test.
    t.PropagateModeToClips(kJobPlay, 44100);
    SetOutputAudioMode(32016);
    Bytes buffer(kFrameSize);
    ASSERT_TRUE(t.ReadTimelineFrame(5, buffer.data()));
    // Ends the job before the timeline goes idle, so its rate does not stay with the clips.
    t.PropagateModeToClips(kJobNone, 0);
    t.SetState(kStateIdle);
    std::vector<std::int16_t> samples(2 * kMaxFrameSamples);
    LONG rate = 0;
    const LONG count = GetFrameAudio(buffer.data(), samples.data(), &rate) / 4;
    EXPECT_EQ(rate, 44100);
    // 44100 * 1001 / 30000 = 1471.47; the margin allows for frames that hold a few pairs more or
    // less.
    EXPECT_NEAR(count, 1471, 3);
    // Taken from the middle of the frame: 1000 + 2000 on the left, and on the next line -1000 +
    // 2000 on the right.
    EXPECT_EQ(samples[2 * 700], 3000);
    EXPECT_EQ(samples[2 * 700 + 1], 1000);
    SetOutputAudioMode(0);
}

// Neither Main AV's 1000 nor the row's 5000 may show up: the insert's 3000 at level 50 gives 1500
// by itself.
TEST_F(FramesTest, StepOnInsertGivesTheInsertClipsOwnAudioAtItsLevel)
{
    CMltAvi t;
    ASSERT_TRUE(t.LoadMainEntry(WriteConstantClip("m.avi", 0, 10, 1000, 1000), 0, 9, FALSE));
    ASSERT_TRUE(t.LoadInsertEntry(WriteConstantClip("i.avi", 10, 10, 3000, -3000), 0, 9, 0));
    ASSERT_TRUE(t.LoadExAudioEntry(0, WriteConstantWave("r.wav", 48000, 5000, 5000), 0, 9, 0));
    t.SetInsertLevelsAll(0, 50);
    t.PrepareSequenceRun();
    Bytes buffer(kFrameSize);
    ASSERT_TRUE(t.ReadTimelineFrame(4, buffer.data()));
    EXPECT_EQ(TapeFrame(buffer.data()), 14);
    std::vector<std::int16_t> samples(2 * kMaxFrameSamples);
    LONG rate = 0;
    // ExpectMix takes samples by reference, so the GetFrameAudio call in the argument list has
    // filled them before the check starts.
    ExpectMix(samples, GetFrameAudio(buffer.data(), samples.data(), &rate) / 4, 1500, -1500);
}

} // namespace
