// The timeline's titles: placing, finding, discarding and removing titles,
// and the titles part of the project's effect section.
#include "mediatest.h"
#include "timelinetest.h"

#include "fxhost.h"
#include "media/mltavi.h"
#include "platform/archivestream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Builds small timelines in memory and checks what the title calls make of them. A test lays one
// still picture down as the sequence, adds titles by start and length, and reads them back through
// the view and string helpers, so an expectation is one short text. Most tests need the sequence
// before the titles, because adding a title and attaching a rendered file both measure against its
// frame count. Storing and loading go through the same serialize call, with the archive's
// direction deciding which it is.
class TitlesTest : public mediatest::MediaTest {
protected:
    // A title of the given place on a sequence of `total` frames.
    static LONG Add(CMltAvi& t, DWORD start, DWORD duration, DWORD inDuration = 10, DWORD outDuration = 10)
    {
        // The effect names are placeholders with empty parameter blocks. The answer is the title's
        // index in the list, or -1 when it was refused.
        return t.AddTitle(start, inDuration, "In", {}, duration, outDuration, "Out", {},
                          std::make_unique<CTitleObj>());
    }

    // A sequence of `frames` frames (none for 0): one generated still on Main AV.
    static void Sequence(CMltAvi& t, DWORD frames)
    {
        const Bytes still(120000, 0);
        // With 0 frames nothing is loaded, which gives a timeline without a sequence. A failed
        // ASSERT here leaves just this helper, so the calling test still runs on.
        if (frames != 0) {
            ASSERT_TRUE(t.LoadGeneratedMainEntry("black.col", still.data(), 120000, frames, ""));
        }
    }

    // Title index as the model reads it; every title in list order.
    static CMltAvi::TitleView View(const CMltAvi& t, LONG index) { return t.GetTitleView(index).value(); }
    // Builds the list anew on each call, so views taken before an edit still show the state before
    // it.
    static std::vector<CMltAvi::TitleView> Views(const CMltAvi& t)
    {
        std::vector<CMltAvi::TitleView> views;
        for (LONG i = 0; i < static_cast<LONG>(t.GetTitleCount()); ++i)
            views.push_back(View(t, i));
        return views;
    }

    // "start+duration" of each title in list order.
    static std::string Places(const CMltAvi& t)
    {
        std::string s;
        for (const CMltAvi::TitleView& title : Views(t))
            s += (s.empty() ? "" : " ") + std::to_string(title.start) + "+" + std::to_string(title.duration);
        return s;
    }

    // Every title rendered: one file of frames enough for the longest.
    void RenderAll(CMltAvi& t)
    {
        // One file serves the titles together, so it needs as many records as the longest title
        // has frames: with lengths 10, 5 and 20 it gets 20.
        DWORD longest = 0;
        for (const CMltAvi::TitleView& title : Views(t))
            longest = std::max(longest, title.duration);
        const std::string file = WriteRendered("rendered.tmp", 120000, static_cast<int>(longest));
        for (LONG i = 0; i < static_cast<LONG>(t.GetTitleCount()); ++i) {
            ASSERT_TRUE(t.AttachRenderedTitle(i, file)) << i;
        }
    }

    // "1" for each rendered title, "0" for each that lost its file.
    static std::string Rendered(const CMltAvi& t)
    {
        std::string s;
        // Both the flag and the name are needed for a "1". A title whose flag was taken but whose
        // file is still attached reads "0" here.
        for (const CMltAvi::TitleView& title : Views(t))
            s += title.rendered && !title.fileName.empty() ? "1" : "0";
        return s;
    }

    // The timeline is not const because the serialize call that writes the titles is also the one
    // that reads them.
    static Bytes Store(CMltAvi& t)
    {
        return StoreInMemory([&t](CArchive& ar) { t.SerializeTitles(ar); });
    }

    static void Load(CMltAvi& t, const Bytes& bytes)
    {
        // The stream is declared before the archive, so it is destroyed after it and the archive
        // never outlives what it reads from. An exception from the load passes through to the
        // test.
        MemoryArchiveStream stream(bytes);
        CArchive ar(stream, CArchive::load);
        t.SerializeTitles(ar);
    }

    // A file of rendered frames: records of "00db", the size and a frame.
    std::string WriteRendered(const std::string& name, DWORD frameSize, int records)
    {
        // A record is 8 bytes of head and then the frame, so an NTSC record takes 120008 bytes.
        return timelinetest::WriteRenderedFile(Folders().Path(name), frameSize, records);
    }
};

using timelinetest::Builder;

} // namespace

