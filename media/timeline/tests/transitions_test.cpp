// The timeline's transitions: adding, moving, sizing, finding and removing
// them over Main AV entries, following trims, their cross-fade level
// points, and the transitions part of the project's effect section.
#include "mediatest.h"
#include "timelinetest.h"

#include "media/mltavi.h"
#include "platform/archivestream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

constexpr DWORD kFrameSize = 120000; // NTSC
constexpr const char* kSlide = "Basic - Slide";
constexpr const char* kBox = "Basic - Box";

class TransitionsTest : public mediatest::MediaTest {
protected:
    // Main AV of generated one-frame clips, one clip per entry.
    void Load(CMltAvi& t, std::initializer_list<DWORD> durations)
    {
        const Bytes still(kFrameSize, 0);
        int n = 0;
        for (DWORD duration : durations)
            ASSERT_TRUE(t.LoadGeneratedMainEntry("still" + std::to_string(n++) + ".dvf", still.data(), kFrameSize,
                                                 duration, ""));
    }

    // A record for a plug-in variant with a block of its own.
    static CEffectParam* Record(const char* name, Bytes block)
    {
        auto* record = new CEffectParam;
        record->Set(name, FALSE, 0, 720, 480, 24, 14, 672, 452);
        auto* bytes = new BYTE[block.size()];
        std::copy(block.begin(), block.end(), bytes);
        record->SetParamBlock(bytes, static_cast<DWORD>(block.size()));
        return record;
    }

    // "start-end" of each transition in list order.
    static std::string Ranges(CMltAvi& t)
    {
        std::string s;
        for (LONG k = 0; k < t.GetTransitionCount(); ++k) {
            LONG start = -1, end = -1;
            t.GetTransitionRange(k, &start, &end);
            s += (s.empty() ? "" : " ") + std::to_string(start) + "-" + std::to_string(end);
        }
        return s;
    }

    static Bytes Store(CMltAvi& t)
    {
        return StoreInMemory([&t](CArchive& ar) { t.SerializeTransitions(ar); });
    }

    static void LoadSection(CMltAvi& t, const Bytes& bytes)
    {
        MemoryArchiveStream stream(bytes);
        CArchive ar(stream, CArchive::load);
        t.SerializeTransitions(ar);
    }

    // Transition k as the model reads it; every view in list order.
    static CMltAvi::TransitionView View(const CMltAvi& t, LONG k) { return t.GetTransitionView(k).value(); }
    static std::vector<CMltAvi::TransitionView> Views(const CMltAvi& t)
    {
        std::vector<CMltAvi::TransitionView> views;
        for (LONG k = 0; k < t.GetTransitionCount(); ++k)
            views.push_back(View(t, k));
        return views;
    }

    // A rendered file: records of "00db", the frame size and a frame.
    std::string WriteRendered(const std::string& name, DWORD frameSize, int records)
    {
        return timelinetest::WriteRenderedFile(Folders().Path(name), frameSize, records);
    }
};

using timelinetest::Builder;
using timelinetest::Column;
using timelinetest::MainLevels;

// One stored transition with an NTSC record.
Bytes TransitionRecord(DWORD a, DWORD offset, DWORD b, WORD aSide, const std::string& name, const Bytes& block,
                       const std::string& file)
{
    return Builder()
        .D(a)
        .D(offset)
        .D(b)
        .W(aSide)
        .S(name)
        .D(0)
        .D(24)
        .D(14)
        .D(672)
        .D(452)
        .D(static_cast<DWORD>(block.size()))
        .Raw(block)
        .S(file)
        .bytes;
}

