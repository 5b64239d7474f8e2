// The tool bar's places for each docking, its size, and the prompts' halves.
#include "konavi/toolbarlayout.h"

#include <gtest/gtest.h>

using namespace navi;

TEST(ToolBarLayout, PlacesSizesAndPrompts)
{
    // Buttons are counted from 0, so the fourth is index 3 and the last index 9. The places are
    // not evenly spaced: three buttons of 23 make 69, yet the fourth starts at 77.
    const struct {
        int kind;
        ToolPoint fourth, last, extent;
    } cases[] = {
        {kToolBarHorizontal, {77, 2}, {231, 2}, {270, 32}},
        {kToolBarFloating, {77, 2}, {231, 2}, {270, 32}},
        {kToolBarVertical, {0, 77}, {0, 231}, {33, 270}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToolButtonPlace(3, c.kind), c.fourth) << c.kind;
        EXPECT_EQ(ToolButtonPlace(9, c.kind), c.last) << c.kind;
        EXPECT_EQ(ToolBarExtent(c.kind), c.extent) << c.kind;
    }
    // Each button ends before the next begins; the last inside the bar.
    for (int i = 0; i + 1 < kToolButtonCount; ++i)
        EXPECT_LE(ToolButtonPlace(i, kToolBarHorizontal).x + 23, ToolButtonPlace(i + 1, kToolBarHorizontal).x) << i;
    // Here 231 + 23 = 254, within the bar's 270.
    EXPECT_LE(ToolButtonPlace(9, kToolBarVertical).y + 23, ToolBarExtent(kToolBarVertical).y);

    EXPECT_EQ(NaviToolButtons()[7].command, 3050);
    // One prompt string holds both halves, the status text and the tip; a prompt without a tip
    // half gives an empty tip.
    EXPECT_EQ(PromptStatusText(NaviToolButtons()[0].prompt), "Create new file");
    EXPECT_EQ(PromptTipText(NaviToolButtons()[0].prompt), "New");
    EXPECT_EQ(PromptTipText("no tip"), "");
}

TEST(ToolBarLayout, TheSameLayoutTwiceMovesNothing)
{
    // A new layout has no kind yet, so even the first Place counts as a change and returns true.
    ToolBarLayout layout;
    EXPECT_EQ(layout.Kind(), kToolBarNoLayout);
    EXPECT_TRUE(layout.Place(kToolBarHorizontal));
    EXPECT_FALSE(layout.Place(kToolBarHorizontal));
    EXPECT_TRUE(layout.Place(kToolBarVertical));
    EXPECT_TRUE(layout.Place(kToolBarFloating));
    EXPECT_EQ(layout.Kind(), kToolBarFloating);
}
