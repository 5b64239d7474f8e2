// The transition list on its own, over a Main AV track of bare durations:
// where transitions lie, what an edit reports for the sequence to follow,
// the frames each side of an overlap shows, and the frame cache of a run.
#include "media/transitionlist.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Edits = CTransitionList::SequenceEdits;

// Builds entries with only their duration given; the other fields keep their defaults, which is
// enough for the list to work out starts and overlaps.
std::vector<MainEntry> Track(std::initializer_list<DWORD> durations)
{
    std::vector<MainEntry> track;
    for (DWORD duration : durations)
        track.push_back(MainEntry{.duration = duration});
    return track;
}

// "start-end" of each transition in list order.
std::string Ranges(CTransitionList& list)
{
    std::string s;
    for (LONG k = 0; k < list.Count(); ++k) {
        // Preset to -1, so a range that is not filled in shows up in the string instead of
        // repeating the previous one.
        LONG start = -1, end = -1;
        list.Range(k, &start, &end);
        s += (s.empty() ? "" : " ") + std::to_string(start) + "-" + std::to_string(end);
    }
    return s;
}

// One string per edit in reported order, so comparing the result checks the sequence of edits as
// well as their numbers.
std::vector<std::string> Said(const Edits& edits)
{
    std::vector<std::string> said;
    for (const auto& e : edits) {
        if (e.kind == CTransitionList::SequenceEdit::Kind::Redrawn)
            said.push_back("redrawn " + std::to_string(e.from) + "-" + std::to_string(e.to));
        else
            said.push_back("moved " + std::to_string(e.from) + " by " + std::to_string(e.delta));
    }
    return said;
}

// The caller owns the record until Add accepts it; after a refusal the test deletes it itself.
CEffectParam* Record() { return new CEffectParam; }

class TransitionListTest : public ::testing::Test {
protected:
    // Declared before the list, which is constructed from it. The list keeps reading this vector,
    // so tests change durations in place.
    std::vector<MainEntry> main = Track({100, 100, 100});
    BOOL running = FALSE;
    CTransitionList list{main, [this] { return running; }};
};

TEST_F(TransitionListTest, AddIsCutToWhatTheNeighboursLeaveAndReportsTheShrink)
{
    Edits edits;
    // With -1 as offset the overlap lies at the end of entry 0: 100 - 30 = 70. Entry 1 then starts
    // there instead of at 100.
    ASSERT_EQ(list.Add(0, -1, 30, Record(), edits), 0);
    EXPECT_EQ(Ranges(list), "70-99");
    EXPECT_EQ(Said(edits), (std::vector<std::string>{"moved 70 by -30", "redrawn 70-99"}));
    EXPECT_EQ(list.EntryStart(1), 70);
    EXPECT_EQ(list.EntryStart(2), 170);
    // The track's end at most; before the track nothing.
    EXPECT_EQ(list.EntryStart(9), 270);
    EXPECT_EQ(list.EntryStart(-1), -1);

    // Entry 1 keeps 70 frames beside the first transition.
    EXPECT_EQ(list.MaxLength(1, 2, -1), 70);
    edits.clear();
    // Entry 1 covers 70-169 and its first 30 frames are taken, so the 500 asked for become 70.
    // Entry 2 moves from 170 to 100.
    ASSERT_EQ(list.Add(1, -1, 500, Record(), edits), 1);
    EXPECT_EQ(Ranges(list), "70-99 100-169");
    EXPECT_EQ(Said(edits), (std::vector<std::string>{"moved 100 by -70", "redrawn 100-169"}));
    // Both overlaps lie before entry 2: 30 + 70.
    EXPECT_EQ(list.OverlapBefore(2), 100u);

    // One transition per A entry, none after the last; nothing reported.
    edits.clear();
    CEffectParam* refused = Record();
    EXPECT_EQ(list.Add(0, -1, 10, refused, edits), -1);
    EXPECT_EQ(list.Add(2, -1, 10, refused, edits), -1);
    delete refused;
    EXPECT_TRUE(edits.empty());
}

TEST_F(TransitionListTest, EditsReportTheOldAndTheNewPictureAroundTheMove)
{
    Edits edits;
    ASSERT_EQ(list.Add(0, -1, 30, Record(), edits), 0);

    struct Case {
        const char* what;
        std::function<BOOL(Edits&)> edit;
        std::string ranges;
        std::vector<std::string> said;
    };
    // The cases build on each other, each starting from the ranges the one before left, so their
    // order matters. An edit reports the old range, the move, then the new range in positions
    // after the move: lengthening to 40 redraws 70-99, pulls entry 1 from 70 to 60 and redraws
    // 60-99.
    const std::vector<Case> cases = {
        {"longer", [&](Edits& e) { return list.SetLength(0, 40, e); }, "60-99",
         {"redrawn 70-99", "moved 70 by -10", "redrawn 60-99"}},
        {"later start", [&](Edits& e) { return list.SetStart(0, 80, e); }, "80-99",
         {"redrawn 60-99", "moved 60 by 20", "redrawn 80-99"}},
        {"removed", [&](Edits& e) { return list.Remove(0, e); }, "", {"redrawn 80-99", "moved 80 by 20"}},
        {"nothing left", [&](Edits& e) { return list.Remove(0, e); }, "", {}},
    };
    for (const Case& c : cases) {
        edits.clear();
        // An edit returns TRUE exactly when it has something to report; the second removal finds
        // no transition.
        EXPECT_EQ(c.edit(edits) != FALSE, !c.said.empty()) << c.what;
        EXPECT_EQ(Ranges(list), c.ranges) << c.what;
        EXPECT_EQ(Said(edits), c.said) << c.what;
    }
}

