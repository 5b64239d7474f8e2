// The wipe plug-in as a host sees it through FunctionControl: variants,
// codes, parameter blocks and the older layouts they convert from.
#include "lpxgui.h"
#include "interfacetest.h"
#include "wipeparams.h"

#include <gtest/gtest.h>

using kova::transition_test::IsDefaultCurve;

namespace {

// Drives the plug-in through its host interface and checks what comes back. The tests cover the
// variant names, the answers to each code, the default blocks, an exact round trip of current
// blocks, and the conversion of older blocks field by field. They set and read the plug-in's
// global blocks, so the round trip puts back what it found.
class WipeInterface : public kova::transition_test::PluginInterfaceTest {
protected:
    WipeInterface() : PluginInterfaceTest("wipe") {}
};

} // namespace

TEST_F(WipeInterface, ListsFourVariants)
{
    EXPECT_EQ(plugin.Names(),
              (std::vector<std::string> { "Basic - Box", "Basic - Stripe", "Basic - Blind Wipe", "Basic - Block" }));
    // Variant 4 is one past the last, so the call has to return 0 and leave the buffer as it was.
    char buffer[TRANSITION_NAME_SIZE] = "untouched";
    EXPECT_EQ(plugin.Call(4, FC_GET_NAME, buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(WipeInterface, AnswersTheCodesOfEachVariant)
{
    int constants[] = { 101, 100, 100, 105 };
    int sizes[] = { 88, 92, 84, 88 };
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(plugin.Call(v, FC_GET_CONSTANT), constants[v]) << v;
        EXPECT_EQ(plugin.Call(v, FC_GET_PARAM_SIZE), sizes[v]) << v;
        EXPECT_EQ(plugin.Call(v, FC_HAS_SETUP), 1) << v;
        // A code the plug-in does not know is answered with 0.
        EXPECT_EQ(plugin.Call(v, 33), 0) << v;
        char category[8] = {};
        EXPECT_EQ(plugin.Call(v, FC_GET_CATEGORY, category), 1);
        EXPECT_STREQ(category, "Wipe");
        std::vector<BYTE> block = plugin.Block(v);
        EXPECT_EQ(block[0], 2);
        // The size is stored low byte first in bytes 2 and 3: 88 is 0x58 followed by 0.
        EXPECT_EQ(block[2] | block[3] << 8, sizes[v]);
        EXPECT_EQ(block[4], 2);
    }
    auto box = Current<BoxParams>(0);
    EXPECT_EQ(box.colour, 0x00FF00FFu);
    EXPECT_EQ(box.width, 5);
    auto stripe = Current<StripeParams>(1);
    EXPECT_EQ(stripe.colour, 0x0000FF00u);
    EXPECT_EQ(stripe.stripes, 2);
    EXPECT_EQ(stripe.style, 1);
    EXPECT_EQ(stripe.flags, WIPE_BOTH_SIDES);
    EXPECT_TRUE(IsDefaultCurve(stripe.curve, false));
    EXPECT_EQ(Current<BlindWipeParams>(2).stripes, 16);
    auto block = Current<BlockParams>(3);
    EXPECT_EQ(block.blocks[0], 8);
    EXPECT_EQ(block.blocks[1], 6);
}

TEST_F(WipeInterface, CurrentBlocksRoundTripByteForByte)
{
    for (int v = 0; v < 4; ++v) {
        std::vector<BYTE> kept = plugin.Block(v);
        std::vector<BYTE> block = kept;
        // Starts at 4 to keep the version and size, so the block still passes for a current one.
        // The pattern gives every byte a different value, many out of range: Box's style, byte 18,
        // becomes 522 modulo 256 = 10 though styles end at 5. The block must come back unbounded
        // all the same.
        for (std::size_t i = 4; i < block.size(); ++i)
            block[i] = static_cast<BYTE>(i * 29 + v);
        ASSERT_EQ(plugin.SetBlock(v, block), 1);
        EXPECT_EQ(plugin.Block(v), block) << v;
        plugin.SetBlock(v, kept);
    }
}

TEST_F(WipeInterface, OlderBlocksAreConverted)
{
    // The list starts at word 2 of the old block, so 1036 is the style button. The 1 before it is
    // the reverse setting, which for Box ends up in the curve.
    ASSERT_EQ(plugin.SetBlock(0, OldBlock(0, 1, { 1036, 4, 3, 0x102030, 9, 1, 0, 1 })), 1);
    auto box = Current<BoxParams>(0);
    EXPECT_EQ(box.header.version, 2);
    EXPECT_EQ(box.header.size, 88);
    EXPECT_EQ(box.header.previewFlags, 3);
    EXPECT_TRUE(IsDefaultCurve(box.curve, true));
    EXPECT_EQ(box.style, 2);
    EXPECT_EQ(box.tiles[0], 4);
    EXPECT_EQ(box.tiles[1], 3);
    EXPECT_EQ(box.colour, 0x102030u);
    EXPECT_EQ(box.width, 9);
    // From the last three words, 1, 0, 1: soft, no colour, round.
    EXPECT_EQ(box.flags, WIPE_SOFT | WIPE_ROUND);

    // Stripe takes the reverse word into its own flag; the curve's stays off.
    ASSERT_EQ(plugin.SetBlock(1, OldBlock(1, 1, { 1014, 12, 1011, 2, 3, 0x405060, 7, 0, 1, 1 })), 1);
    auto stripe = Current<StripeParams>(1);
    EXPECT_TRUE(IsDefaultCurve(stripe.curve, false));
    EXPECT_EQ(stripe.style, 1);
    EXPECT_EQ(stripe.stripes, 12);
    // Button 1011 has the low byte 243, and 243 + 15 = 258 wraps to 2.
    EXPECT_EQ(stripe.direction, 2);
    EXPECT_EQ(stripe.tiles[0], 2);
    EXPECT_EQ(stripe.tiles[1], 3);
    EXPECT_EQ(stripe.colour, 0x405060u);
    EXPECT_EQ(stripe.width, 7);
    EXPECT_EQ(stripe.flags, WIPE_REVERSE | WIPE_COLOUR | WIPE_BOTH_SIDES);

    // Reverse is 0 this time, so the curve must come out unreversed.
    ASSERT_EQ(plugin.SetBlock(2, OldBlock(2, 0, { 1010, 5, 6, 7 })), 1);
    auto blind = Current<BlindWipeParams>(2);
    EXPECT_TRUE(IsDefaultCurve(blind.curve, false));
    EXPECT_EQ(blind.direction, 1);
    EXPECT_EQ(blind.stripes, 5);
    EXPECT_EQ(blind.tiles[0], 6);
    EXPECT_EQ(blind.tiles[1], 7);

    // The three ids check three different offsets: 1021 is pattern 4, 1027 start 4 and 1033 mode
    // 2.
    ASSERT_EQ(plugin.SetBlock(3, OldBlock(3, 1, { 1021, 1027, 1033, 2, 3, 10, 12 })), 1);
    auto block = Current<BlockParams>(3);
    EXPECT_EQ(block.pattern, 4);
    EXPECT_EQ(block.start, 4);
    EXPECT_EQ(block.mode, 2);
    EXPECT_EQ(block.tiles[0], 2);
    EXPECT_EQ(block.blocks[0], 10);
    EXPECT_EQ(block.blocks[1], 12);
    EXPECT_TRUE(IsDefaultCurve(block.curve, true));
}
