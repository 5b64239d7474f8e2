// The timeline's clip commands on a real engine: in and out points at the
// position, separate, sibling trims, and the Ex Audio commands.
#include "timelinewindowtest.h"

#include "suite/siblinglink.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>

namespace koedit {
namespace {

struct CommandHost : RecordingHost {
    bool EditTrim(TrimValues& values) override
    {
        asked = values;
        if (!answer)
            return false;
        values = *answer;
        return true;
    }
    SiblingLink* Link() override { return link.get(); }
    TrimValues asked;
    std::optional<TrimValues> answer;
    std::unique_ptr<SiblingLink> link;
};

class ClipCommandTest : public TimelineWindowTest {
protected:
    void SetUp() override
    {
        TimelineWindowTest::SetUp();
        StartBoard();
        window = std::make_unique<TimelineWindow>(nullptr, &commands);
        window->resize(1300, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        commands.link = std::make_unique<SiblingLink>(memory, 0x500);
    }
    struct Entry {
        DWORD in = 0, out = 0, start = 0;
    };
    Entry Insert(LONG i)
    {
        Entry e;
        EXPECT_TRUE(Seq().GetInsertEntryInfo(i, nullptr, &e.in, &e.out, &e.start));
        return e;
    }
    Entry Main(LONG i)
    {
        Entry e;
        EXPECT_TRUE(Seq().GetMainEntryInfo(i, nullptr, &e.in, &e.out));
        e.start = static_cast<DWORD>(Seq().GetMainEntryStart(i));
        return e;
    }

    CommandHost commands;
    alignas(4) BYTE block[KOVA_COMMON_MEM_SIZE] = {};
    CommonMem memory{block};
};

TEST_F(ClipCommandTest, InAndOutPointsAtThePosition)
{
    CMltAvi& t = Seq();
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 39, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 39, FALSE));
    ASSERT_TRUE(t.LoadInsertEntry(clipD, 0, 19, 50));

    // Insert AV, with Shift: the rest of the material stays where it was.
    t.GoToFrame(55);
    window->SetInPointHere(Qt::ShiftModifier);
    Entry e = Insert(0);
    EXPECT_EQ(e.in, 5u);
    EXPECT_EQ(e.start, 55u);
    // Without Shift the material slides to the entry's old start.
    t.GoToFrame(57);
    window->SetInPointHere();
    e = Insert(0);
    EXPECT_EQ(e.in, 7u);
    EXPECT_EQ(e.start, 55u);

    // Main AV: the rest of the track moves left; the position goes to the
    // entry's start.
    t.GoToFrame(10);
    window->SetInPointHere();
    EXPECT_EQ(Main(0).in, 10u);
    EXPECT_EQ(Main(1).start, 30u);
    EXPECT_EQ(t.GetCurrentFrame(), 0);

    t.GoToFrame(40);
    window->SetOutPointHere();
    EXPECT_EQ(Main(1).out, 10u); // frame 40 is clip B's frame 10: its last now
    EXPECT_EQ(t.GetFrameCount(), 41);
    EXPECT_EQ(commands.snapshots, 4);
    EXPECT_EQ(commands.modified, 4);
}

// A clip whose file was replaced by one that is no AVI has no frames left:
// the engine refuses any trim of its entries. The command then changes
// nothing, drops its undo step, leaves the sibling that edits the clip
// alone and says why.
TEST_F(ClipCommandTest, InAndOutPointsTheEngineRefusesChangeNothingAndSayWhy)
{
    CMltAvi& t = Seq();
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 39, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 39, FALSE));
    ASSERT_TRUE(t.LoadInsertEntry(clipD, 0, 19, 50));
    // Siblings edit clip A (Main AV entry 0) and clip D (Insert AV entry 0),
    // with in and out points of their own.
    memory.WriteRecord(0, {0x500, kClipMainAV, 0, 0x7000, clipA, 3, 4, 0});
    memory.WriteRecord(1, {0x500, kClipInsertAV, 0, 0x7001, clipD, 3, 4, 0});
    t.RefreshChangedClips();
    for (const std::string& path : {clipA, clipD}) {
        std::ofstream(path, std::ios::trunc) << "no AVI";
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        const timeval times[2] = {{st.st_atime, 0}, {st.st_mtime + 10, 0}};
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }
    EXPECT_TRUE(t.RevalidateClips());

    const struct Case {
        const char* what;
        LONG position;
        std::function<void()> command;
        int record;
        std::string clip;
    } cases[] = {
        {"in point on Main AV", 10, [&] { window->SetInPointHere(); }, 0, clipA},
        {"out point on Main AV", 20, [&] { window->SetOutPointHere(); }, 0, clipA},
        {"in point on Insert AV", 55, [&] { window->SetInPointHere(); }, 1, clipD},
        {"in point on Insert AV with Shift", 55, [&] { window->SetInPointHere(Qt::ShiftModifier); }, 1, clipD},
        {"out point on Insert AV", 60, [&] { window->SetOutPointHere(); }, 1, clipD},
    };
    for (const Case& c : cases) {
        t.GoToFrame(c.position);
        TakeReports();
        const Entry main = Main(0), insert = Insert(0);
        const int snapshots = commands.snapshots, dropped = commands.dropped, modified = commands.modified;
        c.command();
        EXPECT_EQ(Main(0).in, main.in) << c.what;
        EXPECT_EQ(Main(0).out, main.out) << c.what;
        EXPECT_EQ(Insert(0).in, insert.in) << c.what;
        EXPECT_EQ(Insert(0).start, insert.start) << c.what;
        EXPECT_EQ(commands.snapshots - snapshots, 1) << c.what;
        EXPECT_EQ(commands.dropped - dropped, 1) << c.what;
        EXPECT_EQ(commands.modified, modified) << c.what;
        EXPECT_EQ(memory.Record(c.record).in, 3) << c.what << ": the sibling is told nothing";
        EXPECT_EQ(memory.Record(c.record).out, 4) << c.what;
        const std::vector<EngineReport> reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].cause.code, ERROR_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(reports[0].cause.path, c.clip) << c.what;
        EXPECT_NE(reports[0].message.find(c.clip), std::string::npos) << reports[0].message;
    }
}

