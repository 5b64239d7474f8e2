// Saving a clip range or the timeline as an AVI or a reference AVI: the
// names proposed, the size and space checks, and the copies that ffprobe
// and our reader read alike.
#include "koedit/saveclip.h"

#include "avitest.h"
#include "mediatest.h"
#include "media/mltavi.h"
#include "platform/dialogscript.h"
#include "platform/window.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace koedit;

// The ull suffix keeps the arithmetic 64 bits wide, so 4 * kGiB (4,294,967,296) does not wrap to
// 0.
constexpr ULONGLONG kGiB = 1ull << 30;

// The fixture keeps the tape's frames in memory and writes the first 60 of them to a clip file, so
// frame n of the clip must show the picture of frames[n]. The lists of expected pictures below
// rest on that numbering.
class SaveClipTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        frames = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 2), 120000);
        // A shorter tape has to stop the set-up here, since frames.begin() + 60 below would run
        // past the end of the vector.
        ASSERT_GE(frames.size(), 60u);
        std::filesystem::create_directory(Folders().Path("media"));
        source = Folders().Path("media/clip01.avi");
        ASSERT_NE(mediatest::WriteClipFile(source, {frames.begin(), frames.begin() + 60}), 0u);
        // The callback reacts to one command only, the end of a job, and sets the flag that Run
        // waits for.
        window = RegisterWindow("SaveClipTest", "", [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == WM_COMMAND && wParam == kCaptureEndedCommand)
                ended = true;
            return 0;
        });
    }
    void TearDown() override
    {
        // The window's callback writes to this fixture, so the window goes while the fixture is
        // still whole.
        DestroyWindow(window);
        MediaTest::TearDown();
    }
    // Runs the job to its end message; the dialog's answer.
    int Run(SaveClipJob& job)
    {
        // Cleared before the start, because a flag left by an earlier job would end the wait at
        // once.
        ended = false;
        EXPECT_TRUE(job.Start(window));
        // The end arrives as a window message, so the wait must dispatch messages while it polls
        // the flag. Ended() is asked after that.
        EXPECT_TRUE(mediatest::WaitDispatching([&] { return ended; }));
        return job.Ended();
    }
    // ffprobe and our reader see the same count of frames (ffmpeg decodes
    // those of a complete AVI), and ours the pictures expected.
    void ExpectCopy(const std::string& path, const std::vector<const mediatest::Frame*>& expected, bool reference)
    {
        const probe::File file = probe::Probe(path);
        ASSERT_TRUE(file.First("video")) << path;
        EXPECT_EQ(file.First("video")->packets, static_cast<long>(expected.size())) << path;
        if (!reference) {
            EXPECT_EQ(mediatest::FfmpegVideoHashes(path, false).size(), expected.size()) << path;
        }
        CAVIThread clip;
        // A failed ASSERT leaves only this helper; the calling test goes on with its next case.
        ASSERT_TRUE(clip.Open(path, FALSE)) << path;
        ASSERT_EQ(clip.GetFrameCount(), static_cast<LONG>(expected.size()));
        mediatest::Frame frame(120000);
        // The list holds pointers into the fixture's frames, which spares a copy of 120000 bytes
        // for each; frames must not be resized while such a list is in use.
        for (std::size_t n = 0; n < expected.size(); ++n) {
            ASSERT_TRUE(clip.ReadRawFrame(static_cast<LONG>(n), frame.data())) << n;
            EXPECT_TRUE(mediatest::SamePicture(frame, *expected[n])) << path << " frame " << n;
        }
    }

    std::vector<mediatest::Frame> frames;
    std::string source;
    HWND window = 0;
    bool ended = false;
};