TEST_F(TitlesTest, AddingKeepsTitlesInsideTheSequenceAndBeforeTheNext)
{
    // The sequence has frames 0 to 299. A title from 250 for 60 frames would run to 309 and is cut
    // to 50. One of 49 frames ends at 298 and is stretched to 50, while one of 48 ends at 297 and
    // keeps its length and effects. An index of -1 stands for a refused title.
    struct Case {
        DWORD start, duration;
        LONG index;
        DWORD duration2, inDuration, outDuration;
    } const cases[] = {
        {250, 60, 0, 50, 0, 0},  // ends on the last frame, without effects
        {250, 49, 0, 50, 0, 0},  // reaches the frame before the last: the same
        {250, 48, 0, 48, 10, 10}, // ends at 297: unchanged
        {299, 5, 0, 1, 0, 0},
        {300, 5, -1, 0, 0, 0},   // past the sequence
    };
    for (const Case& c : cases) {
        CMltAvi t;
        Sequence(t, 300);
        ASSERT_EQ(Add(t, c.start, c.duration), c.index) << c.start << "+" << c.duration;
        // A refused title must leave the list empty, and there is then no range or view to read.
        if (c.index < 0) {
            EXPECT_EQ(t.GetTitleCount(), 0u);
            continue;
        }
        DWORD start = 0, end = 0;
        t.GetTitleRange(0, &start, &end);
        // The range's end is the last frame itself, hence the 1: from 250 to 299 gives 50.
        EXPECT_EQ(end - start + 1, c.duration2) << c.start << "+" << c.duration;
        EXPECT_EQ(View(t, 0).inDuration, c.inDuration);
        EXPECT_EQ(View(t, 0).outDuration, c.outDuration);
        EXPECT_FALSE(View(t, 0).rendered);
    }

    CMltAvi empty;
    EXPECT_EQ(Add(empty, 0, 10), -1) << "no sequence, no title";

    CMltAvi t;
    Sequence(t, 300);
    EXPECT_EQ(Add(t, 100, 20), 0);
    // 50 for 80 frames would run to 129. It is cut to 50 frames, 50 to 99, and loses both effects,
    // as a title cut by the sequence's end does. It sorts in front, so the title at 100 moves to
    // index 1.
    EXPECT_EQ(Add(t, 50, 80), 0) << "cut to end before the title at 100";
    EXPECT_EQ(View(t, 0).inDuration, 0u);
    EXPECT_EQ(View(t, 0).outDuration, 0u);
    // A title with an equal start is not refused or cut although the two overlap: it keeps its 5
    // frames and lines up behind the one already there.
    EXPECT_EQ(Add(t, 100, 5), 2) << "after the title with the same start";
    EXPECT_EQ(Add(t, 200, 5), 3);
    EXPECT_EQ(Places(t), "50+50 100+20 100+5 200+5");
    // The in effect keeps its 10 frames on a title of just 5, so adding does not fit effect
    // lengths to a short title.
    EXPECT_EQ(View(t, 3).inDuration, 10u);
}