TEST_F(TransitionsTest, AddMoveSizeFindAndRemove)
{
    CMltAvi t;
    Load(t, {100, 100, 100});
    ASSERT_EQ(t.GetFrameCount(), 300);

    EXPECT_EQ(t.AddTransition(0, -1, 30, Record(kSlide, {1, 2, 3})), 0);
    EXPECT_EQ(View(t, 0).offset, 70u);
    EXPECT_EQ(Ranges(t), "70-99");
    EXPECT_EQ(t.GetFrameCount(), 270);
    EXPECT_EQ(t.GetTransitionEffectName(0), kSlide);

    // Refused: a second one after entry 0, none after the last entry.
    CEffectParam kept;
    EXPECT_EQ(t.AddTransition(0, -1, 10, &kept), -1);
    EXPECT_EQ(t.AddTransition(2, -1, 10, &kept), -1);

    // Longer than both entries: what B's start leaves of entry 1.
    EXPECT_EQ(t.AddTransition(1, -1, 500, Record(kBox, {9})), 1);
    EXPECT_EQ(t.GetTransitionLength(1), 70u);
    EXPECT_EQ(Ranges(t), "70-99 100-169");
    EXPECT_EQ(t.GetFrameCount(), 200);

    struct Find {
        LONG frame;
        BOOL found;
        LONG index;
        LONG entry; // the entry shown there
    } const finds[] = {{69, FALSE, -1, -1}, {70, TRUE, 0, 1}, {99, TRUE, 0, 1}, {100, TRUE, 1, 2},
                       {169, TRUE, 1, 2}, {170, FALSE, -1, -1}};
    for (const Find& f : finds) {
        LONG index = 7;
        EXPECT_EQ(t.FindTransitionAt(f.frame, &index), f.found) << f.frame;
        EXPECT_EQ(index, f.index) << f.frame;
        EXPECT_EQ(t.FindTransitionEntryAt(f.frame), f.entry) << f.frame;
    }
    t.SetEffectsOff(TRUE);
    EXPECT_FALSE(t.FindTransitionAt(80, nullptr));
    t.SetEffectsOff(FALSE);

    // Moved later by 10 frames, then lengthened: no further than the
    // second transition leaves of entry 1.
    EXPECT_TRUE(t.SetTransitionStart(0, 80));
    EXPECT_EQ(Ranges(t), "80-99 110-179");
    EXPECT_EQ(t.GetFrameCount(), 210);
    EXPECT_TRUE(t.SetTransitionLength(0, 40));
    EXPECT_EQ(View(t, 0).offset, 70u);
    EXPECT_EQ(Ranges(t), "70-99 100-169");
    EXPECT_EQ(t.GetFrameCount(), 200);

    EXPECT_EQ(t.FindTransitionByEntries(1, 2), 1);
    EXPECT_EQ(t.FindTransitionByEntries(0, 2), -1);
    ASSERT_TRUE(t.RemoveTransition(0));
    EXPECT_EQ(t.GetTransitionCount(), 1);
    EXPECT_EQ(t.GetTransitionEffectName(0), kBox);
    EXPECT_EQ(t.GetFrameCount(), 230);
    EXPECT_EQ(Ranges(t), "130-199");
    ASSERT_TRUE(t.RemoveTransition(0));
    EXPECT_EQ(t.GetFrameCount(), 300);
    // Edits of a transition that is not there change nothing.
    EXPECT_FALSE(t.RemoveTransition(0));
    EXPECT_FALSE(t.SetTransitionLength(0, 10));
    EXPECT_FALSE(t.SetTransitionStart(0, 10));
    EXPECT_FALSE(t.SetTransitionEffectName(0, kBox));
    EXPECT_FALSE(t.AttachRenderedTransition(0, WriteRendered("none.dvf", kFrameSize, 30)));
    EXPECT_EQ(t.GetFrameCount(), 300);
}

TEST_F(TransitionsTest, DefaultTransitionIsTheCrossFadeOverTheOverscanSafeArea)
{
    CMltAvi t;
    Load(t, {100, 100});
    ASSERT_EQ(t.AddTransition(0, 40, 0, nullptr), 0);
    EXPECT_EQ(View(t, 0).offset, 40u);
    EXPECT_EQ(t.GetTransitionEffectName(0), DefaultTransitionName());
    const TransitionFrame& frame = View(t, 0).record->Frame();
    EXPECT_EQ(frame.total, 60);
    EXPECT_EQ(frame.safeLeft, 24);
    EXPECT_EQ(frame.safeTop, 14);
    EXPECT_EQ(frame.safeWidth, 672);
    EXPECT_EQ(frame.safeHeight, 452);
    EXPECT_EQ(frame.aspectHeight, 9);
    EXPECT_EQ(frame.aspectWidth, 8);
}

TEST_F(TransitionsTest, SidesOfEntriesAlternateAfterEachTransition)
{
    CMltAvi t;
    Load(t, {100, 100, 100, 100, 100});
    ASSERT_EQ(t.AddTransition(2, -1, 20, Record(kBox, {1})), 0);
    ASSERT_EQ(t.AddTransition(0, -1, 20, Record(kSlide, {1})), 0);
    std::string sides;
    for (LONG e = 0; e < 5; ++e)
        sides += std::to_string(t.GetEntryTransitionSide(e));
    EXPECT_EQ(sides, "01100");
    EXPECT_EQ(t.GetTransitionOverlapBefore(1), 20u);
    EXPECT_EQ(t.GetTransitionOverlapBefore(4), 40u);
}