// The number goes up past names already taken, separately for CPY and REF: with clip01_CPY0.avi on
// disk the next copy is CPY1 while the reference still gets REF0. A source without an extension is
// given .avi all the same.
TEST_F(SaveClipTest, ProposedNamesAreTheFirstFreeOnes)
{
    const std::string folder = Folders().Path("media");
    EXPECT_EQ(ProposeCopyName(source, folder, false), "clip01_CPY0.avi");
    kova::test::WriteFileBytes(folder + "/clip01_CPY0.avi", "x");
    EXPECT_EQ(ProposeCopyName(source, folder, false), "clip01_CPY1.avi");
    EXPECT_EQ(ProposeCopyName(source, folder, true), "clip01_REF0.avi");
    EXPECT_EQ(ProposeCopyName(folder + "/take", folder, false), "take_CPY0.avi");
    EXPECT_TRUE(SamePath("/a/Clip.AVI", "/a/clip.avi"));
    EXPECT_FALSE(SamePath("/a/clip.avi", "/b/clip.avi"));
    EXPECT_STREQ(SaveClipTitle(true, true), "タイムラインを参照ＡＶＩとして保存");
    EXPECT_STREQ(SaveClipTitle(false, false), "クリップをＡＶＩファイルに保存");
}

TEST_F(SaveClipTest, TheDialogComesBackUntilANameIsAccepted)
{
    // The space function stands in for the real drive: a folder with "small" in its path has 0
    // bytes free, any other 1 GiB, ample for the 20 frames (10 to 29) asked for.
    SaveClipJob job(false, false,
                    [](const std::string& folder) { return folder.find("small") != std::string::npos ? 0 : kGiB; });
    const std::string copy = Folders().Path("media/copy.avi");
    std::filesystem::create_directory(Folders().Path("small"));
    // Each message box takes an answer of the queue too.
    ScriptDialogs({DialogAnswer{IDOK, {source}}, DialogAnswer{IDOK, {}},
                   DialogAnswer{IDOK, {Folders().Path("small/x.avi")}}, DialogAnswer{IDOK, {}},
                   DialogAnswer{IDOK, {copy}}});
    SaveClipRequest request{source, 10, 29, false, Folders().Path("media"), ""};
    std::string chosen, folder;
    ASSERT_TRUE(ChooseDestination(request, job, 0, &chosen, &folder));
    EXPECT_EQ(chosen, copy);
    EXPECT_EQ(folder, Folders().Path("media"));
    // Entries 0, 2 and 4 are the file dialogs, 1 and 3 the message boxes between them. A refused
    // name thus costs two answers of the queue, and the accepted one costs one.
    const auto log = TakeDialogLog();
    // The clip's own name, a drive without room, then the copy.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].caption, "クリップをＡＶＩファイルに保存");
    EXPECT_EQ(log[1].text, kSameFileName);
    EXPECT_EQ(log[3].text, kNoDiskSpace);
    ScriptDialogs({DialogAnswer{IDCANCEL, {}}});
    EXPECT_FALSE(ChooseDestination(request, job, 0, &chosen, &folder));
}

