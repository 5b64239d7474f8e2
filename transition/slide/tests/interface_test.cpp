// The slide plug-in as a host sees it through FunctionControl: variants,
// codes, parameter blocks and the older layouts they convert from.
#include "lpxgui.h"
#include "slideparams.h"
#include "interfacetest.h"

#include <gtest/gtest.h>

#include <cstring>

using kova::transition_test::IsDefaultCurve;

namespace {

// Asks the plug-in for its names, codes and default blocks, then writes blocks and reads back what
// it kept, with the variants numbered 0 to 6. A block is eight header bytes, the variant's own
// fields and the key-frame curve at the very end. It goes in through SetBlock and comes out as
// bytes through Block or as a struct through Current. A block written stays current until the next
// write.
class SlideInterface : public kova::transition_test::PluginInterfaceTest {
protected:
    SlideInterface() : PluginInterfaceTest("slide") {}
};

} // namespace

TEST_F(SlideInterface, ListsSevenVariants)
{
    EXPECT_EQ(plugin.Names(), (std::vector<std::string> {
                                  "Basic - Slide", "Basic - Blind Slide", "Basic - Blind Push", "Basic - Stretch",
                                  "Basic - Slide (Under Scan)", "Basic - Stretch (Under Scan)",
                                  "Basic - Push Stretch (Under Scan)" }));
    char buffer[TRANSITION_NAME_SIZE];
    // The fill makes a stray write visible: 7 is one past the last variant, so the call must
    // return 0 and leave the first 'x' standing.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(plugin.Call(7, FC_GET_NAME, buffer), 0);
    EXPECT_EQ(buffer[0], 'x');
}

TEST_F(SlideInterface, AnswersTheCodesOfEachVariant)
{
    const char* categories[] = { "Slide", "Slide", "Push", "Stretch", "Slide", "Stretch", "Stretch" };
    int sizes[] = { 84, 84, 84, 84, 84, 84, 88 };
    for (int v = 0; v < 7; ++v) {
        EXPECT_EQ(plugin.Call(v, FC_GET_CONSTANT), 100) << v;
        EXPECT_EQ(plugin.Call(v, FC_GET_PARAM_SIZE), sizes[v]) << v;
        EXPECT_EQ(plugin.Call(v, FC_HAS_SETUP), 1) << v;
        EXPECT_EQ(plugin.Call(v, 2), 0) << v;
        char category[8] = {};
        EXPECT_EQ(plugin.Call(v, FC_GET_CATEGORY, category), 1);
        EXPECT_STREQ(category, categories[v]);

        std::vector<BYTE> block = plugin.Block(v);
        EXPECT_EQ(block[0], 2);
        // The size is a little-endian word: 88 is stored as 88 and 0, and 88 | 0 << 8 gives 88
        // again.
        EXPECT_EQ(block[2] | block[3] << 8, sizes[v]);
        EXPECT_EQ(block[4], 2) << "preview flags";
        KeyFrameCurve curve;
        // Counting back from the end finds the curve in blocks of 84 and of 88 bytes alike.
        std::memcpy(&curve, block.data() + block.size() - sizeof curve, sizeof curve);
        EXPECT_TRUE(IsDefaultCurve(curve, false)) << v;
    }
    EXPECT_EQ(plugin.Call(7, FC_GET_PARAM_SIZE), 0);
    EXPECT_EQ(plugin.Call(0, FC_GET_PARAMS), 0); // no buffer
    EXPECT_EQ(plugin.Call(0, FC_RENDER_FRAME), 0);
}

TEST_F(SlideInterface, DefaultFieldsOfTheVariants)
{
    auto slide = Current<SlideParams>(0);
    EXPECT_EQ(slide.tiles[0], 1);
    EXPECT_EQ(slide.tiles[1], 1);
    EXPECT_EQ(slide.arrangement, 0);
    EXPECT_EQ(slide.direction, 0);
    EXPECT_EQ(Current<BlindSlideParams>(1).stripes, 10);
    EXPECT_EQ(Current<BlindPushParams>(2).stripes, 10);
    auto us = Current<UnderScanParams>(4);
    EXPECT_EQ(us.colour, 0x00FF00FFu);
    EXPECT_EQ(us.width, 5);
    EXPECT_EQ(us.direction, 4);
    EXPECT_EQ(us.flags, 0);
    // Variants 4 and 5 share a struct but not their defaults, so the flags are checked for both.
    EXPECT_EQ(Current<UnderScanParams>(5).flags, 1);
    auto push = Current<PushStretchParams>(6);
    EXPECT_EQ(push.width, 5);
    EXPECT_EQ(push.opening, 0);
}

