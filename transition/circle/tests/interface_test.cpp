// The circle plug-in as a host sees it through FunctionControl.
#include "circle.h"
#include "transitiontest.h"

#include <gtest/gtest.h>

#include <cstring>

using kova::transition_test::Picture;
using kova::transition_test::Plugin;

namespace {

// Each test gets its own Plugin object and talks to it through variant numbers and function codes,
// with no dialog involved.
class CircleInterface : public ::testing::Test {
protected:
    Plugin plugin { "circle" };
};

} // namespace

TEST_F(CircleInterface, ListsItsVariantsByName)
{
    ASSERT_TRUE(plugin.Loaded());
    EXPECT_EQ(plugin.Names(), (std::vector<std::string> { "Circle", "Clock" }));

    char buffer[TRANSITION_NAME_SIZE];
    // The fill makes a stray write visible: variant 2 is one past the last, so the call must
    // answer 0 and leave the buffer alone.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(plugin.Call(2, FC_GET_NAME, buffer), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(plugin.Call(-1, FC_GET_NAME, buffer), 0);
}

TEST_F(CircleInterface, AnswersTheCodesOfEachVariant)
{
    // Sizes and constants are written as literals, so a change to a block's layout fails here even
    // if the structs change with it. The calls pass no data pointer, and FC_GET_PARAMS answers 0
    // without one.
    struct Case {
        int variant, code, result;
    } cases[] = {
        { 0, FC_GET_CONSTANT, 100 }, { 1, FC_GET_CONSTANT, 101 },
        { 0, FC_GET_PARAM_SIZE, 40 }, { 1, FC_GET_PARAM_SIZE, 32 },
        { 0, FC_HAS_SETUP, 1 }, { 1, FC_HAS_SETUP, 1 },
        { 0, 2, 0 }, { 1, 99, 0 }, { 2, FC_HAS_SETUP, 0 },
        // Rendering needs a run begun on an output picture.
        { 0, FC_RENDER_FRAME, 0 }, { 0, FC_GET_PARAMS, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(plugin.Call(c.variant, c.code), c.result) << c.variant << " " << c.code;

    char category[8] = {};
    EXPECT_EQ(plugin.Call(1, FC_GET_CATEGORY, category), 1);
    EXPECT_STREQ(category, "Wipe");
}

TEST_F(CircleInterface, DefaultsAndRoundTripOfTheBlocks)
{
    CircleParams circle;
    ClockParams clock;
    std::vector<BYTE> c = plugin.Block(0), k = plugin.Block(1);
    // The sizes must be checked first, since the copies below read a whole struct from each
    // vector.
    ASSERT_EQ(c.size(), sizeof circle);
    ASSERT_EQ(k.size(), sizeof clock);
    std::memcpy(&circle, c.data(), sizeof circle);
    std::memcpy(&clock, k.data(), sizeof clock);
    EXPECT_EQ(circle.tilesAcross, 1);
    EXPECT_EQ(circle.colour, 0x00FF00FFu);
    EXPECT_EQ(circle.width, 5);
    EXPECT_EQ(circle.solid, 1);
    EXPECT_EQ(circle.soft, 0);
    EXPECT_EQ(circle.centreX, 500);
    EXPECT_EQ(clock.style, CLOCK_SWEEP);
    EXPECT_EQ(clock.sectors, 1);

    // Blocks go in whole, without a version test, and come back as given.
    for (int variant : { 0, 1 }) {
        std::vector<BYTE> block = plugin.Block(variant);
        // Gives 1, 8, 15 and so on, wrapping past 255. No value repeats within 256 bytes, so a
        // swapped, shifted or dropped byte shows up in the comparison.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<BYTE>(i * 7 + 1);
        EXPECT_EQ(plugin.SetBlock(variant, block), 1);
        EXPECT_EQ(plugin.Block(variant), block);
    }
}

TEST_F(CircleInterface, RefusesPicturesThatDoNotMatchTheRun)
{
    Picture a(64, 48, FOURCC_YUY2), b(64, 48, FOURCC_YUY2), out(64, 48, FOURCC_YUY2), small(32, 48, FOURCC_YUY2);
    TransitionFrame frame;
    kova::transition_test::EditorFrame(frame, 480, 10, a.Bmp(), b.Bmp(), out.Bmp());
    EXPECT_EQ(plugin.Call(0, FC_BEGIN_RENDER, &frame), 1);
    // The refusal must not disturb the open run: Circle still renders right after it.
    EXPECT_EQ(plugin.Call(1, FC_RENDER_FRAME, &frame), 0); // the run is Circle's
    EXPECT_EQ(plugin.Call(0, FC_RENDER_FRAME, &frame), 1);
    frame.output = small.Bmp();
    EXPECT_EQ(plugin.Call(0, FC_RENDER_FRAME, &frame), 0);
    EXPECT_EQ(plugin.Call(0, FC_END_RENDER), 1);
    // With the matching output back in place, only the ended run can account for the refusal that
    // follows.
    frame.output = out.Bmp();
    EXPECT_EQ(plugin.Call(0, FC_RENDER_FRAME, &frame), 0);
}
