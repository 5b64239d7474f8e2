/*
 * Checks the bin's layout arithmetic, hit testing, labels and reordering as plain functions,
 * without a window. Metrics feed LayoutBin, whose result CellOrigin and BinHitTest then use, the
 * same chain the bin window follows. The cases are tables of inputs with wanted results, so a new
 * edge case is one more row.
 */
#include "koedit/binlayout.h"
#include "suite/clipkind.h"

#include <gtest/gtest.h>

using namespace koedit;

TEST(BinLayout, ColumnsRowsAndScrollMaxima)
{
    const BinMetrics large = BinMetrics::For(false, false); // cells 143 x 123
    const BinMetrics small = BinMetrics::For(true, true);   // cells 79 x 87
    EXPECT_EQ(large.CellWidth(), 143);
    EXPECT_EQ(large.CellHeight(), 123);
    EXPECT_EQ(small.CellWidth(), 79);
    EXPECT_EQ(small.CellHeight(), 87);
    struct Case {
        const BinMetrics& m;
        int width, height, items, firstRow;
        bool toEnd;
        BinLayout want;
    };
    // The wanted maximum first row is total rows minus visible rows plus one: 3 - 2 + 1 = 2 for 11
    // items in 4 columns. A partly visible row counts as visible, as 200 pixels hold one full row
    // of 123 and part of a second; the extra step lets the last row come fully into view.
    const Case cases[] = {
        // 4 columns (572 + 16 wide), 2 visible rows: 11 items need 3 rows.
        {large, 588, 200, 11, 0, false, {4, 2, 2, 0}},
        {large, 588, 200, 11, 0, true, {4, 2, 2, 2}},
        {large, 588, 200, 8, 0, false, {4, 2, 1, 0}},  // exactly the visible rows
        {large, 588, 200, 4, 5, false, {4, 2, 0, 0}},  // fewer: no scrolling
        {large, 588, 200, 11, 9, false, {4, 2, 2, 2}}, // a first row past the maximum
        // The remainder (130) is more than three quarters of a cell (105): one
        // more column.
        {large, 3 * 143 + 130 + 16, 200, 0, 0, false, {4, 2, 0, 0}},
        {large, 3 * 143 + 100 + 16, 200, 0, 0, false, {3, 2, 0, 0}},
        {large, 50, 10, 3, 0, false, {1, 1, 3, 0}}, // at least one column and row
        {small, 79 * 3 + 16, 300, 7, 0, false, {3, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        // The 16 is the scroll bar's width, which the case widths include.
        const BinLayout l = LayoutBin(c.m, c.width, c.height, 16, c.items, c.firstRow, c.toEnd);
        EXPECT_EQ(l.columns, c.want.columns) << c.width << " " << c.items;
        EXPECT_EQ(l.visibleRows, c.want.visibleRows) << c.width << " " << c.items;
        EXPECT_EQ(l.maxFirstRow, c.want.maxFirstRow) << c.width << " " << c.items;
        EXPECT_EQ(l.firstRow, c.want.firstRow) << c.width << " " << c.items;
    }
}

TEST(BinLayout, CellsHitTestAndItemParts)
{
    const BinMetrics m = BinMetrics::For(false, true); // 120 x 96 pictures
    const BinLayout l = LayoutBin(m, 588, 300, 16, 11, 1, false);
    // The positions below assume four columns, so the test stops here if that fails.
    ASSERT_EQ(l.columns, 4);
    EXPECT_EQ(CellOrigin(m, l, 0), QPoint(5, 5));
    // Position 5 is column 1 of the second visible row, whichever item stands there; CellOrigin
    // doesn't add the first row.
    EXPECT_EQ(CellOrigin(m, l, 5), QPoint(5 + 143, 5 + 139));
    // The first visible item is row 1's first.
    EXPECT_EQ(BinHitTest(m, l, 11, QPoint(10, 10), 300), 4);
    // Column 3 of the second visible row is position 7; with the 4 items scrolled away that makes
    // index 11, one past the last.
    EXPECT_EQ(BinHitTest(m, l, 11, QPoint(5 + 143 * 3 + 5, 5 + 139 + 5), 300), -1); // past item 10
    // The point lies in the 5-pixel margin before the first cell.
    EXPECT_EQ(BinHitTest(m, l, 11, QPoint(2, 2), 300), -1);
    QRect cell;
    EXPECT_EQ(BinHitTest(m, l, 11, QPoint(5 + 143 + 1, 5 + 1), 300, &cell), 5);
    EXPECT_EQ(cell, QRect(148, 5, 143, 139));
    // A QRect made from two points includes both, so this one is 133 x 129.
    EXPECT_EQ(m.FrameRect(0, 0), QRect(QPoint(0, 0), QPoint(132, 128)));
    EXPECT_EQ(m.PictureRect(0, 0), QRect(QPoint(5, 5), QPoint(127, 103)));
    EXPECT_EQ(m.LabelRect(0, 0), QRect(QPoint(5, 107), QPoint(127, 123)));
}

TEST(BinLayout, KindsLabelsAndColours)
{
    struct Case {
        const char* name;
        int kind;
        const char* label;
    };
    // Labels lose their last four characters whatever these are: "clipname" becomes "clip" and
    // "p.tiff" keeps its dot. A colour clip gets a fixed text instead of its file name.
    const Case cases[] = {
        {"/c/clip.AVI", kClipKindAvi, "/c/clip"},
        {"clip.avi", kClipKindAvi, "clip"},
        {"clipname", kClipKindAvi, "clip"},
        {"song.Wav", kClipKindWave, "song"},
        {"p.png", kClipKindStill, "p"},
        {"p.BMP", kClipKindStill, "p"},
        {"p.tiff", kClipKindStill, "p."},
        {"01000FFFFFF000000000000000000000000.clr", kClipKindColor, "Color Clip"},
        {"t.tdf", kClipKindTitle, "t"},
        {"m.mpeg", kClipKindMpeg, "m."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipKindOfPath(c.name), c.kind) << c.name;
        EXPECT_EQ(LabelText(c.kind, c.name), c.label) << c.name;
    }
    EXPECT_EQ(LabelColor(kClipKindAvi, 32000, 0xC0C0C0), 0x6FD0D0u);
    EXPECT_EQ(LabelColor(kClipKindWave, 44100, 0xC0C0C0), 0xB6DF60u);
    EXPECT_EQ(LabelColor(kClipKindAvi, 48000, 0xC0C0C0), 0xF3A38Bu);
    // An AVI clip with audio rate 0 is coloured like one with 32000.
    EXPECT_EQ(LabelColor(kClipKindAvi, 0, 0xC0C0C0), 0x6FD0D0u);
    // Stills take the face colour passed in, whatever their rate.
    EXPECT_EQ(LabelColor(kClipKindStill, 48000, 0xC0C0C0), 0xC0C0C0u);
}

TEST(BinLayout, ADropMovesThePressedItemBeforeTheTarget)
{
    struct Case {
        int pressed, target;
        std::vector<int> order;
    };
    // The moved item ends at the target's index: 0 to 2 gives 1, 2, 0, 3, so moving forward puts
    // it after the target, and moving back puts it before.
    const Case cases[] = {
        {0, 2, {1, 2, 0, 3}},  {3, 0, {3, 0, 1, 2}}, {1, 3, {0, 2, 3, 1}}, {2, 2, {0, 1, 2, 3}}, // onto itself: nothing
        {1, -1, {0, 1, 2, 3}}, // no item under the cursor
    };
    for (const Case& c : cases) {
        const std::vector<int> before = {0, 1, 2, 3};
        std::vector<int> items = before;
        // The result must tell whether the order changed, since DropOnBin marks the project
        // modified by it.
        EXPECT_EQ(MoveBinItem(items, c.pressed, c.target), c.order != before);
        EXPECT_EQ(items, c.order) << c.pressed << " to " << c.target;
    }
    std::vector<int> one = {7};
    EXPECT_FALSE(MoveBinItem(one, 0, 0));
}