TEST_F(TitlesTest, FindingPlacingResortingAndRemoving)
{
    CMltAvi t;
    Sequence(t, 300);
    Add(t, 10, 10); // 10-19
    Add(t, 30, 5);  // 30-34
    Add(t, 60, 20); // 60-79

    // The probes sit on both sides of the titles' edges. A title includes its last frame, so 19
    // finds the first title and 20 finds none.
    struct Find {
        LONG frame;
        BOOL found;
        LONG index;
    } const finds[] = {{9, FALSE, -1}, {10, TRUE, 0}, {19, TRUE, 0}, {20, FALSE, -1},
                       {34, TRUE, 1}, {79, TRUE, 2}, {80, FALSE, -1}, {-1, FALSE, -1}};
    for (const Find& f : finds) {
        // Preset to -1, which is also the index expected when nothing is found.
        LONG index = -1;
        EXPECT_EQ(t.FindTitleAt(f.frame, &index), f.found) << f.frame;
        EXPECT_EQ(index, f.index) << f.frame;
    }
    EXPECT_TRUE(t.FindTitleAt(12, nullptr));
    // Switching effects off hides the titles from the lookup without removing them. It must be
    // switched back on, since the lookup at frame 100 further down relies on it.
    t.SetEffectsOff(TRUE);
    EXPECT_FALSE(t.FindTitleAt(12, nullptr));
    t.SetEffectsOff(FALSE);

    // The arguments are the title to leave out (-1 for none), the first frame and the length. 20
    // for 10 frames ends at 29 and fits before the title at 30; an eleventh frame would touch it.
    EXPECT_TRUE(t.IsTitleSpanFree(-1, 20, 10));
    EXPECT_FALSE(t.IsTitleSpanFree(-1, 20, 11)) << "touches 30";
    EXPECT_FALSE(t.IsTitleSpanFree(-1, 5, 6)) << "touches 10";
    EXPECT_TRUE(t.IsTitleSpanFree(1, 25, 10)) << "only the excluded title is there";
    // Placement takes the length from the title itself. Its 5 frames fit at 40 to 44, but from 56
    // they would reach 60, where the next title begins.
    EXPECT_TRUE(t.IsTitlePlacementFree(1, 40));
    EXPECT_FALSE(t.IsTitlePlacementFree(1, 56));

    // The editor moves title 0 behind the others, then resorts it.
    RenderAll(t);
    // The answer is the title's new index. Moved to 100 it sorts last, so the titles at 30 and 60
    // each step down by one and index 0 now means the one at 30.
    EXPECT_EQ(t.MoveTitle(0, 100), 2);
    EXPECT_EQ(t.MoveTitle(3, 100), -1);
    EXPECT_EQ(Places(t), "30+5 60+20 100+10");
    EXPECT_EQ(Rendered(t), "111") << "the rendered state moves with the title";

    EXPECT_FALSE(t.SetTitleInParams(3, {1, 2})) << "no such title";
    EXPECT_FALSE(t.SetTitleObject(-1, std::make_unique<CTitleObj>()));
    // Answers the flag's old value and clears it in the same call, leaving the file name alone.
    EXPECT_EQ(t.TakeTitleRenderedFlag(1), 1);
    EXPECT_FALSE(View(t, 1).rendered);
    EXPECT_FALSE(View(t, 1).fileName.empty()) << "the file stays attached";

    ASSERT_TRUE(t.RemoveTitle(0));
    // Two titles are left after the removal, so index 2 no longer exists.
    EXPECT_FALSE(t.RemoveTitle(2));
    EXPECT_EQ(Places(t), "60+20 100+10");
    LONG index = -1;
    // Frame 100 belongs to the title that was moved there, now at index 1 because the one at 30 is
    // gone.
    EXPECT_TRUE(t.FindTitleAt(100, &index));
    EXPECT_EQ(index, 1);
}

TEST_F(TitlesTest, ChangedPictureDiscardsRenderedTitles)
{
    // The digits follow the order 150, 190, 90, 250, not the list's order. Discarding from frame
    // 171 spares the title that ends on 170, while from 170 it goes too. Discarding across a frame
    // takes a title that began before it and still covers it: 160 hits the first title, but 150,
    // its own start, does not.
    struct Case {
        const char* what;
        void (*change)(CMltAvi&);
        const char* rendered;
    } const cases[] = {
        // Titles: 150-170, 190-199, 90-109, 250-259.
        {"picture kept under the first", [](CMltAvi& t) { t.InvalidateTitlesInRange(100, 199, 0, 99, 10, 109); },
         "1001"},
        {"every title over the range", [](CMltAvi& t) { t.InvalidateTitlesInRange(100, 199, -1, -1, -1, -1); },
         "0001"},
        {"source out of the new range", [](CMltAvi& t) { t.InvalidateTitlesInRange(100, 199, 0, 99, 0, 60); },
         "0001"},
        {"from a frame", [](CMltAvi& t) { t.InvalidateTitlesFrom(171); }, "1010"},
        {"from a title's last frame", [](CMltAvi& t) { t.InvalidateTitlesFrom(170); }, "0010"},
        {"across a title", [](CMltAvi& t) { t.InvalidateTitlesAcross(160); }, "0111"},
        {"at a title's own start", [](CMltAvi& t) { t.InvalidateTitlesAcross(150); }, "1111"},
        {"held", [](CMltAvi& t) {
             // While the hold is on, neither the range call nor the direct discard of title 0
             // takes a rendered file away.
             t.SetDiscardHold(TRUE);
             t.InvalidateTitlesInRange(0, 299, -1, -1, -1, -1);
             t.DiscardRenderedTitle(0);
         },
         "1111"},
    };
    for (const Case& c : cases) {
        CMltAvi t;
        Sequence(t, 300);
        // Added in the order of the case table, whereas the list sorts itself by start. The check
        // on the places makes sure the reordering below picks the right digits.
        Add(t, 150, 21);
        Add(t, 190, 10);
        Add(t, 90, 20);
        Add(t, 250, 10);
        ASSERT_EQ(Places(t), "90+20 150+21 190+10 250+10");
        RenderAll(t);
        c.change(t);
        // In list order: 90, 150, 190, 250; the case lists 150, 190, 90, 250.
        const std::string r = Rendered(t);
        // For the first case the list reads "0101"; taking its digits 1, 2, 0 and 3 gives "1001".
        const std::string inCaseOrder{r[1], r[2], r[0], r[3]};
        EXPECT_EQ(inCaseOrder, c.rendered) << c.what;
    }
}

