// The preferences block: its stored form word by word, the defaults, the
// blocks that are refused, and adoption of a project's block.
#include "module.h"
#include "prefs.h"
#include "moduleinstance.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

DWORD Word(const RtPrefsBytes& b, std::size_t at)
{
    // Lowest byte first: 00 01 00 00 gives 256. Each byte is widened before the shift, as a byte
    // promoted to int could run into the sign bit when shifted by 24.
    return DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 | DWORD(b[at + 3]) << 24;
}

TEST(PrefsBlock, DefaultsAreStoredAtTheirOffsets)
{
    RtPrefs prefs;
    prefs.tagged = TRUE;
    const RtPrefsBytes b = EncodePrefs(prefs);
    EXPECT_EQ(std::memcmp(b.data(), "TSLx", 4), 0);
    // The whole block is compared, so every byte not set below has to be stored as zero.
    RtPrefsBytes expected{};
    std::memcpy(expected.data(), "TSLx", 4);
    expected[8] = 0x00;
    expected[9] = 0x01; // 256
    expected[28] = 1;   // stop at frame drop
    expected[56] = 1;
    EXPECT_EQ(b, expected);
    // An untagged block has zeros where the tag would be, which is what makes IsValidPrefs refuse
    // it further down.
    prefs.tagged = FALSE;
    EXPECT_EQ(Word(EncodePrefs(prefs), 0), 0u);
}

TEST(PrefsBlock, EveryOptionRoundTripsByteForByte)
{
    RtPrefs prefs;
    prefs.tagged = TRUE;
    prefs.monitorOut = 1;
    prefs.bufferStatus = 1;
    prefs.stopAtFrameDrop = 0;
    prefs.paintStill = 1;
    prefs.quickTransparency = 1;
    prefs.colourSpace = kRtRgbEmulation;
    prefs.performance = kRtQuickResponse;
    prefs.decision = kRtDecideAllRealtime;
    const RtPrefsBytes b = EncodePrefs(prefs);
    const struct {
        std::size_t at;
        // Each option has a 32-bit word of its own. The word at 56 is 1 here as it is with the
        // defaults, whatever the options are.
        DWORD value;
    } words[] = {{20, 1}, {24, 1}, {28, 0}, {32, 1}, {36, 1}, {40, 1}, {44, 1}, {48, 1}, {56, 1}};
    for (const auto& w : words)
        EXPECT_EQ(Word(b, w.at), w.value) << "offset " << w.at;
    RtPrefs back;
    ASSERT_TRUE(DecodePrefs(b.data(), back));
    EXPECT_EQ(back, prefs);
    EXPECT_EQ(EncodePrefs(back), b);
}

TEST(PrefsBlock, BlocksWithAnotherTagVersionOrSizeAreRefused)
{
    RtPrefs prefs;
    prefs.tagged = TRUE;
    // One byte is changed at a time: the tag is case-sensitive, the word at 4 must be zero up to
    // its top byte, and the word at 8 must be exactly 256, so 0x1FF, 0 and 0x10100 are all
    // refused.
    const struct {
        std::size_t at;
        BYTE value;
    } faults[] = {{0, 't'}, {3, 'X'}, {4, 1}, {7, 1}, {8, 0xFF}, {9, 0}, {10, 1}};
    for (const auto& f : faults) {
        RtPrefsBytes b = EncodePrefs(prefs);
        b[f.at] = f.value;
        RtPrefs out;
        // A mark that no default has: a refused block must leave the caller's options untouched.
        out.decision = 7;
        EXPECT_FALSE(DecodePrefs(b.data(), out)) << "byte " << f.at;
        EXPECT_EQ(out.decision, 7u);
    }
    EXPECT_FALSE(IsValidPrefs(nullptr));
    RtPrefs untagged;
    EXPECT_FALSE(IsValidPrefs(EncodePrefs(untagged).data()));
}

// The module's copy lives with the loaded module.
class ModuleCopy : public ::testing::Test {
protected:
    void SetUp() override { RtModuleLoad(""); }
    void TearDown() override { RtModuleUnload(); }
};

TEST_F(ModuleCopy, AValidProjectBlockBecomesTheModulesCopy)
{
    RtPrefs project;
    project.tagged = TRUE;
    project.performance = kRtQuickResponse;
    project.stopAtFrameDrop = 0;
    const RtPrefsBytes b = EncodePrefs(project);
    ASSERT_TRUE(RtInstance().AdoptPrefs(b.data()));
    EXPECT_EQ(RtInstance().Prefs().performance, kRtQuickResponse);
    EXPECT_EQ(RtInstance().Prefs().stopAtFrameDrop, 0u);
    RtPrefsBytes bad = b;
    // The rest of the block is still good, so the refusal rests on this byte, and the options
    // adopted before must stay in force.
    bad[4] = 1;
    EXPECT_FALSE(RtInstance().AdoptPrefs(bad.data()));
    EXPECT_EQ(RtInstance().Prefs().performance, kRtQuickResponse);
    EXPECT_FALSE(RtInstance().AdoptPrefs(nullptr));
}

} // namespace
