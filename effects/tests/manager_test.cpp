// The manager's list and the services of the title filter and the editor:
// names in list order, descriptions, block sizes, settings dialogs, the
// selectors every effect answers alike, parameter blocks that round-trip
// byte for byte, and damaged blocks that stay bounded.
#include "fxtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Block = std::vector<std::uint32_t>;

TEST(Manager, ListsTheBasicEffectsThenTheSfxOnes)
{
    // Names are matched exactly, including the trailing blank of index 10.
    const struct {
        int index;
        const char* name;
    } cases[] = {{0, "Cut"}, {10, "Dissolve Slide Left A "}, {21, "Wipe Vertical to Outside"},
                 {22, "Laser Left"}, {26, "SoftWipe Left"}, {34, "Blur Dissolve"}};
    for (const auto& c : cases)
        EXPECT_STREQ(EffGetTitle(c.index), c.name) << c.index;
    // The list holds indexes 0 to 34. The null after the last one is what ends the loops that
    // count up until EffGetTitle fails.
    EXPECT_EQ(EffGetTitle(35), nullptr);
    EXPECT_EQ(EffGetTitle(-1), nullptr);
    EXPECT_STREQ(EffGetDescription("Blur Dissolve"), "にじみエフェクト");
    EXPECT_STREQ(EffGetDescription("Wipe Right"), "左から右にワイプします");
    EXPECT_EQ(EffGetDescription("Spiral"), nullptr);
}

