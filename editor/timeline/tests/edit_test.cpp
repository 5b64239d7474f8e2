// The trim, move and title rules of the timeline as tables: what a press
// opens, what a release commits, and the limits between neighbours.
#include "koedit/timelineedit.h"
#include "koedit/timelinegeometry.h"

#include <gtest/gtest.h>

namespace koedit {
namespace {

// One frame per 120-pixel cell puts frame f at x 65 + 120 * f, so frame 1 is at 185 and frame 3 at
// 425. The edge tables below count from these.
TimelineGeometry Strip()
{
    TimelineGeometry g(false);
    g.UpdateVisibleCells(65 + 600 + 20, 16); // frames 0 .. 5 at one per cell
    return g;
}

// An entry's end is the frame after its last, so 1..3 ends at x 425. Each zone reaches five pixels
// inward: 185 to 189 for the start, 421 to 425 for the end.
TEST(TimelineEditTest, EdgesUnderThePointer)
{
    const TimelineGeometry g = Strip();
    struct Case {
        int x;
        DWORD start, end;
        int edge;
    } cases[] = {
        {185, 1, 3, kDragStartEdge}, {189, 1, 3, kDragStartEdge}, {190, 1, 3, kDragNone},
        {184, 1, 3, kDragNone},      {421, 1, 3, kDragEndEdge},   {425, 1, 3, kDragEndEdge},
        {420, 1, 3, kDragNone},      {426, 1, 3, kDragNone},
        {185, 0, 1, kDragEndEdge},   // the end of the entry before wins
        {660, 2, 6, kDragNone},      // an end past the strip is no edge
        {65, 0, 9, kDragStartEdge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EdgeAt(g, c.x, c.start, c.end), c.edge) << c.x << " on " << c.start << ".." << c.end;

    const TitleSpan title{1, 4, 1, 1}; // in-effect ends at 2 (x 305), out-effect starts at 4 (x 545)
    // An effect's edge is caught four pixels to either side: 305 gives 301 to 309.
    struct Effect {
        int x, mode;
    } effects[] = {{301, kDragTitleInEffect}, {309, kDragTitleInEffect}, {310, kDragNone},
                   {541, kDragTitleOutEffect}, {549, kDragTitleOutEffect}, {400, kDragNone}};
    for (const Effect& e : effects)
        EXPECT_EQ(TitleEffectEdgeAt(g, e.x, title), e.mode) << e.x;
}

// Opening frees the dragged side up to the clip's own limit; edgeFrame tells where the old edge
// lies on the track. An Insert AV start moves left with its in point, 40 to 30, but with 5 frames
// before it the in point opens by 5 alone. Ex Audio keeps its start and returns the 10 frames as
// firstFrameShift.
TEST(TimelineEditTest, OpeningATrimGivesTheWholeClipOnTheDraggedSide)
{
    struct Case {
        const char* what;
        OpenedTrim (*open)(int, DWORD, DWORD, LONG, LONG);
        int edge;
        DWORD in, out;
        LONG start, clipLength;
        OpenedTrim want;
    } cases[] = {
        {"insert start", OpenInsertTrim, kDragStartEdge, 10, 29, 40, 50, {{0, 29, 30}, 40, 0}},
        {"insert start before 0", OpenInsertTrim, kDragStartEdge, 10, 29, 5, 50, {{5, 29, 0}, 5, 0}},
        {"insert end", OpenInsertTrim, kDragEndEdge, 10, 29, 40, 50, {{10, 49, 40}, 59, 0}},
        {"ex audio start", OpenExAudioTrim, kDragStartEdge, 10, 29, 40, 100, {{0, 29, 40}, 40, 10}},
        {"ex audio end", OpenExAudioTrim, kDragEndEdge, 10, 29, 40, 100, {{10, 99, 40}, 59, 0}},
    };
    for (const Case& c : cases) {
        const OpenedTrim o = c.open(c.edge, c.in, c.out, c.start, c.clipLength);
        EXPECT_EQ(o.trim, c.want.trim) << c.what;
        EXPECT_EQ(o.edgeFrame, c.want.edgeFrame) << c.what;
        EXPECT_EQ(o.firstFrameShift, c.want.firstFrameShift) << c.what;
    }
    // Main AV: the start edge keeps the picture still by moving the strip.
    const OpenedTrim start = OpenMainTrim(kDragStartEdge, 100, 10, 49, 80);
    // The start stays at 100 while ten frames open before the in point, so the old first picture
    // is now at frame 110. A strip moved by the same 10 shows it where it was.
    EXPECT_EQ(start.trim, (EntryTrim{0, 49, 100}));
    EXPECT_EQ(start.edgeFrame, 110);
    EXPECT_EQ(start.firstFrameShift, 10u);
    const OpenedTrim end = OpenMainTrim(kDragEndEdge, 100, 10, 49, 80);
    EXPECT_EQ(end.trim, (EntryTrim{10, 79, 100}));
    EXPECT_EQ(end.edgeFrame, 139);
}

// A commit works from the opened trim: in 0 and start 100 with the pointer on 105 give in 5. An
// end edge keeps the frame under the pointer, 10 + 150 - 100 = 60. For Insert AV and Ex Audio the
// last argument is the next entry's start, -1 for none: next 60 stops the end at frame 59, out 10
// + 59 - 40 = 29.
TEST(TimelineEditTest, TrimCommits)
{
    struct Case {
        const char* what;
        // Without Shift the entry returns to its old start, 40; with Shift the start follows the
        // pointer to 35. Ex Audio gets its Shift start as a separate argument, so the 47 has no
        // effect in the row without Shift.
        EntryTrim got, want;
    } cases[] = {
        {"main start in", CommitMainTrim(kDragStartEdge, 105, {0, 49, 100}), {5, 49, 100}},
        {"main start out", CommitMainTrim(kDragStartEdge, 120, {0, 49, 100}), {20, 49, 100}},
        {"main end", CommitMainTrim(kDragEndEdge, 150, {10, 79, 100}), {10, 60, 100}},
        {"insert start keeps its start", CommitInsertTrim(kDragStartEdge, 35, {0, 29, 30}, 40, false, -1), {5, 29, 40}},
        {"insert start with shift", CommitInsertTrim(kDragStartEdge, 35, {0, 29, 30}, 40, true, -1), {5, 29, 35}},
        {"insert start from 0", CommitInsertTrim(kDragStartEdge, 3, {5, 29, 0}, 5, true, -1), {8, 29, 3}},
        {"insert end", CommitInsertTrim(kDragEndEdge, 70, {10, 49, 40}, 40, false, -1), {10, 40, 40}},
        {"insert end before next", CommitInsertTrim(kDragEndEdge, 70, {10, 49, 40}, 40, false, 60), {10, 29, 40}},
        {"insert end just fits", CommitInsertTrim(kDragEndEdge, 70, {10, 49, 40}, 40, false, 71), {10, 40, 40}},
        {"ex audio start", CommitExAudioTrim(kDragStartEdge, 45, {0, 29, 40}, false, 47, -1), {5, 29, 40}},
        {"ex audio start with shift", CommitExAudioTrim(kDragStartEdge, 45, {0, 29, 40}, true, 45, -1), {5, 29, 45}},
        {"ex audio end", CommitExAudioTrim(kDragEndEdge, 80, {10, 99, 40}, false, 0, -1), {10, 50, 40}},
        {"ex audio end before next", CommitExAudioTrim(kDragEndEdge, 80, {10, 99, 40}, false, 0, 70), {10, 39, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what << ": " << c.got.in << "," << c.got.out << "," << c.got.start;

    // A transition [30, 39] trimmed by its edges; 0 removes it.
    EXPECT_EQ(TransitionTrimLength(kDragStartEdge, 35, 30, 39), 4);
    // The frame under the pointer is not counted on either side: a start on 35 leaves 36 to 39, an
    // end on 45 keeps 30 to 44. A start on the last frame therefore leaves nothing.
    EXPECT_EQ(TransitionTrimLength(kDragStartEdge, 39, 30, 39), 0);
    EXPECT_EQ(TransitionTrimLength(kDragEndEdge, 45, 30, 39), 15);
}

// The title covers frames 100 to 149, and its effects need 10 + 5 of them, so neither edge makes
// it shorter than 15: a start dragged to 140 stops at 135. The start edge keeps the last frame in
// place; the end edge includes the frame under the pointer, 160 - 100 + 1 = 61.
TEST(TimelineEditTest, TitleEdgesAndEffects)
{
    const TitleSpan t{100, 50, 10, 5};
    struct Case {
        int mode;
        LONG frame;
        // No value means the timing stays as it is, as with an end on 149, which is the last frame
        // already.
        std::optional<TitleSpan> want;
    } cases[] = {
        {kDragStartEdge, 90, TitleSpan{90, 60, 10, 5}},
        {kDragStartEdge, 140, TitleSpan{135, 15, 10, 5}}, // the in-effect stops at the out-effect
        {kDragStartEdge, -5, TitleSpan{0, 150, 10, 5}},
        {kDragStartEdge, 100, std::nullopt},
        {kDragEndEdge, 160, TitleSpan{100, 61, 10, 5}},
        {kDragEndEdge, 105, TitleSpan{100, 15, 10, 5}},
        {kDragEndEdge, 149, std::nullopt},
        {kDragTitleInEffect, 120, TitleSpan{100, 50, 20, 5}},
        {kDragTitleInEffect, 90, TitleSpan{100, 50, 0, 5}},
        {kDragTitleOutEffect, 130, TitleSpan{100, 50, 10, 20}},
        {kDragTitleOutEffect, 160, TitleSpan{100, 50, 10, 0}},
        {kDragTitleOutEffect, 145, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateTitleTiming(c.mode, c.frame, t), c.want) << c.mode << " at " << c.frame;
}

// moveStart is read and written: it moves by as much as the entry did. With Ctrl the entry goes
// from 40 to 50 and moveStart from 45 to 55. When frame 0 holds the entry, moveStart stays at 10,
// so the pointer has to pass 10 again before the entry moves.
TEST(TimelineEditTest, MovedEntriesFollowThePointer)
{
    struct Case {
        LONG f, start, moveStart;
        bool ctrl;
        LONG wantStart, wantMoveStart;
    } cases[] = {
        {50, 40, 45, false, 45, 50}, // the entry keeps its distance to the pointer
        {50, 40, 45, true, 50, 55},  // Ctrl: the start jumps to the pointer
        {2, 0, 10, false, 0, 10},    // never before frame 0
        {45, 45, 50, false, 40, 45},
    };
    for (const Case& c : cases) {
        LONG moveStart = c.moveStart;
        EXPECT_EQ(MoveStart(c.f, c.start, moveStart, c.ctrl), c.wantStart) << c.f;
        EXPECT_EQ(moveStart, c.wantMoveStart) << c.f;
    }
}

} // namespace
} // namespace koedit

namespace koedit {
namespace {

// Which cut a transition command takes: entries of 40 frames at 0, 40, 80.
TEST(TransitionCut, ByTheHalfOfTheEntryUnderThePosition)
{
    struct Case {
        const char* what;
        LONG entry, count, position;
        // Cut n lies between entries n and n + 1. The first half takes entry - 1 and the second
        // half entry, except at the track's ends, where there is a neighbour on one side at most.
        LONG cut;
    } const cases[] = {
        {"first half of the first entry: the cut after it", 0, 3, 5, 0},
        {"second half of the first entry", 0, 3, 30, 0},
        {"first half of a later entry: the cut before it", 1, 3, 45, 0},
        {"the middle frame counts as the first half", 1, 3, 40 + 20, 0},
        {"second half of a later entry: the cut after it", 1, 3, 61, 1},
        {"second half of the last entry: the cut before it", 2, 3, 110, 1},
        {"a single entry has no cut", 0, 1, 5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransitionCutAt(c.entry, c.count, c.position, c.entry * 40, 40), c.cut) << c.what;
}

// A pixel is worth 5 levels and 0 lies at top + 41, so top + 31 gives 10 * 5 = 50. Unclamped, the
// same line runs on past the band: top - 5 gives 46 * 5 = 230.
TEST(LevelBand, YToLevel)
{
    const int top = 100;
    struct Case {
        int y, clamped, raw;
    } const cases[] = {{top + 21, 100, 100}, {top + 41, 0, 0},   {top + 1, 200, 200},
                       {top - 5, 200, 230},  {top + 50, 0, -45}, {top + 31, 50, 50}};
    for (const Case& c : cases) {
        EXPECT_EQ(LevelAtY(top, c.y, true), c.clamped) << c.y;
        EXPECT_EQ(LevelAtY(top, c.y, false), c.raw) << c.y;
        // A clamped level does not lead back to its y: top - 5 gives 200, which LevelY puts at top
        // + 1.
        if (c.clamped == c.raw) {
            EXPECT_EQ(TimelineGeometry::LevelY(top, c.clamped), c.y);
        }
    }
}

} // namespace
} // namespace koedit
