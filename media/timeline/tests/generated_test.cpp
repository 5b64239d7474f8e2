// Around the timeline model: clips whose files went missing or changed
// outside the program, generated clip and rendered files kept and given
// back with the project, the frame states of the timeline window, and still
// images loaded for the clip bin.
#include "mediatest.h"
#include "timelinetest.h"

#include "media/enginemessages.h"
#include "media/mltavi.h"
#include "media/packedit.h"
#include "media/timecode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

// Checks how a timeline keeps up with the files behind it and what it tells a window about its
// frames. The clip tests change files on disk, then call RefreshChangedClips and RevalidateClips
// in that order and compare the entries, the reports and the frames read. Another test takes
// generated and rendered files through keeping and giving back, reading the same frames after each
// step. The last two cover the state queries at chosen frames and the loading of a bitmap file.
// Pictures are recognised by tape number, with -1 for a failed read.
constexpr DWORD kFrameSize = 120000; // NTSC

using Bytes = std::vector<BYTE>;

LONG TapeFrame(const BYTE* frame) { return TrackNumberToFrame(FrameTrackNumber(frame)); }

// The size test comes first because the subtraction is unsigned and would wrap for a string
// shorter than the tail.
bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class GeneratedTest : public timelinetest::TimelineTest {
protected:
    // -1 cannot be mistaken for a picture, since the tape numbers in these clips start at 0.
    LONG ReadTape(CMltAvi& t, LONG frame)
    {
        Bytes buffer(kFrameSize);
        return t.ReadTimelineFrame(frame, buffer.data()) ? TapeFrame(buffer.data()) : -1;
    }

    // Writes an entry as name, in-out and @start, so B0-4@12 is frames 0-4 of B placed at frame
    // 12.
    std::string InsertEntries(CMltAvi& t) const
    {
        std::string s;
        for (LONG i = 0; i < static_cast<LONG>(t.GetInsertCount()); ++i) {
            std::string path;
            DWORD in = 0, out = 0, start = 0;
            t.GetInsertEntryInfo(i, &path, &in, &out, &start);
            s += (s.empty() ? "" : " ") + Name(path) + std::to_string(in) + "-" + std::to_string(out) + "@" +
                 std::to_string(start);
        }
        return s;
    }

    // Shifts the modification time by whole seconds and keeps the access time. A file rewritten
    // right after it was made could otherwise carry the same time and look unchanged.
    static void MoveModificationTime(const std::string& path, long seconds)
    {
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        const timeval times[2] = {{st.st_atime, 0}, {st.st_mtime + seconds, 0}};
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }
};

TEST_F(GeneratedTest, MissingClipGoesOfflineAndComesBack)
{
    CMltAvi t;
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 9, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipB, 5, 29, FALSE));
    ASSERT_TRUE(t.LoadInsertEntry(clipB, 0, 4, 12));
    CAVIThread* a = t.GetMainEntryClip(0, nullptr, nullptr);
    CAVIThread* b = t.GetMainEntryClip(1, nullptr, nullptr);
    // Empties the report list, so that later counts hold just what the clip checks add.
    TakeReports();

    // Nothing changed: the files are reopened and nothing is reported.
    t.RefreshChangedClips();
    EXPECT_FALSE(t.RevalidateClips());
    EXPECT_EQ(ReadTape(t, 12), 20);

    const std::string away = clipB + ".away";
    // Opens a new round of checking before the file goes away. RevalidateClips then gives the
    // answer of that round, and gives it again until the next refresh.
    t.RefreshChangedClips();
    ASSERT_EQ(std::rename(clipB.c_str(), away.c_str()), 0);
    EXPECT_TRUE(t.RevalidateClips());
    // An offline clip keeps its entries, with their trims and places, which lets the timeline
    // recover once the file is back.
    EXPECT_EQ(MainEntries(t), "A0-9 B5-29");
    EXPECT_EQ(InsertEntries(t), "B0-4@12");
    EXPECT_TRUE(t.IsClipOffline(b));
    EXPECT_FALSE(t.IsClipOffline(a));
    const auto reports = TakeReports();
    // B is used by two entries, but they share one clip, so there is one message.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, SystemErrorText(ERROR_FILE_NOT_FOUND));
    // Its frames are errors, never some other frame; the rest plays.
    EXPECT_EQ(ReadTape(t, 12), -1);
    // Frame 10 is Main AV's own B entry, while 12 was the one on Insert AV; both depend on the
    // missing file.
    EXPECT_EQ(ReadTape(t, 10), -1);
    EXPECT_EQ(ReadTape(t, 3), 3);
    // Asked again without a refresh: the last answer.
    EXPECT_TRUE(t.RevalidateClips());

    // Still away at the next activation: no change, no second message.
    t.RefreshChangedClips();
    EXPECT_FALSE(t.RevalidateClips());
    EXPECT_TRUE(TakeReports().empty());

    ASSERT_EQ(std::rename(away.c_str(), clipB.c_str()), 0);
    t.RefreshChangedClips();
    EXPECT_TRUE(t.RevalidateClips());
    EXPECT_FALSE(t.IsClipOffline(b));
    EXPECT_EQ(MainEntries(t), "A0-9 B5-29");
    EXPECT_EQ(ReadTape(t, 12), 20);
    EXPECT_EQ(ReadTape(t, 10), 25);
    // Coming back is a change, so RevalidateClips returned TRUE, but it raises no message.
    EXPECT_TRUE(TakeReports().empty());
}

