// The deck panel's hit test, shuttle and transport codes, and the status
// display's texts; the index list's stepped scroll.
#include "navicontrols/decktable.h"
#include "navicontrols/indexlistmodel.h"
#include "media/deckstate.h"

#include <gtest/gtest.h>

namespace {

// A COLORREF keeps red in its lowest byte, so 0xFA82FA reads as blue 0xFA, green 0x82, red 0xFA.
// Green 64 and green 60 fall on either side of the step between 128 and 0.
TEST(DeckTable, HitColoursAreRoundedChannelByChannel)
{
    const struct {
        navi::COLORREF value;
        int row;
    } cases[] = {
        {0x8240C8, -1}, // red 200, green 64... rounds to a colour no row has
        {0x823CC8, -1}, // red 200, green 60, blue 130 -> (255, 0, 128)
        {0xFA82FA, 13}, // red 250, green 130, blue 250 -> 0xFF80FF (505)
        {0x0000FF, 0},  // exact
        {0x7F7F7F, 4},  // grey -> 0x808080 (play)
        {0x000000, -1}, // background
        {0xFFFFFF, 7},  // shuttle
    };
    for (const auto& c : cases)
        EXPECT_EQ(navi::HitRow(c.value), c.row) << std::hex << c.value;
}

// Walks the button table against the built map, so a change to a button's rectangle or to the row
// order shows up here. A hit is a row index in the table, not a command number.
TEST(DeckTable, TheHitMapFindsEachButtonAtItsPlace)
{
    const auto map = navi::BuildHitMap();
    const auto& table = navi::NaviButtonTable();
    ASSERT_EQ(table.size(), 16u);
    for (std::size_t row = 0; row < table.size(); ++row) {
        const navi::NaviButton& b = table[row];
        // Each button's shape lies inside its bitmap and is hit as itself.
        EXPECT_GE(b.hitX, b.x);
        EXPECT_GE(b.hitY, b.y);
        EXPECT_LE(b.hitX + b.hitWidth, b.x + b.width) << b.command;
        EXPECT_LE(b.hitY + b.hitHeight, b.y + b.height) << b.command;
        // The centre and two opposite corners must all give the button's own row. The far corner
        // is at width - 1 and height - 1, because the first pixel past the size no longer belongs
        // to the shape.
        EXPECT_EQ(navi::HitTest(map, b.hitX + b.hitWidth / 2, b.hitY + b.hitHeight / 2), static_cast<int>(row))
            << b.command;
        EXPECT_EQ(navi::HitTest(map, b.hitX, b.hitY), static_cast<int>(row)) << b.command;
        EXPECT_EQ(navi::HitTest(map, b.hitX + b.hitWidth - 1, b.hitY + b.hitHeight - 1), static_cast<int>(row))
            << b.command;
    }
    // Misses give -1: the background between shapes, x one short of the left edge, x equal to the
    // panel's width, and a map with nothing in it.
    EXPECT_EQ(navi::HitTest(map, 250, 5), -1);
    EXPECT_EQ(navi::HitTest(map, -1, 50), -1);
    EXPECT_EQ(navi::HitTest(map, navi::kPanelWidth, 50), -1);
    EXPECT_EQ(navi::HitTest({}, 20, 50), -1);
    // Both points must lie on a button, since the row found goes straight in as the table index.
    EXPECT_EQ(table[static_cast<std::size_t>(navi::HitTest(map, 220, 120))].command, 507);
    EXPECT_EQ(table[static_cast<std::size_t>(navi::HitTest(map, 8, 12))].command, navi::kShuttleCommand);
}

TEST(DeckTable, ShuttlePositionsAndCodes)
{
    // Offsets count from the middle and are held to positions 0 to 10. Position 5 is the middle:
    // -6 and 5 still belong to it, while 6 already gives 6. In the same way 53 gives 9 and 54
    // gives 10.
    const struct {
        int offset, position;
    } positions[] = {{-100, 0}, {-54, 1}, {-43, 1}, {-6, 5}, {5, 5}, {6, 6}, {53, 9}, {54, 10}, {300, 10}};
    for (const auto& c : positions)
        EXPECT_EQ(navi::ShuttlePosition(c.offset), c.position) << c.offset;
    // The code depends on the deck's mode as well as the position. At the middle, mode 7 gives
    // 0x7F8A, modes 9 and 21 give 0x7F8E, and modes 10 and 14 give 0, as there is nothing to send.
    const struct {
        int position, mode;
        DWORD code;
    } codes[] = {{0, 7, 0x7F97}, {4, 7, 0x7F93}, {5, 7, 0x7F8A}, {5, 9, 0x7F8E}, {5, 21, 0x7F8E},
                 {5, 10, 0},     {5, 14, 0},     {6, 2, 0x7F8F}, {8, 2, 0x7F87}, {10, 2, 0x7F91}};
    for (const auto& c : codes)
        EXPECT_EQ(navi::ShuttleCode(c.position, c.mode), c.code) << c.position << " " << c.mode;
}

TEST(DeckTable, TransportCommandsAndStatusTexts)
{
    // The codes do not follow the order of the commands, so each pair is spelled out. Commands
    // without a transport code, here 319 and 500, give 0.
    const struct {
        int command;
        DWORD code;
    } codes[] = {{310, 70}, {311, 66}, {312, 69}, {313, 71}, {314, 73}, {315, 72},
                 {316, 68}, {317, 67}, {320, 87}, {324, 91}, {319, 0},  {500, 0}};
    for (const auto& c : codes)
        EXPECT_EQ(navi::TransportDeckCode(c.command), c.code) << c.command;
    // Mode numbers without a name, such as 0 and 24, give an empty text. In the format and audio
    // texts below, the two leading blanks are part of the result.
    EXPECT_EQ(deck::DeckModeName(2), "STOP");
    EXPECT_EQ(deck::DeckModeName(14), "- PLAY BACK PAUSE");
    EXPECT_EQ(deck::DeckModeName(0), "");
    EXPECT_EQ(deck::DeckModeName(24), "");
    EXPECT_EQ(navi::DvFormatText(260), "  SP");
    EXPECT_EQ(navi::DvFormatText(261), "");
    EXPECT_EQ(navi::AudioModeText(0xF6), "  32 kHz  12 Bit");
    EXPECT_EQ(navi::AudioModeText(3), "  No Audio Track");
    EXPECT_FALSE(navi::SearchAllowedInMode(6));
    EXPECT_TRUE(navi::SearchAllowedInMode(7));
}

} // namespace

// The list's stepped scroll: an eighth (or sixteenth) of the distance left
// each step, at least a pixel, ending on the target either way.
TEST(IndexListScroll, StepsTowardTheTarget)
{
    // The start is not among the steps, but the target is the last one. From 0 to 64 by eighths:
    // 64 / 8 = 8, then 56 / 8 = 7 gives 15, then 49 / 8 = 6 gives 21. Once the quotient falls to
    // 0, the step is one pixel, as from 10 to 7. With no distance to go the list is empty.
    const struct {
        int from, to, divisor;
        std::vector<int> steps;
    } cases[] = {
        {0, 64, 8, {8, 15, 21, 26, 30, 34, 37, 40, 43, 45, 47, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61,
                    62, 63, 64}},
        {10, 7, 8, {9, 8, 7}},
        {100, 0, 16, {94, 89, 84, 79, 75, 71, 67, 63, 60, 57, 54, 51, 48, 45, 43, 41, 39, 37, 35, 33, 31, 30, 29,
                      28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                      3, 2, 1, 0}},
        {5, 5, 8, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(navi::ScrollSteps(c.from, c.to, c.divisor), c.steps) << c.from << " to " << c.to;
}