// A trim of B stores its new duration after the transitions followed it.
TEST_F(TransitionsTest, TrimmingTheEntryAfterFollowsOrRemoves)
{
    CMltAvi t;
    Load(t, {100, 100});
    ASSERT_EQ(t.AddTransition(0, -1, 30, Record(kSlide, {1})), 0);
    t.AdjustTransitionsOfEntry(1, -80, FALSE, TRUE);
    EXPECT_EQ(t.GetTransitionLength(0), 20u);
    EXPECT_EQ(View(t, 0).offset, 80u);
    ASSERT_TRUE(t.SetMainEntryTrim(1, kGeneratedInFrame, kGeneratedInFrame + 19, 0));
    EXPECT_EQ(t.GetFrameCount(), 100);
    t.AdjustTransitionsOfEntry(1, -20, FALSE, TRUE);
    EXPECT_EQ(t.GetTransitionCount(), 0);
}

TEST_F(TransitionsTest, CrossFadePointsFollowTheTransition)
{
    CMltAvi t;
    Load(t, {100, 100});
    ASSERT_EQ(t.AddTransition(0, -1, 30, Record(kSlide, {1})), 0);
    t.RestoreTransitionLevelPoints(0, TRUE, TRUE, 0xFFFF, 0xFFFF);
    const CAviAudioLevel& a = MainLevels(t, 0);
    const CAviAudioLevel& b = MainLevels(t, 1);
    const DWORD inA = t.GetRowEntry(CMltAvi::kRowMainAV, 0)->in, inB = t.GetRowEntry(CMltAvi::kRowMainAV, 1)->in;
    EXPECT_EQ(a.pointFrames, (std::vector<DWORD>{inA + 70}));
    EXPECT_EQ(a.pointLevels, (std::vector<WORD>{100}));
    EXPECT_EQ(a.endLevel, 0);
    EXPECT_EQ(b.pointFrames, (std::vector<DWORD>{inB + 30}));
    EXPECT_EQ(b.startLevel, 0);

    // The user lowered A's envelope, its point to 80; resizing keeps the
    // point's level, moves both.
    EXPECT_TRUE(t.OffsetMainLevels(0, -20, {a.startLevel, a.endLevel, a.pointLevels[0]}));
    ASSERT_EQ(a.pointLevels, (std::vector<WORD>{80}));
    EXPECT_TRUE(t.SetTransitionLength(0, 40));
    EXPECT_EQ(a.pointFrames, (std::vector<DWORD>{inA + 60}));
    EXPECT_EQ(a.pointLevels, (std::vector<WORD>{80}));
    EXPECT_EQ(b.pointFrames, (std::vector<DWORD>{inB + 40}));
    EXPECT_EQ(b.startLevel, 0);

    EXPECT_TRUE(t.RemoveTransition(0));
    EXPECT_TRUE(a.pointFrames.empty());
    EXPECT_TRUE(b.pointFrames.empty());
    EXPECT_EQ(a.endLevel, 100);
    EXPECT_EQ(b.startLevel, 100);
    // Between points already on the envelope the new one goes in order.
    ASSERT_EQ(t.SetMainLevelAtFrame(10, 50), 0);
    ASSERT_EQ(t.SetMainLevelAtFrame(90, 150), 1);
    ASSERT_EQ(t.AddTransition(0, -1, 20, Record(kSlide, {1})), 0);
    t.RestoreTransitionLevelPoints(0, TRUE, FALSE, 0xFFFF, 0xFFFF);
    EXPECT_EQ(a.pointFrames, (std::vector<DWORD>{inA + 10, inA + 80, inA + 90}));
    EXPECT_EQ(a.pointLevels, (std::vector<WORD>{50, 137, 150})); // 50 + 100 * 70 / 80
    EXPECT_TRUE(b.pointFrames.empty());
}

TEST_F(TransitionsTest, EffectSectionRoundTripsByteForByte)
{
    CMltAvi t;
    Load(t, {100, 100, 100});
    ASSERT_EQ(t.AddTransition(0, -1, 30, Record(kSlide, {2, 0, 84, 0, 2, 0, 0, 0, 7})), 0);
    ASSERT_EQ(t.AddTransition(1, -1, 20, Record(kBox, {5, 6})), 1);
    ASSERT_TRUE(t.ToggleTransitionFlags(1)); // the user selected entry 1: the second one shows A
    const std::string rendered = WriteRendered("slide.dvf", kFrameSize, 30);
    ASSERT_TRUE(t.AttachRenderedTransition(0, rendered));
    const Bytes bytes = Store(t);

    const Bytes expected = Builder()
                               .D(2)
                               .Raw(TransitionRecord(0, 70, 1, 0, kSlide, {2, 0, 84, 0, 2, 0, 0, 0, 7}, rendered))
                               .Raw(TransitionRecord(1, 80, 2, 1, kBox, {5, 6}, ""))
                               .bytes;
    EXPECT_EQ(bytes, expected);

    CMltAvi loaded;
    Load(loaded, {100, 100, 100});
    LoadSection(loaded, bytes);
    EXPECT_EQ(Store(loaded), bytes);
    EXPECT_EQ(loaded.GetFrameCount(), 250);
    EXPECT_EQ(Ranges(loaded), "70-99 150-169");
    EXPECT_EQ(Column(Views(loaded), &CMltAvi::TransitionView::rendered), (std::vector<BOOL>{TRUE, FALSE}));
    EXPECT_TRUE(View(loaded, 0).fileOpen);
}