TEST_F(TransitionListTest, TrimmingAnEntryFitsOrRemovesItsTransitions)
{
    // Entry 1 between a 30-frame overlap into it and a 20-frame one out of
    // it, both rendered, trimmed from 100 frames by delta.
    struct Case {
        const char* what;
        LONG delta;
        BOOL inChanged;
        std::string ranges;
        std::string rendered;
        std::vector<std::string> said;
    };
    // At -40 entry 1 has 60 frames, enough for 30 + 20; the second overlap now starts at its frame
    // 40 instead of 80 and loses its rendering. At -75 only 25 frames are left: the first overlap
    // shrinks to 25 and the second is removed.
    const std::vector<Case> cases = {
        {"room for both", -40, FALSE, "70-99 110-129", "10", {}},
        {"shorter than the overlap into it", -75, FALSE, "75-99", "0",
         {"redrawn 70-99", "moved 70 by 5", "redrawn 75-99", "redrawn 155-174", "moved 155 by 20"}},
        {"trimmed away", -100, TRUE, "", "",
         {"redrawn 70-99", "moved 70 by 30", "redrawn 180-199", "moved 180 by 20"}},
    };
    for (const Case& c : cases) {
        // The previous case shortened entry 1, so the track is restored before transitions are
        // added again.
        main = Track({100, 100, 100});
        list.Clear();
        Edits edits;
        ASSERT_EQ(list.Add(0, -1, 30, Record(), edits), 0);
        ASSERT_EQ(list.Add(1, -1, 20, Record(), edits), 1);
        ASSERT_EQ(Ranges(list), "70-99 150-169");
        for (CTransitionList::Entry& t : list)
            t.rendered = 1;

        edits.clear();
        list.FitToEntry(1, c.delta, c.inChanged, TRUE, edits);
        // Stored only after the fit, whose reports still count entry 1 at 100 frames: at -75 it
        // starts at 75, so the second overlap is reported at 155-174.
        main[1].duration = static_cast<DWORD>(100 + c.delta);
        EXPECT_EQ(Ranges(list), c.ranges) << c.what;
        std::string rendered;
        for (const CTransitionList::Entry& t : list)
            rendered += std::to_string(t.rendered);
        EXPECT_EQ(rendered, c.rendered) << c.what;
        EXPECT_EQ(Said(edits), c.said) << c.what;
    }
}

TEST_F(TransitionListTest, EachSideShowsItsOwnEntryUntilTheOverlapEnds)
{
    Edits edits;
    ASSERT_EQ(list.Add(0, -1, 30, Record(), edits), 0);
    struct Case {
        LONG offset;
        BOOL sideA;
        BOOL found;
        DWORD entry;
        DWORD position;
    };
    // A's position is 70 plus the offset, B's is the offset itself. Offset 29 is the last of the
    // 30 frames; -1 and 30 lie outside.
    const Case cases[] = {
        {0, TRUE, TRUE, 0, 70},   {29, TRUE, TRUE, 0, 99}, {30, TRUE, FALSE, 0, 0},
        {0, FALSE, TRUE, 1, 0},   {29, FALSE, TRUE, 1, 29}, {30, FALSE, FALSE, 0, 0},
        {-1, TRUE, FALSE, 0, 0},
    };
    for (const Case& c : cases) {
        DWORD entry = 0, position = 0;
        const BOOL found = list.SourceOf(0, c.offset, c.sideA, &entry, &position);
        EXPECT_EQ(found, c.found) << c.offset << " " << c.sideA;
        // Entry and position mean something only when a source was found; the rows without one
        // hold filler zeros.
        if (found && c.found) {
            EXPECT_EQ(entry, c.entry) << c.offset;
            EXPECT_EQ(position, c.position) << c.offset;
        }
    }
}

TEST_F(TransitionListTest, ARunReadsTheRangesItWasBuiltWith)
{
    Edits edits;
    ASSERT_EQ(list.Add(0, -1, 30, Record(), edits), 0);
    // Must come before the run starts, while the durations are still those the run should see.
    list.RebuildCache();
    running = TRUE;
    main[0].duration = 150; // an edit the run does not see
    EXPECT_EQ(Ranges(list), "70-99");
    LONG k = -1;
    EXPECT_TRUE(list.FindAt(99, &k));
    // Frame 119 lies inside the overlap by the new duration but past the cached 70-99, so a miss
    // shows that the cache answers.
    EXPECT_FALSE(list.FindAt(119, nullptr));

    // The job thread keeps its last lookup; the thread that made the list
    // looks again.
    BOOL seen = FALSE;
    // Joining at once makes the result readable here and keeps the lookups from overlapping.
    std::thread([&] { seen = list.FindAt(99, nullptr); }).join();
    // Drops the cached ranges but not the last lookup. A second new thread still gets frame 99
    // from it, so it is not tied to the thread that looked first.
    list.ClearCache();
    BOOL memo = FALSE;
    std::thread([&] { memo = list.FindAt(99, nullptr); }).join();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(memo);
    EXPECT_FALSE(list.FindAt(99, nullptr));

    running = FALSE;
    // Outside a run the ranges follow the track again: the offset stays 70 and the overlap reaches
    // the end of the 150-frame entry 0.
    EXPECT_EQ(Ranges(list), "70-149");
    EXPECT_TRUE(list.FindAt(130, nullptr));
    // Frame 130 was found just before, so the miss comes from the switch alone.
    list.SetEffectsOff(TRUE);
    EXPECT_FALSE(list.FindAt(130, nullptr));
}

} // namespace
