/*
 * Checks where PlaceOnFreeRow puts a dropped clip, first against one fixed row of two entries and
 * then against an empty row, by comparing the returned index, append flag, start and out point.
 */
#include "koedit/placementrules.h"

#include <gtest/gtest.h>

using namespace koedit;

TEST(PlaceOnFreeRow, BehindTheEntryBeforeAndShortenedBeforeTheNext)
{
    // Entries at 10..19 and 50..59.
    const std::vector<RowSpan> row = {{10, 20}, {50, 60}};
    struct Case {
        const char* what;
        // Both in and out are inclusive, while a RowSpan's end is exclusive: dropped at 30 with in
        // 100, the 20 free frames before 50 give out 119.
        DWORD frame, in, out;
        FreeRowPlacement want;
    };
    const Case cases[] = {
        {"before every entry, fits", 0, 0, 9, {0, false, 0, 9}},
        {"ends exactly on the next entry's first frame: one frame shorter", 0, 0, 10, {0, false, 0, 9}},
        {"inside the first entry: moved behind it", 15, 5, 14, {1, false, 20, 14}},
        {"passes the next entry: ends on the frame before it", 30, 100, 199, {1, false, 30, 119}},
        {"inside the last entry: appended behind it", 55, 0, 29, {2, true, 60, 29}},
        {"past the last entry: appended where dropped", 80, 0, 29, {2, true, 80, 29}},
    };
    for (const Case& c : cases) {
        const FreeRowPlacement p = PlaceOnFreeRow(row, c.frame, c.in, c.out);
        EXPECT_EQ(p.index, c.want.index) << c.what;
        EXPECT_EQ(p.append, c.want.append) << c.what;
        EXPECT_EQ(p.start, c.want.start) << c.what;
        EXPECT_EQ(p.out, c.want.out) << c.what;
    }
    // With no entries nothing moves or shortens the clip, so it is appended at the drop frame.
    const FreeRowPlacement empty = PlaceOnFreeRow({}, 7, 0, 9);
    EXPECT_TRUE(empty.append);
    EXPECT_EQ(empty.start, 7u);
}