TEST(Manager, AnswersSizesAndSettingsPerEffect)
{
    // Sizes are in bytes and include the leading size word, so 12 means three words. A block does
    // not imply a dialog: Blur Dissolve has 16 bytes and no set-up. Unknown and null names answer
    // like an effect without parameters.
    const struct {
        const char* name;
        DWORD size;
        BOOL setup;
    } cases[] = {{"Cut", 0, FALSE},         {"Slide Up B", 0, FALSE},         {"Laser Down", 0, FALSE},
                 {"SoftWipe Up", 12, TRUE}, {"SoftSlide Right", 16, TRUE},    {"Blur Dissolve", 16, FALSE},
                 {"Spiral", 0, FALSE},      {nullptr, 0, FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(EffGetParamSize(c.name), c.size);
        EXPECT_EQ(EffSetupQuery(c.name), c.setup);
    }
}

TEST(Manager, EveryEffectAnswersTheCommonSelectors)
{
    for (const char* plugin : {"effect.dll", "glimfx.dll"}) {
        const EffectsEntry entry = fxtest::PluginEntry(plugin);
        ASSERT_NE(entry, nullptr) << plugin;
        // The 22 effects of the first library and the 13 of the second make up the manager's 35,
        // with the second starting at index 22.
        const unsigned count = std::string(plugin) == "effect.dll" ? 22 : 13;
        EXPECT_EQ(entry(count), nullptr);
        // The largest unsigned value is what an index of -1 turns into, so the upper bound has to
        // catch it.
        EXPECT_EQ(entry(0xFFFFFFFFu), nullptr);
        for (unsigned i = 0; i < count; ++i) {
            const EffectCallback callback = entry(i);
            ASSERT_NE(callback, nullptr);
            // The query is answered without a context, and so are the unknown selectors below, so
            // a callback must not read the context before it knows the selector.
            EXPECT_EQ(callback(kEffQuery, nullptr), 100);
            for (unsigned unknown : {4u, 13u, 22u, 46u, 1000u})
                EXPECT_EQ(callback(unknown, nullptr), 0) << i << " selector " << unknown;
            EffectContext c;
            c.setupPhase = 2;
            EXPECT_EQ(callback(kEffSetup, &c), 0) << "phase 2 has no dialog";
        }
    }
}

TEST(Manager, ParameterBlocksRoundTripByteForByte)
{
    // The first word of each block is its size in bytes, 12 for wipes and 16 for the others.
    const struct {
        const char* name;
        Block stored;
    } cases[] = {{"SoftWipe Left", {12, 77, 0}},
                 {"SoftSlide Down", {16, 200, 1, 0}},
                 {"SoftSlide Up", {16, 3, 2, 0}},
                 {"Blur Dissolve", {16, 33, 0, 0}},
                 {"SoftWipe Down", {12, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EffSetParam changes settings that outlast the call, so the current ones are kept here
        // and put back at the end of each round. The default checks after the loop and later tests
        // depend on that.
        Block defaults(c.stored.size());
        ASSERT_TRUE(EffGetParam(c.name, defaults.data()));
        Block stored = c.stored;
        ASSERT_TRUE(EffSetParam(c.name, stored.data()));
        Block back(c.stored.size());
        ASSERT_TRUE(EffGetParam(c.name, back.data()));
        EXPECT_EQ(back, c.stored);
        // A block whose size field is short changes nothing.
        Block shortBlock = c.stored;
        // Turns 12 into 11 or 16 into 15. The 9 differs from every stored second word, so a block
        // taken by mistake would show in the next read.
        shortBlock[0] -= 1;
        shortBlock[1] = 9;
        EXPECT_FALSE(EffSetParam(c.name, shortBlock.data()));
        ASSERT_TRUE(EffGetParam(c.name, back.data()));
        EXPECT_EQ(back, c.stored);
        EXPECT_TRUE(EffSetParam(c.name, defaults.data()));
    }
    // Blur Dissolve was changed and restored in the loop above, so its check also proves the
    // restoring; SoftWipe Right and SoftSlide Left were not set there.
    const Block wipeDefaults{12, 48, 0}, slideDefaults{16, 48, 0, 0}, blurDefaults{16, 40, 0, 0};
    Block wipe(3), slide(4), blur(4);
    EffGetParam("SoftWipe Right", wipe.data());
    EffGetParam("SoftSlide Left", slide.data());
    EffGetParam("Blur Dissolve", blur.data());
    EXPECT_EQ(wipe, wipeDefaults);
    EXPECT_EQ(slide, slideDefaults);
    EXPECT_EQ(blur, blurDefaults);
    EXPECT_FALSE(EffGetParam("SoftWipe Right", nullptr));
    EXPECT_TRUE(EffGetParam("Laser Up", wipe.data())) << "nothing written, answered 1";
}

// A middle frame drawn with the same block in both phases.
fxtest::Frame DrawWithBlock(const char* name, Block block, bool yuva, int frame)
{
    fxtest::Frame out;
    fxtest::Title title(90, 30);
    // Each phase gets its own copy, so the two never share memory. Both live until the manager has
    // finished drawing.
    Block outBlock = block;
    EffectContext c = fxtest::Context(out, title, yuva, 200, 100);
    // Length 12 with phases of 4 puts frame 1 in the in phase (0 to 3) and frame 9 in the out
    // phase (8 to 11).
    c.titleLength = 12;
    c.inDuration = 4;
    c.outDuration = 4;
    c.inEffectName = c.outEffectName = name;
    c.inParams = block.data();
    c.outParams = outBlock.data();
    fxtest::DrawWithManager(c, frame);
    return out;
}

TEST(Manager, DamagedBlocksStayBounded)
{
    // For wipes and slides the second word is held within 1 to 256: 0 and 0xFFFFFFFB, which is -5
    // when signed, draw as 1, and 100000 draws as 256. Blur Dissolve falls back to its default of
    // 40 instead of the nearest limit. The third word of a slide draws as its lowest bit, 3 as 1
    // and 0xFFFFFFFE as 0, and the stray last words change nothing.
    const struct {
        const char* name;
        Block damaged;
        Block same; // draws as this block does
    } cases[] = {
        {"SoftWipe Right", {12, 0, 0xDEADBEEF}, {12, 1, 0}},
        {"SoftWipe Up", {12, 0xFFFFFFFB, 7}, {12, 1, 0}},
        {"SoftWipe Left", {12, 100000, 0}, {12, 256, 0}},
        {"SoftSlide Down", {16, 0, 3, 0x12345}, {16, 1, 1, 0}},
        {"SoftSlide Right", {16, 70000, 0xFFFFFFFE, 0}, {16, 256, 0, 0}},
        {"Blur Dissolve", {16, 99999, 7, 9}, {16, 40, 0, 0}},
        {"Blur Dissolve", {16, 0xFFFFFFFF, 0, 0}, {16, 40, 0, 0}},
    };
    for (const auto& c : cases) {
        for (bool yuva : {false, true}) {
            for (int frame : {1, 9}) {
                SCOPED_TRACE(std::string(c.name) + (yuva ? " field-wise" : " whole") + " frame " +
                             std::to_string(frame));
                EXPECT_TRUE(DrawWithBlock(c.name, c.damaged, yuva, frame).pixels ==
                            DrawWithBlock(c.name, c.same, yuva, frame).pixels);
            }
        }
    }
}

TEST(Manager, ShortBlocksDrawAsNoBlock)
{
    // A block whose size field is too small is no block: whole frames use
    // the default width, field-wise titles draw nothing.
    const fxtest::Frame background;
    for (const char* name : {"SoftWipe Down", "SoftSlide Left"}) {
        SCOPED_TRACE(name);
        // The size word says 4, which covers only itself, so the 20 after it must not be used.
        const Block tiny{4, 20, 0, 0};
        // Taking the size from the manager lets one initialiser serve both effects; for the
        // 12-byte wipe the fourth word lies outside the block.
        const Block defaults{EffGetParamSize(name), 48, 0, 0};
        EXPECT_TRUE(DrawWithBlock(name, tiny, false, 1).pixels == DrawWithBlock(name, defaults, false, 1).pixels);
        EXPECT_TRUE(DrawWithBlock(name, tiny, true, 1).pixels == background.pixels);
    }
}

// Begin writes the fitted durations back into the context, so a caller must read them again
// afterwards. The in phase drops from 30 to 26 and the out phase from 30 to 25. The length drops
// by the same 5 as the out phase, so the out phase still starts at frame 60: 90 - 30 before, 85 -
// 25 after.
TEST(Manager, SlidesFitTheirPhaseToWholeEvenStepsAtBegin)
{
    fxtest::Frame frame;
    fxtest::Title title(60, 20);
    EffectContext c = fxtest::Context(frame, title, false, 100, 380);
    c.titleLength = 90;
    c.inDuration = 30;
    c.outDuration = 30;
    c.inEffectName = "Slide Left A";
    c.outEffectName = "Slide Down A";
    ASSERT_TRUE(EffCalculateBegin(&c));
    EXPECT_EQ(c.inDuration, 26);
    EXPECT_EQ(c.outDuration, 25);
    EXPECT_EQ(c.titleLength, 85);
    EXPECT_NE(c.inEffectId, c.outEffectId);
    EXPECT_TRUE(EffCalculateEnd(&c));
}

} // namespace