TEST_F(ClipCommandTest, SeparateSplitsTheEntryAndKeepsItsEnvelope)
{
    CMltAvi& t = Seq();
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 39, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 39, FALSE));
    ASSERT_GE(t.SetMainLevelAtFrame(5, 150), 0);
    ASSERT_GE(t.SetMainLevelAtFrame(30, 20), 0);
    // A sibling edits clip B (entry 1).
    memory.WriteRecord(0, {0x500, kClipMainAV, 1, 0x7000, clipB, 0, 39, 0});

    t.GoToFrame(40); // clip B's first frame: nothing
    window->SeparateClip();
    EXPECT_EQ(t.GetMainCount(), 2u);

    const WORD atCut = t.GetMainLevelAtFrame(20), beforeCut = t.GetMainLevelAtFrame(19);
    t.GoToFrame(20);
    ASSERT_TRUE(window->CanSeparate());
    window->SeparateClip();
    ASSERT_EQ(t.GetMainCount(), 3u);
    EXPECT_EQ(Main(0).in, 0u);
    EXPECT_EQ(Main(0).out, 19u);
    EXPECT_EQ(Main(1).in, 20u);
    EXPECT_EQ(Main(1).out, 39u);
    EXPECT_EQ(t.GetFrameCount(), 80);
    WORD start = 0, end = 0;
    t.GetMainEdgeLevels(0, &start, &end);
    EXPECT_EQ(end, beforeCut);
    t.GetMainEdgeLevels(1, &start, &end);
    EXPECT_EQ(start, atCut);
    // The point before the cut is on the first part again.
    EXPECT_EQ(t.GetMainLevelAtFrame(5), 150);
    EXPECT_EQ(memory.Record(0).clipIndex, 2u);

    // The level menu: the line itself (point -1) has nothing to delete.
    const int snapshots = commands.snapshots;
    window->DeleteLevelPoint(kTrackMainAV, 0, -1);
    EXPECT_EQ(commands.snapshots, snapshots);
    window->ZeroAllLevelPoints(kTrackMainAV, 0);
    EXPECT_EQ(t.GetMainLevelAtFrame(5), 0);
    window->DeleteAllLevelPoints(kTrackMainAV, 0);
    EXPECT_EQ(t.GetMainLevelAtFrame(5), 100);
    EXPECT_EQ(t.GetMainLevelPointCount(0), 0u);
}

TEST_F(ClipCommandTest, SiblingTrimsAndExAudioCommands)
{
    CMltAvi& t = Seq();
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 39, FALSE));
    ASSERT_TRUE(t.LoadInsertEntry(clipC, 0, 9, 0));
    ASSERT_TRUE(t.LoadInsertEntry(clipD, 0, 9, 20));
    // A sibling lengthens the first Insert AV clip past the next one: it
    // ends on the frame before it.
    window->ApplyLinkUpdate({0x500, kClipInsertAV, 0, 0x7000, clipC, 0, 35, 1});
    EXPECT_EQ(Insert(0).out, 19u);
    // A record whose index names no entry (another program wrote it) trims
    // nothing and reads no row's entry past its ends.
    for (const DWORD type : {kClipInsertAV, kClipExAudio1})
        for (const DWORD index : {0xFFFFFFFEu, 0x80000000u, 2u}) {
            window->ApplyLinkUpdate({0x500, type, index, 0x7000, clipC, 0, 35, 1});
            EXPECT_EQ(Insert(0).out, 19u) << type << " " << index;
            EXPECT_EQ(Insert(1).out, 9u) << type << " " << index;
        }

    ASSERT_TRUE(t.LoadExAudioEntry(0, wave, 0, 59, 5));
    ASSERT_TRUE(t.LoadExAudioEntry(0, wave, 0, 9, 100));
    window->SetExAudioMenuEntry(0, 0);
    commands.answer = TrimValues{10, 29, 20, 0, 7, true};
    window->TrimExAudioClip();
    EXPECT_EQ(commands.asked.in, 0);
    EXPECT_EQ(commands.asked.out, 59);
    EXPECT_EQ(commands.asked.begin, 5);
    EXPECT_TRUE(commands.asked.beginEnabled);
    DWORD in = 0, out = 0, start = 0;
    ASSERT_TRUE(t.GetExAudioEntryInfo(0, 0, nullptr, &in, &out, &start));
    EXPECT_EQ(in, 10u);
    EXPECT_EQ(out, 29u);
    EXPECT_EQ(start, 7u);
    // Cancel changes nothing.
    commands.answer.reset();
    window->TrimExAudioClip();
    ASSERT_TRUE(t.GetExAudioEntryInfo(0, 0, nullptr, &in, &out, &start));
    EXPECT_EQ(in, 10u);

    memory.WriteRecord(1, {0x500, kClipExAudio1, 1, 0x7001, wave, 0, 9, 0});
    window->DeleteExAudioClip();
    EXPECT_EQ(t.GetExAudioCount(0), 1u);
    EXPECT_EQ(memory.Record(1).clipIndex, 0u);
}

} // namespace
} // namespace koedit
