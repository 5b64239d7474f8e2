// The trim with the mouse as tables over rows held as plain records: which
// edge a press takes on each row and what it opens, the limits a move keeps
// to, when the position follows, and what the release commits.
#include "koedit/trimdrag.h"

#include <gtest/gtest.h>

#include <map>

namespace koedit {
namespace {

// Frames 0 .. 5 at one per cell, 120 pixels each from x 65.
TimelineGeometry FiveFrames()
{
    TimelineGeometry g(false);
    g.UpdateVisibleCells(65 + 600 + 20, 16);
    return g;
}

class Rows final : public TrimRows {
public:
    std::map<int, std::vector<TrimItem>> items;
    std::map<std::pair<int, LONG>, TrimEntry> entries;
    std::vector<TitleSpan> titles;
    std::optional<LONG> transitionShows; // the entry a transition shows over its range
    bool generated = false;

    std::vector<TrimItem> Items(int track) override { return items[track]; }
    LONG MainEntryAt(LONG f) override { return IndexAt(kTrackMainAV, f); }
    std::optional<LONG> TransitionEntryAt(LONG f) override
    {
        return IndexAt(kTrackTransitions, f) >= 0 ? transitionShows : std::nullopt;
    }
    LONG TitleAt(LONG f) override { return IndexAt(kTrackTitle, f); }
    TrimEntry Entry(int track, LONG index) override { return entries.at({track, index}); }
    TitleSpan Title(LONG index) override { return titles.at(static_cast<size_t>(index)); }
    bool Generated(int, LONG) override { return generated; }
    LONG NextStart(int track, LONG index) override
    {
        const auto& row = items[track];
        return index + 1 < static_cast<LONG>(row.size()) ? static_cast<LONG>(row[index + 1].start) : -1;
    }

