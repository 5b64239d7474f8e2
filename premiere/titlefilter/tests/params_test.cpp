// The stored parameter block: its layout, a byte-for-byte round trip, the
// pointers re-established when a block is taken up, and the ".ptl" colour.
#include "params.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::int32_t IntAt(const BYTE* block, std::size_t offset)
{
    // Copies the bytes instead of casting the pointer, so the offset need not be aligned for an
    // int.
    std::int32_t v;
    std::memcpy(&v, block + offset, 4);
    return v;
}

// Context at 1380: the name, parameter, frame and title pointers; the
// title image at 1488: its two planes.
constexpr std::size_t kPointerSlots[] = {1392, 1396, 1404, 1408, 1444, 1472, 1512, 1516};
// The last byte of the path and the two names, which a block always ends.
constexpr std::size_t kTerminators[] = {8 + 259, 292 + 511, 804 + 511};

} // namespace

TEST(TitleParams, DefaultsLieAtTheirOffsets)
{
    StoredTitleParams block;
    // A filler that isn't zero: a field the store skips would read as 0xEE bytes and fail the
    // checks for 0 below.
    block.fill(0xEE);
    StoreTitleParams(TitleMotionParams(), block.data());
    EXPECT_EQ(IntAt(block.data(), 0), 1000000);
    EXPECT_EQ(IntAt(block.data(), 4), 2);
    EXPECT_EQ(block[8], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&block[292]), "Dissolve");
    EXPECT_STREQ(reinterpret_cast<const char*>(&block[804]), "Dissolve");
    EXPECT_EQ(block[1316], 0);
    const struct {
        std::size_t offset;
        std::int32_t value;
    } context[] = {{0, 108},  {4, 30},   {8, 30},   {20, 30},         {32, 0},          {36, 1}, {40, 0},
                   {44, 0},   {48, 720}, {52, 480}, {56, 1440},       {60, 0x32595559}, {68, 0}, {72, 0},
                   {76, 720}, {80, 480}, {84, 0},   {88, 0x41565559}, {96, 0}};
    // The offsets in the table count from the context's start, so {8, 30} is read at byte 1388.
    for (const auto& field : context)
        EXPECT_EQ(IntAt(block.data(), 1380 + field.offset), field.value) << "context offset " << field.offset;
    for (std::size_t slot : kPointerSlots)
        EXPECT_EQ(IntAt(block.data(), slot), 0) << slot;
}

TEST(TitleParams, AStoredBlockRoundTripsByteForByte)
{
    StoredTitleParams stored;
    // Neighbouring bytes differ, so a field that is dropped, or written a few bytes off its place,
    // shows in the comparison.
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<BYTE>(i * 7 + 3);
    // Loading sets pointers in the record, but storing must write 0 in their slots. With the
    // pattern left in them the two blocks could not be equal.
    for (std::size_t slot : kPointerSlots)
        std::memset(&stored[slot], 0, 4);
    // The pattern gives these bytes other values; they must be 0 here because the names come back
    // with their last byte 0.
    for (std::size_t end : kTerminators)
        stored[end] = 0;

    TitleMotionParams params;
    LoadTitleParams(stored.data(), params);
    StoredTitleParams again;
    StoreTitleParams(params, again.data());
    EXPECT_EQ(again, stored);
}

TEST(TitleParams, TakingABlockUpPointsItsContextIntoTheRecord)
{
    TitleMotionParams first;
    std::strcpy(first.inEffectName, "Laser");
    first.inParams[0] = 5; // filled
    StoredTitleParams block;
    StoreTitleParams(first, block.data());

    // The host moved the block: a copy somewhere else.
    StoredTitleParams moved = block;
    TitleMotionParams params;
    LoadTitleParams(moved.data(), params);
    // EXPECT_EQ on two char pointers compares addresses, which is the point here: the context must
    // refer to this record's own buffer. EXPECT_STREQ then compares the text.
    EXPECT_EQ(params.context.inEffectName, params.inEffectName);
    EXPECT_STREQ(params.context.inEffectName, "Laser");
    EXPECT_EQ(params.context.outEffectName, params.outEffectName);
    EXPECT_EQ(params.context.inParams, params.inParams);
    EXPECT_EQ(params.context.outParams, nullptr); // never filled
    EXPECT_EQ(params.context.title, &params.title);

    // A plain memberwise copy would leave the copy's context pointing into params, and dangling
    // once params is gone.
    const TitleMotionParams copy = params;
    EXPECT_EQ(copy.context.inEffectName, copy.inEffectName);
    EXPECT_EQ(copy.context.title, &copy.title);
}

class PtlFile : public kova::test::KovaTest {};

TEST_F(PtlFile, TheBackgroundIsTheEighthLineAfterItsSection)
{
    // The colour is one decimal number with red in the low byte, then green, then blue: 65280 is
    // 0xFF00, so green 255, and 16711680 is 0xFF0000, so blue 255. Lines before the section and
    // after the eighth don't matter; a section that ends early gives no colour.
    const struct {
        const char* text;
        bool found;
        PtlColour colour;
    } cases[] = {
        {"head\n[TL_L]\n1\n2\n3\n4\n5\n6\n7\n65280\nrest\n", true, {0, 255, 0}},
        {"[TL_L]\n1\n2\n3\n4\n5\n6\n7\n255\n", true, {255, 0, 0}},
        {"[TL_L]\n1\n2\n3\n4\n5\n6\n7\n16711680\n", true, {0, 0, 255}},
        {"[TL_L]\n1\n2\n3\n", false, {}},
        {"no section\n1\n2\n3\n4\n5\n6\n7\n8\n9\n", false, {}},
    };
    for (const auto& c : cases) {
        const std::string path = Folders().Path("title.ptl");
        kova::test::WriteFileBytes(path, c.text);
        const auto colour = ReadPtlBackground(path);
        ASSERT_EQ(colour.has_value(), c.found) << c.text;
        // Reading an empty result would be undefined, so the parts are compared only when a colour
        // came back.
        if (colour) {
            EXPECT_EQ(colour->red, c.colour.red);
            EXPECT_EQ(colour->green, c.colour.green);
            EXPECT_EQ(colour->blue, c.colour.blue);
        }
    }
    // A file that can't be opened gives the same empty result as one without the section.
    EXPECT_FALSE(ReadPtlBackground(Folders().Path("missing.ptl")));
}
