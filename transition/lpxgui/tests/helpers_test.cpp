// Helpers beside the dialog controls: numeric edit texts, registry value
// paths, colour conversion for option colours and block tiling.
#include <gtest/gtest.h>

#include "kova/testsupport.h"
#include "numedit.h"
#include "regvalues.h"
#include "testutil.h"

using namespace lpxtest;
using namespace lpxgui;

namespace {

// The number shown is value * 10^decimals, and a negative exponent also fixes how many places are
// printed: 1000 at -1 gives "100.0", and 42 at 1 gives "420".
struct FormatCase {
    std::int64_t value;
    int decimals;
    std::string text;
};

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, ShowsTheValue)
{
    EXPECT_EQ(FormatNumber(GetParam().value, GetParam().decimals), GetParam().text);
}

// Values below one need a zero before the point and padding after it, so 7 at -2 becomes "0.07".
// INT64_MIN has no positive counterpart in 64 bits, so its digits cannot come from simply negating
// it.
INSTANTIATE_TEST_SUITE_P(Numbers, FormatTest,
                         testing::Values(FormatCase{1000, -1, "100.0"}, FormatCase{5, -1, "0.5"},
                                         FormatCase{-5, -1, "-0.5"}, FormatCase{1234, -3, "1.234"},
                                         FormatCase{7, -2, "0.07"}, FormatCase{42, 0, "42"}, FormatCase{42, 1, "420"},
                                         // Past what a 64-bit power of ten or a short text holds.
                                         FormatCase{5, -20, "0.00000000000000000005"},
                                         FormatCase{1, -70, "0." + std::string(69, '0') + "1"},
                                         FormatCase{-3, 20, "-300000000000000000000"},
                                         FormatCase{INT64_MIN, -1, "-922337203685477580.8"}));

// The expected count is the typed number divided by step * 10^decimals, rounded to a whole step:
// "12.35" at -1 is 123.5 steps and gives 124, while "100" with step 10 gives 10.
struct ParseCase {
    const char *text;
    int step, decimals;
    std::int64_t steps;
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsWhatWasTyped)
{
    EXPECT_EQ(ParseSteps(GetParam().text, GetParam().step, GetParam().decimals), GetParam().steps) << GetParam().text;
}

// Reading skips leading blanks and stops at the first character that cannot continue the number,
// so "1.5.5" counts as 1.5 and gives 15, and text without a leading number gives 0.
INSTANTIATE_TEST_SUITE_P(Texts, ParseTest,
                         testing::Values(ParseCase{"12.34", 1, -1, 123}, ParseCase{"12.35", 1, -1, 124},
                                         ParseCase{"12", 1, -1, 120}, ParseCase{" \t-0.5", 1, -1, -5},
                                         ParseCase{"abc", 1, -1, 0}, ParseCase{"7x9", 1, 0, 7},
                                         ParseCase{"1.5.5", 1, -1, 15}, ParseCase{"50", 1, 1, 5},
                                         ParseCase{"100", 10, 0, 10}, ParseCase{"99999999999999999999999", 1, 0,
                                                                                 999999999999999LL},
                                         // Long numbers at many places or a large scale stop at the
                                         // largest count instead of overflowing.
                                         ParseCase{"99999999999999999999999", 1, -8, INT64_MAX},
                                         ParseCase{"0.99999999999999999999", 7, 12, 0}));

struct SplitCase {
    const char *path, *name, *key, *value;
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, NamesMayCarryKeyParts)
{
    const ValuePath v = SplitValuePath(GetParam().path, GetParam().name);
    EXPECT_EQ(v.key, GetParam().key);
    EXPECT_EQ(v.value, GetParam().value);
}

// Everything before the last backslash of the name moves to the key. A trailing backslash on the
// path is dropped, except after a drive such as "C:\", and an empty path stays empty.
INSTANTIATE_TEST_SUITE_P(Paths, SplitTest,
                         testing::Values(SplitCase{"K", "a\\b", "K\\a", "b"}, SplitCase{"K\\", "v", "K", "v"},
                                         SplitCase{"C:", "v", "C:", "v"}, SplitCase{"C:\\", "v", "C:\\", "v"},
                                         SplitCase{"Software\\T", "名前\\値", "Software\\T\\名前", "値"},
                                         SplitCase{"", "v", "", "v"}));