TEST_F(SlideInterface, CurrentBlocksRoundTripByteForByte)
{
    for (int v = 0; v < 7; ++v) {
        std::vector<BYTE> block = plugin.Block(v);
        std::vector<BYTE> kept = block;
        // The pattern differs between variants and wraps at 256: for v = 0, byte 20 gets 260 - 256
        // = 4. Starting at 8 leaves version 2 in byte 0, so the block still counts as a current
        // one.
        for (std::size_t i = 8; i < block.size(); ++i)
            block[i] = static_cast<BYTE>(i * 13 + v);
        block[2] = 0xEE; // the size word too is kept as given
        ASSERT_EQ(plugin.SetBlock(v, block), 1);
        EXPECT_EQ(plugin.Block(v), block) << v;
        plugin.SetBlock(v, kept);
    }
}

TEST_F(SlideInterface, OlderBlocksAreConverted)
{
    // Old blocks stored the page's button ids.
    ASSERT_EQ(plugin.SetBlock(0, OldBlock(0, 1, { 5, 4, 1019, 1027 })), 1);
    auto slide = Current<SlideParams>(0);
    EXPECT_EQ(slide.header.version, 2);
    EXPECT_EQ(slide.header.size, 84);
    EXPECT_EQ(slide.header.previewFlags, 3);
    EXPECT_TRUE(IsDefaultCurve(slide.curve, true));
    EXPECT_EQ(slide.tiles[0], 5);
    EXPECT_EQ(slide.tiles[1], 4);
    // Ids count from the group's first button, 1017: 1019 - 1017 = 2.
    EXPECT_EQ(slide.arrangement, 2);
    EXPECT_EQ(slide.direction, 1); // the fifth button: top-left

    ASSERT_EQ(plugin.SetBlock(1, OldBlock(1, 1, { 2, 3, 20, 1025 })), 1);
    auto blind = Current<BlindSlideParams>(1);
    EXPECT_EQ(blind.tiles[1], 3);
    EXPECT_EQ(blind.stripes, 20);
    EXPECT_EQ(blind.style, 2);

    ASSERT_EQ(plugin.SetBlock(2, OldBlock(2, 1, { 2, 3, 30, 1026 })), 1);
    auto push = Current<BlindPushParams>(2);
    EXPECT_EQ(push.stripes, 30);
    EXPECT_EQ(push.style, 3);

    ASSERT_EQ(plugin.SetBlock(3, OldBlock(3, 1, { 6, 5, 1031 })), 1);
    auto stretch = Current<StretchParams>(3);
    EXPECT_EQ(stretch.tiles[0], 6);
    EXPECT_EQ(stretch.direction, 8);

    for (int v : { 4, 5 }) {
        ASSERT_EQ(plugin.SetBlock(v, OldBlock(v, 1, { 1025, 0x123456, 7, 0, 1, 4 | 8 })), 1);
        auto us = Current<UnderScanParams>(v);
        // Here the direction is the plain offset, 1025 - 1023 = 2, unlike Slide, where 1027 gives
        // 1 and not 4.
        EXPECT_EQ(us.direction, 2);
        EXPECT_EQ(us.colour, 0x123456u);
        EXPECT_EQ(us.width, 7);
        // The last three old values, 0, 1 and 4 | 8, are folded into one flags field.
        EXPECT_EQ(us.flags, UNDERSCAN_COLOUR | UNDERSCAN_ROUND);
        EXPECT_TRUE(IsDefaultCurve(us.curve, true));
    }

    ASSERT_EQ(plugin.SetBlock(6, OldBlock(6, 1, { 1016, 1024, 0x654321, 9, 1 })), 1);
    auto ps = Current<PushStretchParams>(6);
    EXPECT_EQ(ps.opening, 1);
    EXPECT_EQ(ps.orientation, 1);
    EXPECT_EQ(ps.colour, 0x654321u);
    EXPECT_EQ(ps.width, 9);
    EXPECT_EQ(ps.flags, UNDERSCAN_COLOUR);
    EXPECT_EQ(ps.header.size, 88);
    EXPECT_TRUE(IsDefaultCurve(ps.curve, true));

    // Word 0 and 1 of zero: preview flags 2 and the curve's reverse off.
    std::vector<BYTE> old = OldBlock(0, 1, { 1, 1, 1017, 1023 });
    // Bytes 0 and 4 are the low bytes of the first two 32-bit words. The cases above leave both
    // words as OldBlock fills them and get preview flags 3 and a reversed curve.
    old[0] = 0;
    old[4] = 0;
    ASSERT_EQ(plugin.SetBlock(0, old), 1);
    slide = Current<SlideParams>(0);
    EXPECT_EQ(slide.header.previewFlags, 2);
    EXPECT_TRUE(IsDefaultCurve(slide.curve, false));
    EXPECT_EQ(slide.arrangement, 0);
    EXPECT_EQ(slide.direction, 0);
}
