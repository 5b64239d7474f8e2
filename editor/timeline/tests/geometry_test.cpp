// The timeline's geometry as tables: rows for every scroll, frames to x
// and back at each scale, scale steps and labels, label zones, entry
// rectangles, mouse areas and ticks, on NTSC and PAL, small and normal.
#include "koedit/commandids.h"
#include "koedit/timelinegeometry.h"

#include <gtest/gtest.h>

namespace koedit {
namespace {

constexpr int kHidden = kTrackHidden;

// Client width 65 + 5 cells of 120 + 20 (partial) and a 16-pixel bar.
TimelineGeometry Normal(bool pal, DWORD step = 1, DWORD first = 0)
{
    // The track area ends at 685 - 16 = 669, so the partial sixth cell shows pixels 665 to 668
    // alone. Rectangles below are cut at 668 for this reason.
    TimelineGeometry g(pal);
    g.UpdateVisibleCells(65 + 600 + 20, 16);
    g.SetFramesPerCell(step);
    g.SetFirstFrame(first);
    return g;
}

// With the film strip on, the tracks start below the thumbnail: 80 + 38 = 118 in normal size, 40 +
// 39 = 79 in small. With it off they start at 30 in each size.
TEST(TimelineGeometryTest, DisplaySizesAndStandards)
{
    struct Case {
        bool pal, small;
        int cell, thumb, inset, top;
    } cases[] = {
        {false, false, 120, 80, 6, 118},
        {true, false, 120, 96, 6, 134},
        {false, true, 60, 40, 3, 79},
        {true, true, 60, 48, 3, 87},
    };
    for (const Case& c : cases) {
        TimelineGeometry g(c.pal);
        g.SetSmallDisplay(c.small);
        EXPECT_EQ(g.CellWidth(), c.cell);
        EXPECT_EQ(g.ThumbHeight(), c.thumb);
        EXPECT_EQ(g.LabelInset(), c.inset);
        EXPECT_EQ(g.TracksTop(), c.top) << c.pal << c.small;
        g.SetFilmStrip(false);
        EXPECT_EQ(g.TracksTop(), 30);
        g.SetFilmStrip(true);
        EXPECT_EQ(g.TracksTop(), c.top);
    }
    EXPECT_EQ(TimelineGeometry(true).FrameSize(), 144000u);
    EXPECT_EQ(TimelineGeometry(false).FrameSize(), 120000u);
}

// The gaps between the offsets are the row heights 77, 47, 27 and 47. A scroll step hides one more
// row and moves the rest up by its height. A fixed Main AV keeps its place and the rows after it
// are hidden instead: at scroll 1 Title moves to 77 and Ex Audio1 to 77 + 27 = 104. Scroll 4 then
// gives the same as 3, so Ex Audio2 stays in view.
TEST(TimelineGeometryTest, TrackTopForEveryScroll)
{
    // Main AV, Insert AV, Title, Ex Audio1, Ex Audio2 offsets from B.
    struct Case {
        bool fixed;
        int scroll;
        int rows[5];
    } cases[] = {
        {false, 0, {0, 77, 124, 151, 198}},  {false, 1, {kHidden, 0, 47, 74, 121}},
        {false, 2, {kHidden, kHidden, 0, 27, 74}}, {false, 3, {kHidden, kHidden, kHidden, 0, 47}},
        {false, 4, {kHidden, kHidden, kHidden, kHidden, 0}},
        {true, 0, {0, 77, 124, 151, 198}},   {true, 1, {0, kHidden, 77, 104, 151}},
        {true, 2, {0, kHidden, kHidden, 77, 124}}, {true, 3, {0, kHidden, kHidden, kHidden, 77}},
        {true, 4, {0, kHidden, kHidden, kHidden, 77}},
    };
    const int tracks[] = {kTrackMainAV, kTrackInsertAV, kTrackTitle, kTrackExAudio1, kTrackExAudio2};
    for (const Case& c : cases) {
        TimelineGeometry g(false);
        g.SetFixedMainAV(c.fixed);
        g.SetTrackScroll(c.scroll);
        for (int i = 0; i < 5; ++i) {
            const int want = c.rows[i] == kHidden ? kHidden : 118 + c.rows[i];
            EXPECT_EQ(g.TrackTop(tracks[i]), want) << "fixed " << c.fixed << " scroll " << c.scroll << " row " << i;
        }
        // Transitions have no row of their own; their rectangles lie inside the Main AV row, from
        // 118 + 59 = 177.
        EXPECT_EQ(g.TrackTop(kTrackTransitions), kHidden);
    }
}

// Cells are counted over the full width: 665 - 65 = 600 holds five, and one pixel more adds a
// partial sixth. The bar's 16 pixels come off TrackRight alone. The returned page counts whole
// cells, so it is 0 when half a cell is all that fits.
TEST(TimelineGeometryTest, VisibleCellsAndPageSize)
{
    struct Case {
        bool small;
        int width;
        int cells, page;
        bool partial;
    } cases[] = {
        {false, 65 + 600, 5, 5, false}, {false, 65 + 601, 6, 5, true}, {true, 65 + 600, 10, 10, false},
        {true, 65 + 30, 1, 0, true},    {false, 40, 0, 0, false},
    };
    for (const Case& c : cases) {
        TimelineGeometry g(true);
        g.SetSmallDisplay(c.small);
        EXPECT_EQ(g.UpdateVisibleCells(c.width, 16), c.page) << c.width;
        EXPECT_EQ(g.VisibleCells(), c.cells);
        EXPECT_EQ(g.LastCellPartial(), c.partial);
        EXPECT_EQ(g.TrackRight(), c.width - 16);
    }
}

// The offset into the strip is (frame - first) * 120 / step, rounded down: at step 25 frame 1
// gives 4.8, so x 69. At step 250 frames 0 and 1 share x 65. Frames before or past the strip give
// 0, which is no position because the strip starts at 65.
TEST(TimelineGeometryTest, FrameToXAndBack)
{
    struct Case {
        DWORD step, first, frame;
        int x;
    } cases[] = {
        {1, 0, 0, 65},        {1, 0, 3, 425},      {1, 10, 9, 0},        {1, 10, 15, 665},
        {1, 0, 5, 665},       {1, 0, 6, 0},        // the partial sixth cell, then past the strip
        {10, 0, 1, 77},       {10, 0, 9, 173},     {10, 0, 25, 365},     {25, 0, 1, 69},
        {25, 0, 24, 180},     {30, 0, 29, 181},    {250, 0, 1, 65},      {250, 0, 249, 184},
        {250, 500, 751, 185}, {1500, 0, 1499, 184}, {10, 0, 60, 0},
    };
    for (const Case& c : cases) {
        const TimelineGeometry g = Normal(true, c.step, c.first);
        EXPECT_EQ(g.FrameToX(c.frame), c.x) << "step " << c.step << " first " << c.first << " frame " << c.frame;
    }
    // Every frame on the strip maps to an x that maps back to it when a cell
    // holds no more frames than pixels.
    for (DWORD step : {1u, 10u, 40u, 120u}) {
        // These steps all divide 120, so each frame starts on a whole pixel and rounding loses
        // nothing: at step 40 a frame is 3 pixels wide.
        const TimelineGeometry g = Normal(false, step, 40 * step);
        for (DWORD f = g.FirstFrame(); f < g.FirstFrame() + 5 * step; ++f)
            EXPECT_EQ(g.XToFrame(g.FrameToX(f)), f) << "step " << step << " frame " << f;
    }
}

// The way back is first + (x - 65) * step / 120, rounded toward zero. Left of the strip it leads
// to earlier frames: at step 250 from 1000, x 0 gives 1000 - 135 = 865. At step 1 those 65 pixels
// are less than a frame, so the first frame stays. Results stop at 0, as x 64 at step 1500 shows.
TEST(TimelineGeometryTest, XToFrame)
{
    struct Case {
        DWORD step, first;
        int x;
        DWORD frame;
    } cases[] = {
        {1, 0, 65, 0},     {1, 0, 184, 0},   {1, 0, 185, 1},     {1, 0, 10, 0},      {1, 3, 10, 3},
        {1, 300, 0, 300},  {10, 0, 77, 1},   {10, 0, 76, 0},     {10, 0, 185, 10},   {250, 0, 185, 250},
        {250, 0, 70, 10},  {250, 0, 184, 247}, {250, 1000, 0, 865}, {1500, 0, 64, 0},
    };
    for (const Case& c : cases) {
        const TimelineGeometry g = Normal(true, c.step, c.first);
        EXPECT_EQ(g.XToFrame(c.x), c.frame) << "step " << c.step << " first " << c.first << " x " << c.x;
    }
    const TimelineGeometry g = Normal(true, 25, 0);
    EXPECT_EQ(g.AlignToScale(74), 50u);
    EXPECT_EQ(g.LastVisibleFrame(), g.XToFrame(668));
}

// A wanted first frame, -1 for none, is taken if the current frame is then in view, as 42 is from
// 40. Otherwise the current frame goes to the middle of the five whole cells: 100 - 2 = 98 at step
// 1, and 1000 - 25 = 975 at step 10, aligned down to 970. Near the start the result stops at 0.
TEST(TimelineGeometryTest, ScrollRuleCentresTheCurrentFrame)
{
    struct Case {
        DWORD step;
        LONG wanted;
        DWORD current, first;
    } cases[] = {
        {1, -1, 0, 0},   {1, -1, 2, 0},    {1, -1, 100, 98},  {10, -1, 1000, 970}, {1, 40, 42, 40},
        {1, 40, 39, 37}, {1, 40, 100, 98}, {10, 0, 5, 0},
    };
    for (const Case& c : cases) {
        TimelineGeometry g = Normal(true, c.step, 7);
        g.ApplyScrollRule(c.wanted, c.current);
        EXPECT_EQ(g.FirstFrame(), c.first) << "step " << c.step << " wanted " << c.wanted << " current " << c.current;
    }
}

TEST(TimelineGeometryTest, ScaleSteps)
{
    const char* labels[] = {"1 frm", "10 frm", "1 sec", "2 sec", "5 sec", "10 sec", "15 sec", "30 sec", "1 min"};
    // The first two steps are plain frame counts; the others are seconds times the rate, so 5 sec
    // is 125 at 25 and 150 at 30.
    const DWORD pal[] = {1, 10, 25, 50, 125, 250, 375, 750, 1500};
    const DWORD ntsc[] = {1, 10, 30, 60, 150, 300, 450, 900, 1800};
    for (int p = 1; p <= 9; ++p) {
        EXPECT_EQ(TimelineGeometry::StepOfPosition(p, 25), pal[p - 1]);
        EXPECT_EQ(TimelineGeometry::StepOfPosition(p, 30), ntsc[p - 1]);
        EXPECT_EQ(TimelineGeometry::PositionOfStep(pal[p - 1], 25), p);
        EXPECT_EQ(TimelineGeometry::PositionOfStep(ntsc[p - 1], 30), p);
        EXPECT_STREQ(TimelineGeometry::ScaleLabel(pal[p - 1], 25), labels[p - 1]);
        EXPECT_STREQ(TimelineGeometry::ScaleLabel(ntsc[p - 1], 30), labels[p - 1]);
    }
    // Another standard's step, or a fitted one, shows nothing at position 10.
    for (DWORD other : {30u, 7u, 1800u}) {
        EXPECT_EQ(TimelineGeometry::PositionOfStep(other, 25), kFitScalePosition);
        EXPECT_STREQ(TimelineGeometry::ScaleLabel(other, 25), "");
    }
    // Fit has no fixed step, which 0 tells; its step depends on the sequence length and comes from
    // FitStep.
    EXPECT_EQ(TimelineGeometry::StepOfPosition(kFitScalePosition, 25), 0u);

    // Position 4, 2 sec, has no zone among the labels: x 24 is still 1 sec and x 25 already 5 sec.
    struct Click {
        int x, position;
    } clicks[] = {{0, 1},  {12, 1}, {13, 2}, {18, 2}, {19, 3}, {24, 3}, {25, 5}, {30, 5}, {31, 6}, {35, 6},
                  {36, 7}, {40, 7}, {41, 8}, {46, 8}, {47, 9}, {51, 9}, {52, 10}, {59, 10}};
    for (const Click& c : clicks)
        EXPECT_EQ(TimelineGeometry::PositionOfLabelClick(c.x), c.position) << c.x;

    struct Command {
        UINT id;
        int position;
    } commands[] = {{ID_SCALE_1_FRAME, 1}, {ID_SCALE_10_FRAMES, 2},    {ID_SCALE_1_SEC, 3},  {ID_SCALE_5_SEC, 5},
                    {ID_SCALE_10_SEC, 6},  {ID_SCALE_15_SEC, 7},       {ID_SCALE_30_SEC, 8}, {ID_SCALE_1_MIN, 9},
                    {ID_SCALE_FIT, 10},    {ID_SCALE_10_FRAMES + 1, 0}};
    for (const Command& c : commands)
        EXPECT_EQ(TimelineGeometry::PositionOfCommand(c.id), c.position) << c.id;
}

// The length is divided by the whole cells and rounded up, or the end would fall off the strip: 5
// * 200 leaves out the last of 1001 frames. The step is at least 1, also for an empty sequence. A
// lone partial cell counts as one, since there is no whole cell to divide by.
TEST(TimelineGeometryTest, FitStepCoversTheSequence)
{
    TimelineGeometry g(true);
    g.UpdateVisibleCells(65 + 600 + 20, 16); // 6 cells, the last partial: 5 count
    EXPECT_EQ(g.FitStep(1000), 200u);
    EXPECT_EQ(g.FitStep(1001), 201u);
    EXPECT_EQ(g.FitStep(3), 1u);
    EXPECT_EQ(g.FitStep(0), 1u);
    g.UpdateVisibleCells(65 + 50, 16); // a single partial cell counts
    EXPECT_EQ(g.FitStep(10), 10u);
}

TEST(TimelineGeometryTest, EntryRectangles)
{
    // NTSC normal: B = 118; Main AV 118, Insert AV 195, Title 242, Ex
    // Audio1 269, Ex Audio2 316. 10 frames per cell, strip from frame 100.
    const TimelineGeometry g = Normal(false, 10, 100);
    // A frame is 12 pixels wide here. QRect's second point still belongs to the rectangle, so 20
    // frames from x 65 end at 65 + 240 - 1 = 304. Main AV begins 6 pixels below its row's top,
    // Insert AV, Title and Ex Audio 3 pixels. The inside flag moves the Main AV rectangle down by
    // 6 more, 124 to 130, and leaves x alone.
    struct Case {
        int track;
        DWORD start, length;
        bool inside;
        QRect rect;
    } cases[] = {
        {kTrackMainAV, 100, 20, false, QRect(QPoint(65, 124), QPoint(304, 165))},
        {kTrackMainAV, 110, 5, true, QRect(QPoint(185, 130), QPoint(244, 171))},
        {kTrackMainAV, 50, 60, false, QRect(QPoint(65, 124), QPoint(184, 165))},   // starts before the strip
        {kTrackMainAV, 150, 500, false, QRect(QPoint(665, 124), QPoint(668, 165))}, // runs past it
        {kTrackTransitions, 105, 10, false, QRect(QPoint(125, 177), QPoint(244, 191))},
        {kTrackInsertAV, 120, 10, false, QRect(QPoint(305, 198), QPoint(424, 239))},
        {kTrackTitle, 100, 15, false, QRect(QPoint(65, 245), QPoint(244, 265))},
        {kTrackExAudio1, 130, 1, false, QRect(QPoint(425, 272), QPoint(436, 313))},
        {kTrackExAudio2, 130, 1, false, QRect(QPoint(425, 319), QPoint(436, 360))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.EntryRect(c.track, c.start, c.length, c.inside), c.rect) << c.track << " " << c.start;
}

// For the mouse x 65 still belongs to the header, though frame 0 maps to it. Main AV is hit from
// 124 to 171, which spans its rectangles with and without the inside flag. The gaps between rows
// hit nothing, and from 367 the scale answers again below the tracks.
TEST(TimelineGeometryTest, MouseAreas)
{
    TimelineGeometry g = Normal(false);
    struct Case {
        int x, y;
        MouseArea::Kind kind;
        int track;
    } cases[] = {
        {65, 200, MouseArea::kHeader, -1},         {66, 35, MouseArea::kScale, -1},
        {66, 36, MouseArea::kFilmStrip, -1},       {66, 117, MouseArea::kFilmStrip, -1},
        {66, 118, MouseArea::kNone, -1},           {66, 124, MouseArea::kTrack, kTrackMainAV},
        {66, 171, MouseArea::kTrack, kTrackMainAV}, {66, 172, MouseArea::kNone, -1},
        {66, 177, MouseArea::kTrack, kTrackTransitions}, {66, 192, MouseArea::kTrack, kTrackTransitions},
        {66, 198, MouseArea::kTrack, kTrackInsertAV}, {66, 239, MouseArea::kTrack, kTrackInsertAV},
        {66, 245, MouseArea::kTrack, kTrackTitle},  {66, 266, MouseArea::kTrack, kTrackTitle},
        {66, 267, MouseArea::kNone, -1},           {66, 272, MouseArea::kTrack, kTrackExAudio1},
        {66, 319, MouseArea::kTrack, kTrackExAudio2}, {66, 360, MouseArea::kTrack, kTrackExAudio2},
        {66, 366, MouseArea::kNone, -1},           {66, 367, MouseArea::kScale, -1},
    };
    for (const Case& c : cases) {
        const MouseArea a = g.AreaAt(c.x, c.y);
        EXPECT_EQ(a.kind, c.kind) << c.x << "," << c.y;
        EXPECT_EQ(a.track, c.track) << c.x << "," << c.y;
    }
    // With Main AV fixed and one row scrolled, Insert AV gets no hits.
    g.SetFixedMainAV(true);
    g.SetTrackScroll(1);
    EXPECT_EQ(g.AreaAt(66, 198).track, kTrackTitle); // Title now sits at B + 77
}

TEST(TimelineGeometryTest, TicksOfACell)
{
    struct Case {
        bool small;
        DWORD step;
        // Fifty frames still get ten parts of 5 frames, 12 pixels each; a tick per frame would
        // stand every 2.4 pixels. With one frame per cell there is nothing to divide.
        std::vector<int> xs; // after the cell's own line
    } cases[] = {
        {false, 1, {}},
        {false, 10, {197, 209, 221, 233, 245, 257, 269, 281, 293}},
        {false, 50, {197, 209, 221, 233, 245, 257, 269, 281, 293}},
        {true, 10, {131, 137, 143, 149, 155, 161, 167, 173, 179}},
    };
    for (const Case& c : cases) {
        TimelineGeometry g(true);
        g.SetSmallDisplay(c.small);
        g.UpdateVisibleCells(65 + 600, 16);
        g.SetFramesPerCell(c.step);
        const std::vector<Tick> ticks = g.CellTicks(1);
        // The count includes the cell's own line at index 0, and a wrong count stops the test
        // before the list is indexed past its end.
        ASSERT_EQ(ticks.size(), c.xs.size() + 1) << c.step;
        EXPECT_EQ(ticks[0].x, 65 + g.CellWidth());
        EXPECT_EQ(ticks[0].bottom, c.small ? 30 : 16);
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_EQ(ticks[i + 1].x, c.xs[i]) << c.step << " tick " << i;
            EXPECT_EQ(ticks[i + 1].bottom, 8);
        }
    }
    // 25 frames on 120 pixels: one tick per frame position, 30 frames: every 4.
    TimelineGeometry g(true);
    g.UpdateVisibleCells(65 + 600, 16);
    g.SetFramesPerCell(25);
    std::vector<Tick> ticks = g.CellTicks(0);
    ASSERT_EQ(ticks.size(), 25u);
    // At 120 / 25 = 4.8 pixels the ticks are uneven, so they have to round as FrameToX does to
    // stand on the frames.
    EXPECT_EQ(ticks[1].x, g.FrameToX(1));
    EXPECT_EQ(ticks[24].x, g.FrameToX(24));
    g.SetFramesPerCell(30);
    ticks = g.CellTicks(0);
    ASSERT_EQ(ticks.size(), 30u);
    EXPECT_EQ(ticks[29].x, 65 + 29 * 4);
}

TEST(TimelineGeometryTest, HeaderButtonsAndLevelSegments)
{
    const TimelineGeometry g = Normal(false, 1, 0);
    struct Case {
        int item, x, y;
        // Item 1 is hit from x 1 to 58 and y 197 to 239, beginning 2 pixels below Insert AV's top
        // at 195. Items 2 and 3 belong to the Ex Audio rows, with tops at 269 and 316.
        bool hit;
    } cases[] = {{1, 1, 197, true},  {1, 58, 239, true}, {1, 59, 200, false}, {1, 0, 200, false},
                 {1, 30, 240, false}, {1, 30, 196, false}, {2, 30, 271, true}, {3, 30, 318, true}};
    for (const Case& c : cases)
        EXPECT_EQ(g.HitHeaderButton(c.item, c.x, c.y), c.hit) << c.item << " " << c.x << "," << c.y;

    EXPECT_EQ(TimelineGeometry::LevelY(100, 100), 121);
    EXPECT_EQ(TimelineGeometry::LevelY(100, 0), 141);
    EXPECT_EQ(TimelineGeometry::LevelY(100, 200), 101);
    // A strip of 1 frame per cell: visible frames 0 .. 5.
    const DWORD last = g.LastVisibleFrame();
    ASSERT_EQ(last, 5u);
    EXPECT_FALSE(g.ClipLevelSegment(6, 100, 9, 0, 100, 0, last));
    const auto whole = g.ClipLevelSegment(1, 100, 3, 0, 100, 0, last);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, (LevelSegment{185, 121, 425, 141, true}));
    // A point scrolled out on the left: the level at the first visible frame.
    const auto left = g.ClipLevelSegment(-2, 0, 2, 200, 100, 0, last);
    // The level rises by 50 a frame, from 0 at frame -2 to 100 at frame 0, where the cut segment
    // begins.
    ASSERT_TRUE(left);
    EXPECT_EQ(left->x0, 65);
    EXPECT_EQ(left->y0, TimelineGeometry::LevelY(100, 100));
    // Falling past the right end: interpolated at the last visible frame.
    const auto right = g.ClipLevelSegment(3, 200, 13, 0, 100, 0, last);
    ASSERT_TRUE(right);
    // The level falls by 20 a frame, so at frame 5 it is 200 - 40 = 160. The segment runs on to
    // TrackRight, 669, and not just to frame 5's x, 665; endVisible is false because its real end,
    // frame 13, is out of view.
    EXPECT_FALSE(right->endVisible);
    EXPECT_EQ(right->x1, g.TrackRight());
    EXPECT_EQ(right->y1, TimelineGeometry::LevelY(100, 160));
}

} // namespace
} // namespace koedit