TEST(Registry, ValuesWithKeyPartsRoundTrip)
{
    kova::test::PrivateFolders folders;
    const std::uint8_t data[3] = {1, 2, 3};
    // The write passes the subkey inside the value name and the reads below pass it inside the
    // key, so both spellings must reach the same value.
    ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, "Software\\Tirvane\\Tessaly", "Sub\\Value", data, 3));
    std::uint8_t back[8] = {};
    // The result is the number of bytes stored, 3, not the 8 bytes of room in the buffer.
    EXPECT_EQ(RegReadValue(HKEY_LOCAL_MACHINE, "Software\\Tirvane\\Tessaly\\Sub", "Value", back, sizeof back), 3u);
    EXPECT_EQ(back[2], 3);
    std::string name;
    EXPECT_TRUE(RegEnumValueName(HKEY_LOCAL_MACHINE, "Software\\Tirvane\\Tessaly\\Sub", 0, name));
    EXPECT_EQ(name, "Value");
    // The key holds a single value, so index 1 is past the end, and false is what ends an
    // enumeration.
    EXPECT_FALSE(RegEnumValueName(HKEY_LOCAL_MACHINE, "Software\\Tirvane\\Tessaly\\Sub", 1, name));
    EXPECT_TRUE(RegDeleteValueAt(HKEY_LOCAL_MACHINE, "Software\\Tirvane\\Tessaly", "Sub\\Value"));
    EXPECT_EQ(RegReadValue(HKEY_LOCAL_MACHINE, "Software\\Tirvane\\Tessaly\\Sub", "Value", back, sizeof back), 0u);
    // A missing key reads as 0 bytes, the same as a missing value in an existing key.
    EXPECT_EQ(RegReadValue(HKEY_LOCAL_MACHINE, "Software\\Missing", "x", back, sizeof back), 0u);
}

TEST(Colour, ConvertsForTheBitmapsFormat)
{
    ZrPtr yuy2 = Make(2, 1, FOURCC_YUY2), rgb = Make(1, 1, FOURCC_RGBQ);
    // Luma sits in bits 16 to 23 above two chroma bytes, which are 0x80 for colours without a hue.
    // White gives 0xEB, or 235, and black 0x10, or 16.
    EXPECT_EQ(LpxConvertColor(yuy2.get(), RGB(255, 255, 255)), 0x00EB8080u);
    EXPECT_EQ(LpxConvertColor(yuy2.get(), RGB(0, 0, 0)), 0x00108080u);
    EXPECT_EQ(LpxConvertColor(yuy2.get(), RGB(128, 128, 128)) & 0xFFFF, 0x8080u);
    // 0.299 * 255 is 76.2, whereas a scale squeezed into 16 to 235 would give about 81. The shift
    // also shows that the top byte is zero.
    EXPECT_EQ(LpxConvertColor(yuy2.get(), RGB(255, 0, 0)) >> 16, 76u);
    // RGB() keeps red in the lowest byte, so red and blue have to change places to give
    // 0x00123456.
    EXPECT_EQ(LpxConvertColor(rgb.get(), RGB(0x12, 0x34, 0x56)), 0x00123456u);
}

TEST(BlockDuplicate, RepeatsTheTopLeftBlock)
{
    // Neither 7 nor 5 is a multiple of 2, so the blocks at the right and bottom edges are cut off.
    // Pixel (6, 3) still repeats (0, 1) and expects 1 + 0 + 2 = 3.
    ZrPtr map = Make(7, 5, FOURCC_PWRW);
    Pw(map.get(), 0, 0) = 1;
    Pw(map.get(), 1, 0) = 2;
    Pw(map.get(), 0, 1) = 3;
    Pw(map.get(), 1, 1) = 4;
    LpxBlockDuplicate(map.get(), 2, 2, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(Pw(map.get(), x, y), 1 + x % 2 + 2 * (y % 2)) << x << "," << y;
}

TEST(BlockDuplicate, ABlockAsWideAsTheBitmapOnlyCopiesDownward)
{
    ZrPtr map = Make(3, 4, FOURCC_PWRW);
    ZrBmpRect(map.get(), 0, 0, 3, 1, 9, ZRBMP_SET);
    // Row 0 is the source although it lies outside the odd field. Rows 1 and 3 receive the 9s and
    // row 2 keeps its 0.
    LpxBlockDuplicate(map.get(), 3, 1, ZRBMP_FIELD | ZRBMP_ODD);
    for (int y = 1; y < 4; ++y)
        EXPECT_EQ(Pw(map.get(), 1, y), y % 2 ? 9 : 0) << "only the field's lines";
}

} // namespace