// No job is started here, so nothing is written and the ranges may reach far beyond the 60 frames
// of the source. At 120000 bytes a frame, 9000 NTSC frames need 1,080,000,000 bytes, more than 1
// GiB (1,073,741,824), while 8000 need 960,000,000 before any overhead. With 4 GiB free even 20000
// PAL frames (2,880,000,000 bytes) have room, so the shortened cases test the limit on the file
// and not the drive.
TEST_F(SaveClipTest, RangesAreCheckedForSizeAndSpace)
{
    struct Case {
        bool pal, reference;
        LONG length;
        ULONGLONG free;
        bool accepted;
        LONG kept; // the duration after the check
        bool told; // the user heard the range was shortened
    };
    for (const Case& c :
         {Case{false, false, 9000, kGiB, false, 9000, false}, Case{false, true, 9000, kGiB, true, 9000, false},
          Case{false, false, 8000, kGiB, true, 8000, false},
          // PAL frames are larger: 8000 of them do not fit.
          Case{true, false, 8000, kGiB, false, 8000, false}, Case{false, false, 20000, 4 * kGiB, true, 16983, true},
          Case{true, false, 20000, 4 * kGiB, true, 14273, true},
          Case{false, true, 400000, 4 * kGiB, true, 319370, true}}) {
        SaveClipJob job(c.pal, false, [&](const std::string&) { return c.free; });
        // The out point is inclusive, hence the - 1: a length of 9000 from frame 100 ends at 9099.
        // A refused range keeps its duration; a shortened one moves its out point and leaves the
        // in point at 100.
        EXPECT_EQ(job.SetJob(source, 100, 100 + c.length - 1, Folders().Path("out.avi"), c.reference), c.accepted)
            << c.length;
        EXPECT_EQ(job.Duration(), c.kept);
        EXPECT_EQ(job.Out(), 100 + c.kept - 1);
        const auto log = TakeDialogLog();
        // Shortening and refusal each show one message. The log is taken in every round, so the
        // count covers this case alone.
        ASSERT_EQ(log.size(), (c.told ? 1u : 0u) + (c.accepted ? 0u : 1u)) << c.length;
        if (!c.accepted) {
            EXPECT_EQ(log.back().text, kNoDiskSpace);
        }
        if (c.told) {
            EXPECT_NE(log.front().text.find(std::to_string(c.kept)), std::string::npos);
        }
    }
    // A destination that exists counts its own size as free.
    const std::string existing = Folders().Path("existing.avi");
    kova::test::WriteFileBytes(existing, std::string(200000, 'x'));
    // The drive offers 65536 + 2056 = 67592 bytes, too few for a single frame of 120000. Replacing
    // the existing file adds its 200000 bytes, which makes 267592 and lets the same job through.
    SaveClipJob job(false, false, [](const std::string&) { return ULONGLONG{0x10000 + 2056}; });
    EXPECT_FALSE(job.SetJob(source, 0, 0, Folders().Path("new.avi"), false));
    EXPECT_TRUE(job.SetJob(source, 0, 0, existing, false));
    TakeDialogLog();
    // At 30 frames a second 1799 is 59 seconds and 29 frames. Drop-frame counting skips the
    // numbers 00 and 01 at the start of this minute, so frame 1800 is written ;02, with a
    // semicolon before the frames.
    EXPECT_EQ(job.PositionText(1799), "00:00:59:29  ( 00001799 )");
    SaveClipJob dropFrame(false, true);
    EXPECT_EQ(dropFrame.PositionText(1800), "00:01:00;02  ( 00001800 )");
}

TEST_F(SaveClipTest, AClipRangeAndTheTimelineAsAviAndReferenceAvi)
{
    // The two entries lie out of source order, 40 to 49 before 5 to 14, so a copy that merely read
    // the clip straight through would show the wrong pictures. The timeline is declared outside
    // the loop and outlives the jobs that are given its address.
    CMltAvi timeline;
    ASSERT_TRUE(timeline.LoadMainEntry(source, 40, 49, FALSE));
    ASSERT_TRUE(timeline.LoadMainEntry(source, 5, 14, FALSE));
    struct Case {
        bool timeline, reference;
        const char* name;
    };
    for (const Case& c : {Case{false, false, "range.avi"}, Case{false, true, "range_ref.avi"},
                          Case{true, false, "timeline.avi"}, Case{true, true, "timeline_ref.avi"}}) {
        SaveClipJob job(false, false);
        const std::string path = Folders().Path(std::string("media/") + c.name);
        if (c.timeline) {
            // The timeline has 20 frames, so its range runs from 0 to 19. The source must be set
            // before Run starts the job.
            ASSERT_TRUE(job.SetJob("", 0, timeline.GetFrameCount() - 1, path, c.reference));
            job.SetTimelineSource(&timeline);
        } else {
            ASSERT_TRUE(job.SetJob(source, 10, 29, path, c.reference));
        }
        ASSERT_EQ(Run(job), IDOK) << c.name;
        std::vector<const mediatest::Frame*> expected;
        if (c.timeline) {
            // Timeline frame 0 is frames[40] and timeline frame 10 is frames[5].
            for (int n = 40; n <= 49; ++n)
                expected.push_back(&frames[n]);
            for (int n = 5; n <= 14; ++n)
                expected.push_back(&frames[n]);
        } else {
            for (int n = 10; n <= 29; ++n)
                expected.push_back(&frames[n]);
        }
        ExpectCopy(path, expected, c.reference);
    }
    // The reference copy of the range opens where its folder has moved.
    std::filesystem::rename(Folders().Path("media"), Folders().Path("moved"));
    // The clip moved together with the reference file and the old path is gone, so the pictures
    // can only be found from the reference file's new place.
    std::vector<const mediatest::Frame*> expected;
    for (int n = 10; n <= 29; ++n)
        expected.push_back(&frames[n]);
    ExpectCopy(Folders().Path("moved/range_ref.avi"), expected, true);
}

} // namespace