// Entries that fit the new 10-frame file keep their trims. B15-29 lies wholly beyond it and
// becomes the full clip, 0-9, so the total falls from 29 to 10 + 4 + 10 = 24.
TEST_F(GeneratedTest, ChangedClipKeepsItsEntriesTrimmedToTheNewLength)
{
    CMltAvi t;
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 9, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipB, 5, 8, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipB, 15, 29, FALSE));
    ASSERT_TRUE(t.LoadInsertEntry(clipB, 2, 4, 3));
    t.RefreshChangedClips();
    // B is captured again, shorter: tape frames 40-49.
    WriteAvi("b.avi", 40, 10);
    MoveModificationTime(clipB, 10);
    EXPECT_TRUE(t.RevalidateClips());
    EXPECT_EQ(MainEntries(t), "A0-9 B5-8 B0-9");
    EXPECT_EQ(InsertEntries(t), "B2-4@3");
    EXPECT_EQ(t.GetFrameCount(), 24);
    // B's new frames are tape 40-49: timeline frame 10 is B's frame 5, so 45; frame 14 is its
    // frame 0; and frame 3, on Insert AV, is its frame 2.
    EXPECT_EQ(ReadTape(t, 10), 45);
    EXPECT_EQ(ReadTape(t, 14), 40);
    EXPECT_EQ(ReadTape(t, 3), 42);
}

TEST_F(GeneratedTest, GeneratedAndRenderedFilesAreKeptAndGivenBack)
{
    CMltAvi t;
    ASSERT_TRUE(t.LoadGeneratedMainEntry("title.col", frames[3].data(), kFrameSize, 10, ""));
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 9, FALSE));
    const std::string temporary = t.GetMainEntrySourceName(0);
    ASSERT_TRUE(EndsWith(temporary, ".tmp")) << temporary;

    ASSERT_EQ(t.AddTitle(12, 0, "", {}, 2, 0, "", {}, std::make_unique<CTitleObj>()), 0);
    const std::string rendered = Folders().Path("Kova1f.tmp");
    {
        // The inner block closes the stream, so the file is complete on disk before it is
        // attached.
        std::ofstream out(rendered, std::ios::binary);
        for (int i = 0; i < 2; ++i) {
            out.write("00db", 4);
            const BYTE size[4] = {0xC0, 0xD4, 0x01, 0x00};
            out.write(reinterpret_cast<const char*>(size), 4);
            out.write(reinterpret_cast<const char*>(frames[30 + i].data()), kFrameSize);
        }
    }
    ASSERT_TRUE(t.AttachRenderedTitle(0, rendered));

    t.KeepGeneratedClipFiles();
    t.KeepRenderedEffectFiles();
    // Keeping a file changes just the ending of its name, tmp to dvf, so the expected name is
    // built from the temporary one.
    const std::string kept = temporary.substr(0, temporary.size() - 3) + "dvf";
    EXPECT_EQ(t.GetMainEntrySourceName(0), kept);
    EXPECT_TRUE(FileExists(kept));
    EXPECT_FALSE(FileExists(temporary));
    const std::string renderedKept = Folders().Path("Kova1f.dvf");
    EXPECT_EQ(t.GetTitleView(0)->fileName, renderedKept);
    // The entry put in beforehand shows that ListGeneratedClipFiles replaces the list and does not
    // add to it.
    std::vector<std::string> list{"stale"};
    t.ListGeneratedClipFiles(list);
    EXPECT_EQ(list, (std::vector<std::string>{kept, renderedKept}));
    // The reopened files still give their frames.
    EXPECT_EQ(ReadTape(t, 4), 3);
    EXPECT_EQ(ReadTape(t, 13), 31);

    // The two kinds part here: the generated clip goes back to its temporary name and stays
    // usable, while the rendered title's file is deleted and the title counts as unrendered.
    t.DeleteGeneratedClipFiles();
    EXPECT_EQ(t.GetMainEntrySourceName(0), temporary);
    EXPECT_TRUE(FileExists(temporary));
    EXPECT_FALSE(FileExists(renderedKept));
    EXPECT_FALSE(t.GetTitleView(0)->rendered);
    t.ListGeneratedClipFiles(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ReadTape(t, 4), 3);
    // This 3 is clipA's frame 3, seen again now that the title's render is gone; the 3 on the line
    // before is the still.
    EXPECT_EQ(ReadTape(t, 13), 3);
}

