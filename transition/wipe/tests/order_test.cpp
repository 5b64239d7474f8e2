// The visiting orders of the Block wipe.
#include "wipeparams.h"

#include <gtest/gtest.h>

#include <set>

using Order = std::vector<std::pair<int, int>>;

// Three checks together prove that an order is a permutation of the grid: p * s entries, none
// twice, none outside. Without the range check a stray cell could stand in for a missing one and
// both counts would still agree.
TEST(BlockOrder, EveryPatternVisitsEveryCellOnce)
{
    for (int pattern = 0; pattern < 6; ++pattern) {
        for (int p = 2; p <= 20; ++p) {
            for (int s = 2; s <= 20; ++s) {
                Order order = BlockOrder(pattern, p, s);
                ASSERT_EQ(order.size(), static_cast<std::size_t>(p * s)) << pattern << " " << p << "x" << s;
                // The set drops repeated cells, so a cell visited twice leaves it smaller than the
                // order.
                std::set<std::pair<int, int>> seen(order.begin(), order.end());
                ASSERT_EQ(seen.size(), order.size()) << pattern << " " << p << "x" << s;
                for (const auto& cell : order) {
                    ASSERT_TRUE(cell.first >= 0 && cell.first < p && cell.second >= 0 && cell.second < s)
                        << pattern << " " << p << "x" << s;
                }
            }
        }
    }
}

// Cells are column, then row: BlockOrder(1, 3, 2) walks three columns over two rows, the second
// row backwards.
TEST(BlockOrder, PatternsWalkAsDrawn)
{
    EXPECT_EQ(BlockOrder(0, 3, 3),
              (Order { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 2, 2 }, { 1, 2 }, { 0, 2 }, { 0, 1 }, { 1, 1 } }));
    EXPECT_EQ(BlockOrder(1, 3, 2), (Order { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 0, 1 } }));
    // The start of a JPEG zigzag.
    Order zigzag = BlockOrder(2, 8, 8);
    // Ten cells make the first four diagonals, 1 + 2 + 3 + 4, where column plus row runs from 0 to
    // 3 and the direction flips each time.
    EXPECT_EQ(Order(zigzag.begin(), zigzag.begin() + 10),
              (Order { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 0, 2 }, { 1, 1 }, { 2, 0 }, { 3, 0 }, { 2, 1 }, { 1, 2 },
                       { 0, 3 } }));
    EXPECT_EQ(zigzag.back(), std::make_pair(7, 7));
    // Double meander: two rows, then two columns of what is left.
    EXPECT_EQ(BlockOrder(3, 3, 4),
              (Order { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 3 },
                       { 1, 2 }, { 2, 2 }, { 2, 3 } }));
    // Double spiral: the first row, the last two columns, the next two rows.
    EXPECT_EQ(BlockOrder(4, 4, 4),
              (Order { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 3, 1 }, { 3, 2 }, { 3, 3 }, { 2, 3 }, { 2, 2 },
                       { 2, 1 }, { 1, 1 }, { 0, 1 }, { 0, 2 }, { 1, 2 }, { 1, 3 }, { 0, 3 } }));
    // Pattern 5 must repeat its order from call to call, yet differ from the snake of pattern 1.
    EXPECT_EQ(BlockOrder(5, 8, 6), BlockOrder(5, 8, 6));
    EXPECT_NE(BlockOrder(5, 8, 6), BlockOrder(1, 8, 6));
}
