// The play list window's arithmetic: columns at the quarter-cell edge, the
// place of a drop beside a cell, smooth scroll steps, the wheel, and the
// thumbnail list's bound.
#include "kovideo/playlistgrid.h"

#include <gtest/gtest.h>

using namespace kovideo;

namespace {

TEST(PlayListGrid, ColumnsFollowTheWidthWithAQuarterCellToSpare)
{
    struct Case {
        int width, count, columns, rows;
    };
    const Case cases[] = {
        {262, 2, 1, 2},  {263, 2, 2, 1},  {40, 3, 1, 3},   {0, 1, 1, 1},    {630, 2, 2, 1},
        {630, 10, 3, 4}, {683, 10, 4, 3}, {682, 10, 3, 4}, {1000, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const PlayListGrid g = ComputeGrid(c.width, c.count);
        EXPECT_EQ(g.columns, c.columns) << c.width << " " << c.count;
        EXPECT_EQ(g.rows, c.rows) << c.width << " " << c.count;
        EXPECT_EQ(g.singleColumn, c.columns == 1);
    }
}

TEST(PlayListGrid, CellsRowByRowAndTheirHalves)
{
    const PlayListGrid g = ComputeGrid(630, 7);
    EXPECT_EQ(CellOrigin(4, g), QPoint(210, 76));
    EXPECT_EQ(CellAt({215, 80}, g, 7), 4);
    EXPECT_EQ(CellAt({215, 160}, g, 7), -1); // past the last cell
    EXPECT_EQ(CellAt({640, 10}, g, 7), -1);  // right of the grid
    // Several columns split a cell left and right, one column top and bottom.
    EXPECT_TRUE(InLeadingHalf({314, 150}, {210, 76}, false));
    EXPECT_FALSE(InLeadingHalf({315, 80}, {210, 76}, false));
    EXPECT_TRUE(InLeadingHalf({400, 113}, {0, 76}, true));
    EXPECT_FALSE(InLeadingHalf({0, 114}, {0, 76}, true));
    EXPECT_EQ(DropMarkRect({210, 76}, false, false), QRect(418, 76, 2, 76));
    EXPECT_EQ(DropMarkRect({0, 76}, true, true), QRect(0, 76, 210, 2));
}

TEST(PlayListGrid, SmoothStepsAndTheWheel)
{
    EXPECT_EQ(SmoothScrollStep(0, 320), 20);
    EXPECT_EQ(SmoothScrollStep(0, 10), 1);
    EXPECT_EQ(SmoothScrollStep(10, 0), -1);
    EXPECT_EQ(SmoothScrollStep(5, 5), 0);
    EXPECT_EQ(WheelScrollTarget(1000, -120), 1076);
    EXPECT_EQ(WheelScrollTarget(1000, 240), 1000 - 76 * 16);
    EXPECT_EQ(WheelScrollTarget(1000, 100), 1000); // less than a notch
}

TEST(PlayListGrid, TheThumbnailListKeepsTheSixtyFourLastDrawn)
{
    ThumbnailList<int> list;
    int cells[65] = {};
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(list.Touch(&cells[i]), nullptr);
    EXPECT_EQ(list.Touch(&cells[0]), nullptr); // drawn again: to the front
    EXPECT_EQ(list.Touch(&cells[64]), &cells[1]);
    EXPECT_EQ(list.Count(), 64);
    list.Remove(&cells[64]);
    EXPECT_EQ(list.Count(), 63);
}

} // namespace