// A hand-built list: a transition past the last entry is dropped, the files
// of the others stay with them, and a file is attached only when it holds
// the transition's frames of the current standard.
TEST_F(TransitionsTest, StoredListKeepsWhatFitsTheTimeline)
{
    const std::string good = WriteRendered("good.dvf", kFrameSize, 20);
    const std::string later = WriteRendered("later.dvf", kFrameSize, 10);
    const std::string pal = WriteRendered("pal.dvf", 144000, 20);
    const std::string shorter = WriteRendered("short.dvf", kFrameSize, 19);
    struct Case {
        std::string first; // the first transition's file
        BOOL rendered;
    } const cases[] = {{good, 1}, {pal, 0}, {shorter, 0}, {Folders().Path("missing.dvf"), 0}};
    for (const Case& c : cases) {
        const Bytes section = Builder()
                                  .D(4)
                                  .Raw(TransitionRecord(0, 80, 1, 1, kSlide, {2, 0, 84, 0}, c.first))
                                  .Raw(TransitionRecord(1, 90, 9, 0, kBox, {1}, good))
                                  .Raw(TransitionRecord(1, 90, 2, 0, kBox, {1, 2, 3}, later))
                                  .Raw(TransitionRecord(2, 100, 3, 0, kBox, {}, ""))
                                  .bytes;
        CMltAvi t;
        Load(t, {100, 100, 100, 100});
        LoadSection(t, section);
        ASSERT_EQ(t.GetTransitionCount(), 2) << c.first;
        const std::vector<CMltAvi::TransitionView> views = Views(t);
        EXPECT_EQ(Column(views, &CMltAvi::TransitionView::a), (std::vector<LONG>{0, 1}));
        EXPECT_EQ(Column(views, &CMltAvi::TransitionView::offset), (std::vector<DWORD>{80, 90}));
        EXPECT_EQ(Column(views, &CMltAvi::TransitionView::b), (std::vector<LONG>{1, 2}));
        EXPECT_EQ(Column(views, &CMltAvi::TransitionView::aSide), (std::vector<BOOL>{TRUE, FALSE}));
        EXPECT_EQ(t.GetFrameCount(), 370);
        EXPECT_EQ(t.GetTransitionEffectName(0), kSlide);
        EXPECT_EQ(views[0].record->GetBlockSize(), 4u);
        EXPECT_EQ(views[1].record->GetBlockSize(), 3u);
        EXPECT_EQ(Column(views, &CMltAvi::TransitionView::rendered), (std::vector<BOOL>{c.rendered, TRUE})) << c.first;
        EXPECT_EQ(!views[0].fileName.empty(), c.rendered == 1) << c.first;
        EXPECT_EQ(views[1].fileName, later);
    }
}

// The source frames of the overlap: A's frames from its A offset, B's from
// its in, and nothing past the overlap on either side.
using TransitionSources = timelinetest::TimelineTest;

TEST_F(TransitionSources, FramesComeFromBothClips)
{
    CMltAvi t;
    LoadBase(t); // A 0-9, B 5-29
    ASSERT_EQ(t.AddTransition(0, -1, 4, nullptr), 0);
    ASSERT_EQ(t.GetTransitionView(0)->offset, 6u);
    struct Case {
        LONG offset;
        BOOL sideA;
        int tapeFrame; // -1: nothing read
    } const cases[] = {{0, TRUE, 6}, {3, TRUE, 9}, {4, TRUE, -1}, {0, FALSE, 25}, {3, FALSE, 28}, {4, FALSE, -1}};
    for (const Case& c : cases) {
        Bytes frame(kFrameSize, 0);
        const bool read = t.ReadTransitionSourceFrame(frame.data(), 0, c.offset, c.sideA).Ok();
        EXPECT_EQ(read, c.tapeFrame >= 0) << c.offset << " " << c.sideA;
        if (read && c.tapeFrame >= 0) {
            EXPECT_TRUE(frame == frames[c.tapeFrame]) << c.offset << " " << c.sideA;
        }
    }
}

} // namespace