TEST_F(TitlesTest, TitlesPartRoundTripsByteForByte)
{
    CMltAvi t;
    Sequence(t, 300);
    auto title = std::make_unique<CTitleObj>();
    // Text outside ASCII and a line break within it show that the stored string comes back
    // unaltered.
    title->AddTextObj()->m_strText = "タイトル\r\nline 2";
    title->AddBitmapObj()->m_strText = "logo.png";
    ASSERT_EQ(t.AddTitle(20, 15, "Laser Left", {}, 90, 15, "SoftWipe Up", {12, 0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0},
                         std::move(title)),
              0);
    Add(t, 200, 30);
    // 30 records match the 30 frames of the title at 200, so the file is accepted both here and
    // again on loading.
    const std::string rendered = WriteRendered("title.tmp", 120000, 30);
    ASSERT_TRUE(t.AttachRenderedTitle(1, rendered));

    const Bytes first = Store(t);
    CMltAvi loaded;
    // Without a sequence the second title would lie past its end and its rendered file would not
    // be attached.
    Sequence(loaded, 300); // Main AV comes before the effect section
    Load(loaded, first);
    ASSERT_EQ(loaded.GetTitleCount(), 2u);
    const CMltAvi::TitleView a = View(loaded, 0);
    EXPECT_EQ(a.start, 20u);
    EXPECT_EQ(a.duration, 90u);
    EXPECT_EQ(a.inEffect, "Laser Left");
    EXPECT_TRUE(a.inParams.empty());
    EXPECT_EQ(a.outEffect, "SoftWipe Up");
    EXPECT_EQ(a.outParams, (Bytes{12, 0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(a.title->m_objects.size(), 2u);
    EXPECT_EQ(a.title->m_objects[0]->m_strText, "タイトル\r\nline 2");
    // The object must come back as its own class, not merely as some title object with the right
    // text.
    EXPECT_TRUE(a.title->m_objects[1]->IsKindOf(RUNTIME_CLASS(CAlphaBitmapObj)));
    EXPECT_FALSE(a.rendered);
    const CMltAvi::TitleView b = View(loaded, 1);
    EXPECT_TRUE(b.rendered);
    EXPECT_EQ(b.fileName, rendered);
    EXPECT_TRUE(b.fileOpen);

    // Storing the loaded titles again also covers the fields that the checks above do not read.
    EXPECT_EQ(Store(loaded), first);
}

TEST_F(TitlesTest, HandBuiltTitlesPartReads)
{
    // Takes the object bytes from the title's own serialize call, so the layout written by hand
    // below is that of the section around it.
    Builder title; // a title file of one text object, stored by the title itself
    {
        CTitleObj object;
        object.AddTextObj()->m_strText = "Hand";
        title.bytes = StoreInMemory([&object](CArchive& ar) { object.Serialize(ar); });
    }
    // Writes the count, then for each title its start, length, in effect, out effect, objects and
    // file name. An effect is its length, its name, the size of its parameter block and the block.
    // The second title's file name is a parameter, so the same section can serve as input and as
    // the expected output.
    auto section = [&](const std::string& secondFile) {
        Builder b;
        b.D(2);
        b.D(5).D(40).D(8).S("Fade In").D(4).Raw({1, 2, 3, 4}).D(6).S("Fade Out").D(0);
        b.Raw(title.bytes).S("");
        b.D(100).D(10).D(0).S("").D(0).D(0).S("").D(0);
        // These three values take the place of the second title's objects and read back as a title
        // with none.
        b.D(0xFFFF0301).D(0).D(0).S(secondFile);
        return b.bytes;
    };

    CMltAvi t;
    // No sequence is loaded here, and both titles still arrive with their stored places: loading
    // does not cut or refuse them as adding does.
    Load(t, section("missing.tmp"));
    ASSERT_EQ(t.GetTitleCount(), 2u);
    const CMltAvi::TitleView a = View(t, 0);
    EXPECT_EQ(a.start, 5u);
    EXPECT_EQ(a.duration, 40u);
    EXPECT_EQ(a.inDuration, 8u);
    EXPECT_EQ(a.inEffect, "Fade In");
    EXPECT_EQ(a.inParams, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(a.outDuration, 6u);
    EXPECT_EQ(a.outEffect, "Fade Out");
    EXPECT_TRUE(a.outParams.empty());
    ASSERT_EQ(a.title->m_objects.size(), 1u);
    EXPECT_EQ(a.title->m_objects[0]->m_strText, "Hand");
    EXPECT_TRUE(a.fileName.empty());
    const CMltAvi::TitleView c = View(t, 1);
    EXPECT_EQ(c.start, 100u);
    EXPECT_TRUE(c.title->m_objects.empty());
    EXPECT_FALSE(c.rendered);
    EXPECT_TRUE(c.fileName.empty()) << "a file that does not exist is not attached";
    // The missing file was not attached, so storing writes an empty name. The rest must match the
    // hand-built bytes.
    EXPECT_EQ(Store(t), section(""));
}

TEST_F(TitlesTest, UnknownEffectKeepsItsBlockButNeverGetsIt)
{
    // The test rests on the effect being unknown to the manager, which shows as a parameter size
    // of 0.
    ASSERT_EQ(EffGetParamSize("Spiral In"), 0u) << "no effect of the manager";
    const Bytes block{16, 0, 0, 0, 48, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    CMltAvi t;
    Sequence(t, 300);
    t.AddTitle(0, 10, "Spiral In", block, 60, 10, "Spiral In", block, std::make_unique<CTitleObj>());

    CMltAvi loaded;
    Load(loaded, Store(t));
    ASSERT_EQ(loaded.GetTitleCount(), 1u);
    // The view shows the block as stored, so a project keeps the parameters of an effect this host
    // does not have.
    EXPECT_EQ(View(loaded, 0).inParams, block);
    EXPECT_EQ(View(loaded, 0).outParams, block);
    // Its size is not the one the manager gives the effect: not handed over.
    EXPECT_EQ(loaded.GetTitleInParams(0), nullptr);
    // The block has 16 bytes and the manager's size is 0, so the getter answers null instead of
    // the block.
    EXPECT_EQ(loaded.GetTitleOutParams(0), nullptr);
}

TEST_F(TitlesTest, OnlyRenderedTitleFilesAreAttached)
{
    // The title lasts 10 frames from frame 0.
    const std::string good = WriteRendered("good.tmp", 120000, 10);
    // The sequence length matters as much as the file. Four records are enough when the sequence
    // has just 4 frames, because the title's 10 frames stop there, but too few when it has 300.
    struct Case {
        const char* what;
        std::string file;
        DWORD totalFrames;
        bool attached;
    } const cases[] = {
        {"rendered frames", good, 300, true},
        {"a render that stopped at the sequence's end", WriteRendered("end.tmp", 120000, 4), 4, true},
        {"too few frames", WriteRendered("few.tmp", 120000, 4), 300, false},
        {"a title past the sequence", good, 0, false},
        {"frames of the other standard", WriteRendered("pal.tmp", 144000, 10), 300, false},
        {"not rendered frames", [&] {
             const std::string p = Folders().Path("notes.txt");
             // The size is exactly that of ten NTSC records, so the file cannot be refused for its
             // length; its content has to give it away.
             kova::test::WriteFileBytes(p, std::string(10 * 120008, 'x'));
             return p;
         }(), 300, false},
        {"a folder", Folders().Base(), 300, false},
        {"missing", Folders().Path("gone.tmp"), 300, false},
    };
    for (const Case& c : cases) {
        Builder b;
        b.D(1).D(0).D(10).D(0).S("").D(0).D(0).S("").D(0).D(0xFFFF0301).D(0).D(0).S(c.file);
        CMltAvi t;
        // The sequence comes first because the load checks the file against it.
        Sequence(t, c.totalFrames);
        Load(t, b.bytes);
        // A refused file costs the title its rendered state, not its place in the list.
        ASSERT_EQ(t.GetTitleCount(), 1u) << c.what;
        const CMltAvi::TitleView title = View(t, 0);
        EXPECT_EQ(title.rendered, c.attached ? TRUE : FALSE) << c.what;
        EXPECT_EQ(static_cast<bool>(title.fileOpen), c.attached) << c.what;
        EXPECT_EQ(!title.fileName.empty(), c.attached) << c.what;
    }
}

TEST_F(TitlesTest, DamagedBlockSizeEndsTheLoad)
{
    Builder b;
    // The in effect's block claims 0xFFFFFFF0 bytes while 8 follow. The load has to end with an
    // archive exception.
    b.D(1).D(0).D(10).D(0).S("In").D(0xFFFFFFF0).D(1).D(2);
    CMltAvi t;
    EXPECT_THROW(Load(t, b.bytes), CArchiveException);
    // The title that was being read when the load broke off must not stay in the list.
    EXPECT_EQ(t.GetTitleCount(), 0u);
}