TEST_F(GeneratedTest, FrameStatesOfTheWindow)
{
    CMltAvi t;
    EXPECT_FALSE(t.CanRender());
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 9, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 29, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 9, FALSE));
    // Plain clips give nothing to render; the transitions added below change that.
    EXPECT_FALSE(t.CanRender());
    EXPECT_FALSE(t.HasUnrenderedEffects());
    // Transitions 6-9 (A into B) and 32-35 (B into A).
    ASSERT_EQ(t.AddTransition(0, -1, 4, nullptr), 0);
    ASSERT_EQ(t.AddTransition(1, -1, 4, nullptr), 1);
    // Works on a copy, so the shared frame 5 does not become wide for other uses.
    Bytes wide(frames[5]);
    MarkFrameWide(wide.data());
    ASSERT_TRUE(t.LoadGeneratedInsertEntry("wide.col", wide.data(), kFrameSize, 3, 20, ""));

    struct Case {
        LONG frame;
        // TRUE under an effect or a generated clip, whether or not a render exists: frame 7 gives
        // TRUE before a file is attached, and 21 lies in the generated insert.
        BOOL rendered;
        LONG wide;
        // A clip with one free edge still passes, as at frames 2 and 38. B at 15 has transitions
        // at both ends and fails. Frame 42 is past the end (10 + 30 + 10 - 8 = 42 frames), where
        // the answers are FALSE.
        BOOL freeOfTransitions;
        BOOL startFree;
        BOOL endFree;
    } cases[] = {
        {2, FALSE, 0, TRUE, TRUE, FALSE},
        {7, TRUE, 0, FALSE, FALSE, FALSE},
        {15, FALSE, 0, FALSE, FALSE, FALSE},
        {21, TRUE, 1, FALSE, FALSE, FALSE},
        {38, FALSE, 0, TRUE, FALSE, TRUE},
        {42, FALSE, 0, FALSE, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        // The queries without a frame argument answer for the current frame, so it has to move
        // along with the case.
        t.SetCurrentFrame(c.frame);
        EXPECT_EQ(t.IsFrameRendered(c.frame), c.rendered) << c.frame;
        EXPECT_EQ(t.IsFrameWideAt(c.frame), c.wide) << c.frame;
        EXPECT_EQ(t.IsCurrentFrameWide(), c.wide) << c.frame;
        EXPECT_EQ(t.IsCurrentClipFreeOfTransitions(), c.freeOfTransitions) << c.frame;
        EXPECT_EQ(t.IsCurrentClipEdgeFree(TRUE), c.startFree) << c.frame;
        EXPECT_EQ(t.IsCurrentClipEdgeFree(FALSE), c.endFree) << c.frame;
    }
    EXPECT_TRUE(t.CanRender());
    EXPECT_TRUE(t.HasUnrenderedEffects());
    // Four frames fit both transitions, so one file can serve the two.
    const std::string rendered = timelinetest::WriteRenderedFile(Folders().Path("rendered.tmp"), kFrameSize, 4);
    ASSERT_TRUE(t.AttachRenderedTransition(0, rendered));
    ASSERT_TRUE(t.AttachRenderedTransition(1, rendered));
    EXPECT_FALSE(t.HasUnrenderedEffects());
    ASSERT_EQ(t.AddTitle(0, 0, "", {}, 2, 0, "", {}, std::make_unique<CTitleObj>()), 0);
    EXPECT_TRUE(t.HasUnrenderedEffects());
    EXPECT_TRUE(t.IsFrameRendered(1));
    // With this on, CanRender and HasUnrenderedEffects turn FALSE although the title still has no
    // render, and frame 2, free of transitions above, no longer counts as free.
    t.SetSyncRec(TRUE);
    EXPECT_FALSE(t.CanRender());
    EXPECT_FALSE(t.HasUnrenderedEffects());
    t.SetCurrentFrame(2);
    EXPECT_FALSE(t.IsCurrentClipFreeOfTransitions());
}

TEST_F(GeneratedTest, StillImagesLoadAsPackedBitmaps)
{
    struct Case {
        std::string bytes;
        // The buffer is as long as the file, starts after the 14-byte file header and ends in
        // zeros. A 20-byte file therefore gives its last 6 bytes and 14 zeros. A wrong signature,
        // or fewer than 14 bytes, gives null.
        Bytes expected; // empty: null
    } cases[] = {
        {"XM" + std::string(40, 'x'), {}},
        {"BM" + std::string(10, 'x'), {}},
        {"BM" + std::string(12, 'h'), Bytes(14, 0)},
        {"BM" + std::string(12, 'h') + "pixels", Bytes{'p', 'i', 'x', 'e', 'l', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::string path = Folders().Path("still.bmp");
        // The temporary stream closes at the end of this statement, and opening it cut off the
        // file left by the case before.
        std::ofstream(path, std::ios::binary) << c.bytes;
        CNoBufferingFile file;
        ASSERT_TRUE(file.Open(path, CNoBufferingFile::modeRead));
        EXPECT_EQ(LoadDibFromFile(file), c.expected) << c.bytes;
    }
}

} // namespace