    // An entry with its item on the row.
    void Add(int track, EntryTrim trim, LONG clipLength)
    {
        auto& row = items[track];
        const auto index = static_cast<LONG>(row.size());
        row.push_back({index, static_cast<DWORD>(trim.start), static_cast<DWORD>(trim.start) + (trim.out - trim.in) + 1});
        entries[{track, index}] = {trim, clipLength};
    }

private:
    LONG IndexAt(int track, LONG f)
    {
        for (const TrimItem& i : items[track])
            if (static_cast<DWORD>(f) >= i.start && static_cast<DWORD>(f) < i.end)
                return i.index;
        return -1;
    }
};

// Main AV 0-1 and 2-4, Insert AV 3-4, Ex Audio 1 at 1-2, a transition over
// 1-2 and a title over 1-4 with one-frame effects.
Rows Timeline()
{
    Rows r;
    r.Add(kTrackMainAV, {10, 11, 0}, 50);
    r.Add(kTrackMainAV, {5, 7, 2}, 8);
    r.Add(kTrackInsertAV, {10, 11, 3}, 40);
    r.Add(kTrackExAudio1, {4, 5, 1}, 100);
    r.items[kTrackTransitions] = {{0, 1, 3}};
    r.items[kTrackTitle] = {{0, 1, 5}};
    r.titles = {{1, 4, 1, 1}};
    return r;
}

TEST(TrimDragTest, WhatAPressOpens)
{
    struct Case {
        const char* what;
        int track, x;
        bool ctrl;
        int edge;
        std::optional<EntryTrim> opened;
        DWORD shift;
        LONG frame, min, max;
        bool insertOff, effectsOff, seek;
    } cases[] = {
        // The end of the entry before wins over the start of the next.
        {"main end", kTrackMainAV, 303, false, kDragEndEdge, EntryTrim{10, 49, 0}, 0, 1, 0, 39, true, true, true},
        {"main start", kTrackMainAV, 307, false, kDragStartEdge, EntryTrim{0, 7, 2}, 5, 7, 2, 9, true, true, true},
        {"insert start before 0", kTrackInsertAV, 426, false, kDragStartEdge, EntryTrim{7, 11, 0}, 0, 3, 0, 4, false, true, true},
        {"insert end", kTrackInsertAV, 662, false, kDragNone, {}, 0, 0, 0, 0, false, false, false}, // past the strip
        // The sound's edge is the frame under the pointer on the moved strip.
        {"ex audio start", kTrackExAudio1, 186, false, kDragStartEdge, EntryTrim{0, 5, 1}, 4, 5, 1, 6, false, false, false},
        {"ex audio end", kTrackExAudio1, 423, false, kDragEndEdge, EntryTrim{4, 99, 1}, 0, 2, 1, 96, false, false, false},
        {"transition start", kTrackTransitions, 186, false, kDragStartEdge, {}, 0, 1, 0, 0x3FFFFFFF, true, false, true},
        {"transition end", kTrackTransitions, 422, false, kDragEndEdge, {}, 0, 2, 0, 0x3FFFFFFF, true, false, true},
        {"title start", kTrackTitle, 186, false, kDragStartEdge, {}, 0, 1, 0, 5, false, false, true},
        {"title in-effect", kTrackTitle, 305, false, kDragTitleInEffect, {}, 0, 2, 1, 4, false, false, true},
        {"title out-effect", kTrackTitle, 545, false, kDragTitleOutEffect, {}, 0, 4, 2, 5, false, false, true},
        {"title start, Ctrl", kTrackTitle, 186, true, kDragStartEdge, {}, 0, 1, 0, 5, false, false, true},
        {"inside an entry", kTrackMainAV, 400, false, kDragNone, {}, 0, 0, 0, 0, false, false, false},
    };
    const TimelineGeometry g = FiveFrames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows = Timeline();
        TrimDrag trim;
        ASSERT_EQ(trim.Press(rows, g, c.track, c.x, c.ctrl), c.edge != kDragNone);
        if (c.edge == kDragNone)
            continue;
        const TrimPress& p = trim.Pressed();
        EXPECT_EQ(p.edge, c.edge);
        EXPECT_EQ(p.opened, c.opened);
        EXPECT_EQ(p.firstFrameShift, c.shift);
        EXPECT_EQ(trim.Frame(), c.frame);
        EXPECT_EQ(p.min, c.min);
        EXPECT_EQ(p.max, c.max);
        EXPECT_EQ(p.insertRowOff, c.insertOff);
        EXPECT_EQ(p.effectsOff, c.effectsOff);
        EXPECT_EQ(p.seek, c.seek);
    }
}

TEST(TrimDragTest, InsideATransitionOnlyTheShownEntryTrims)
{
    const TimelineGeometry g = FiveFrames();
    Rows rows = Timeline();
    rows.items[kTrackTransitions] = {{0, 2, 3}};
    TrimDrag trim;
    rows.transitionShows = 0;
    EXPECT_FALSE(trim.Press(rows, g, kTrackMainAV, 307, false)); // entry 1's start, behind entry 0
    rows.transitionShows = 1;
    ASSERT_TRUE(trim.Press(rows, g, kTrackMainAV, 307, false));
    EXPECT_EQ(trim.Pressed().item.index, 1);
}

TEST(TrimDragTest, MovesKeepToTheLimitsAndStepsDoNot)
{
    Rows rows = Timeline();
    TrimDrag trim;
    ASSERT_TRUE(trim.Press(rows, FiveFrames(), kTrackMainAV, 307, false)); // limits 2 .. 9
    const LONG moves[][2] = {{5, 5}, {100, 9}, {-4, 2}, {2, 2}};
    for (const auto& m : moves)
        EXPECT_EQ(trim.Move(m[0]), m[1]) << m[0];
    trim.Follow(12);
    EXPECT_EQ(trim.Frame(), 12);
}

TEST(TrimDragTest, ThePositionFollowsPicturesNotSoundNorStills)
{
    struct Case {
        int track, x;
        bool generated, seeks;
    } cases[] = {{kTrackMainAV, 303, false, true},   {kTrackMainAV, 303, true, false},
                 {kTrackInsertAV, 426, false, true}, {kTrackInsertAV, 426, true, false},
                 {kTrackExAudio1, 186, false, false}, {kTrackTitle, 186, true, true}};
    for (const Case& c : cases) {
        Rows rows = Timeline();
        rows.generated = c.generated;
        TrimDrag trim;
        ASSERT_TRUE(trim.Press(rows, FiveFrames(), c.track, c.x, false));
        EXPECT_EQ(trim.MoveSeeks(rows), c.seeks) << c.track << " generated " << c.generated;
    }
}

TEST(TrimDragTest, WhatTheReleaseCommits)
{
    struct Case {
        const char* what;
        int track, x;
        std::optional<LONG> move; // none: released where pressed
        bool shift;
        LONG releaseFrame;
        TrimCommit commit;
    } cases[] = {
        // Back to the press's values first, then the new range as one edit.
        {"main end", kTrackMainAV, 303, 3, false, 0, {false, EntryTrim{10, 11, 0}, EntryTrim{10, 13, 0}, {}, 3}},
        {"main start", kTrackMainAV, 307, 8, false, 0, {false, EntryTrim{5, 7, 2}, EntryTrim{6, 7, 2}, {}, 2}},
        // Shift keeps the entry's picture in place: the start follows the edge.
        {"insert start", kTrackInsertAV, 426, 2, false, 0, {false, EntryTrim{10, 11, 3}, EntryTrim{9, 11, 3}, {}, 3}},
        {"insert start, Shift", kTrackInsertAV, 426, 2, true, 0, {false, EntryTrim{10, 11, 3}, EntryTrim{9, 11, 2}, {}, 2}},
        {"ex audio end", kTrackExAudio1, 423, 4, false, 0, {false, {}, EntryTrim{4, 7, 1}, {}, {}}},
        {"ex audio start, Shift", kTrackExAudio1, 186, 3, true, 3, {false, {}, EntryTrim{2, 5, 3}, {}, {}}},
        {"transition lengthened", kTrackTransitions, 422, 4, false, 0, {false, {}, {}, 3, {}}},
        {"transition to nothing", kTrackTransitions, 186, 2, false, 0, {false, {}, {}, 0, {}}},
        {"transition past its start", kTrackTransitions, 422, 0, false, 0, {false, {}, {}, -1, {}}},
        {"transition untouched", kTrackTransitions, 422, {}, false, 0, {true, {}, {}, {}, {}}},
        {"title", kTrackTitle, 186, 2, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows = Timeline();
        TrimDrag trim;
        ASSERT_TRUE(trim.Press(rows, FiveFrames(), c.track, c.x, false));
        // The engine holds the opened entry for the drag.
        if (const auto& opened = trim.Pressed().opened)
            rows.entries[{c.track, trim.Pressed().item.index}].trim = *opened;
        if (c.move)
            trim.Move(*c.move);
        EXPECT_EQ(trim.Release(rows, c.shift, c.releaseFrame), c.commit);
    }
}

TEST(TrimDragTest, AnInsertTrimStopsBeforeTheNextEntry)
{
    Rows rows;
    rows.Add(kTrackInsertAV, {10, 10, 1}, 40);
    rows.Add(kTrackInsertAV, {0, 0, 4}, 10); // the next entry starts at 4
    TrimDrag trim;
    ASSERT_TRUE(trim.Press(rows, FiveFrames(), kTrackInsertAV, 303, false)); // the first one's end
    rows.entries[{kTrackInsertAV, 0}].trim = *trim.Pressed().opened;
    EXPECT_EQ(trim.Move(40), 30); // as far as its clip goes
    EXPECT_EQ(trim.Release(rows, false, 0).trim, (EntryTrim{10, 12, 1})); // cut to end at frame 3
}

TEST(TrimDragTest, AMainTrimPastItsClipSeeksToWhatTheEngineKeeps)
{
    Rows rows = Timeline();
    TrimDrag trim;
    ASSERT_TRUE(trim.Press(rows, FiveFrames(), kTrackMainAV, 303, false)); // entry 0's end, clip of 50
    rows.entries[{kTrackMainAV, 0}].trim = *trim.Pressed().opened;
    trim.Follow(60); // a step past the clip's end: the engine keeps out at 49
    EXPECT_EQ(trim.Release(rows, false, 0).seek, 39);
}

TEST(TrimDragTest, ATitleNeverRunsOntoAnother)
{
    Rows rows = Timeline();
    TrimDrag trim;
    ASSERT_TRUE(trim.Press(rows, FiveFrames(), kTrackTitle, 186, false)); // the title's start
    // Another title over frame 0.
    rows.items[kTrackTitle].insert(rows.items[kTrackTitle].begin(), {1, 0, 1});
    rows.titles.push_back({0, 1, 0, 0});
    trim.Move(2);
    EXPECT_EQ(trim.TitleTiming(rows), (TitleSpan{2, 3, 1, 1}));
    trim.Move(0);
    EXPECT_EQ(trim.TitleTiming(rows), std::nullopt);
}

} // namespace
} // namespace koedit
