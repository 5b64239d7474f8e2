/*
 * Checks the settings model and the progress texts by themselves, without a dialog or the
 * plug-in's module. Most tests drive one model through a series of edits, so each expectation
 * depends on the state the calls before it left, and the order of the lines matters. The replace
 * test also works on a real file in the temporary directory.
 */
#include "expmoov/setupmodel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

using expmoov::Progress;
using expmoov::SetupModel;

TEST(SetupModel, SizeListsFollowTheStandardAndSquarePixels)
{
    struct Case {
        bool pal, wide;
        int height;
        std::vector<int> widths; // with square pixels
    };
    // The widths come from 720 times the pixel shape, rounded down: wide NTSC has 720 x 32 / 27 =
    // 853, then 568 for two thirds and 426 for half.
    for (const Case& c : {Case{false, false, 480, {640, 426, 320, 213, 160, 128, 106}},
                          Case{false, true, 480, {853, 568, 426, 284, 213, 170, 142}},
                          Case{true, false, 576, {768, 512, 384, 256, 192, 153, 128}},
                          Case{true, true, 576, {1024, 682, 512, 341, 256, 204, 170}}}) {
        SetupModel m(c.pal, c.wide, c.height, "a.mov");
        // Square pixels are off in a new model, so the widths start from 720 for every standard.
        EXPECT_EQ(m.WidthList(), (std::vector<int>{720, 480, 360, 240, 180, 144, 120}));
        EXPECT_EQ(m.HeightList(), (std::vector<int>{c.height, c.height * 2 / 3, c.height / 2, c.height / 3,
                                                    c.height / 4, c.height / 5, c.height / 6}));
        m.ClickSquarePixel();
        EXPECT_EQ(m.WidthList(), c.widths);
    }
}

TEST(SetupModel, TypedSizesKeepTheAspect)
{
    SetupModel m(false, false, 480, "a.mov");
    // 360 x 480 / 720 = 240; the height typed next goes the other way, 120 x 720 / 480 = 180.
    m.TypeWidth(360);
    EXPECT_EQ(m.height, 240);
    m.TypeHeight(120);
    EXPECT_EQ(m.width, 180);
    m.TypeWidth(1);
    EXPECT_EQ(m.height, 1); // 0 becomes 1
    // Square pixels: 9 x 640 x 480 / 720 / 8 = 480.
    m.ClickSquarePixel(); // recomputed from the height, the last edited
    // From height 1: 1 x 8 x 720 / 480 = 12, and 12 / 9 = 1. Typing does not change which
    // dimension is the basis; only LeaveWidth and LeaveHeight do.
    EXPECT_EQ(m.width, 1);
    m.TypeWidth(640);
    EXPECT_EQ(m.height, 480);
    m.TypeHeight(240);
    EXPECT_EQ(m.width, 320);
    // Makes the width the basis; otherwise the next click would work out a new width from the
    // height of 240.
    m.LeaveWidth();
    m.ClickSquarePixel(); // off: recomputed from the width
    EXPECT_EQ(m.height, 320 * 480 / 720);
    // Without a fixed aspect the dimensions are free, and square pixels cannot be chosen.
    m.ClickFixedAspect();
    EXPECT_FALSE(m.SquarePixelEnabled());
    m.TypeWidth(100);
    // Still the 213 from before, since typing a width no longer touches the height.
    EXPECT_EQ(m.height, 213);
    // A list entry sets both dimensions even with the aspect free; entry 2 is the half size.
    m.ChooseEntry(2);
    EXPECT_EQ(m.width, 360);
    EXPECT_EQ(m.height, 240);
}

TEST(SetupModel, OneTrackAlwaysStaysOn)
{
    SetupModel m(true, false, 576, "a.mov");
    EXPECT_TRUE(m.ToggleVideo());
    EXPECT_FALSE(m.video);
    // A refused toggle returns false and changes nothing, so the sound is still on.
    EXPECT_FALSE(m.ToggleSound()); // turning the sound off too is refused
    EXPECT_TRUE(m.sound);
    EXPECT_TRUE(m.ToggleVideo());
    EXPECT_TRUE(m.ToggleSound());
    EXPECT_FALSE(m.sound);
}

TEST(SetupModel, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    const std::string path = testing::TempDir() + "/expmoov_existing.mov";
    std::ofstream(path) << "old";
    SetupModel m(false, false, 480, path);
    std::string asked;
    EXPECT_FALSE(m.BeginExport([&](const std::string& p) {
        asked = p;
        return false;
    }));
    EXPECT_EQ(asked, path);
    EXPECT_TRUE(m.BeginExport([](const std::string&) { return true; }));
    EXPECT_TRUE(m.replaceExisting);
    std::remove(path.c_str());
    // With the file gone the question must not be asked: the callback would throw and fail the
    // test.
    EXPECT_TRUE(m.BeginExport([](const std::string&) -> bool { throw std::logic_error("asked"); }));
    // The consent given for the earlier file must not carry over to this call.
    EXPECT_FALSE(m.replaceExisting);
}

TEST(SetupModel, ProposedNamesAndProgressTexts)
{
    EXPECT_EQ(expmoov::MoviePath("/work/a.dvc"), "/work/a.mov");
    EXPECT_EQ(expmoov::MoviePath("/work.d/Untitled"), "/work.d/Untitled.mov");
    EXPECT_EQ(Progress::Percent(4096), 50);
    EXPECT_EQ(Progress::Percent(8192), 100);
    EXPECT_EQ(Progress::Clock(3723000), "01:02:03");
    // 9999 ms is the last moment without an estimate, although half the work is done.
    EXPECT_EQ(Progress::Remaining(9999, 4096, 4096, true, true), "");
    // The slower part decides: a quarter done after 20 s leaves 60 s.
    EXPECT_EQ(Progress::Remaining(20000, 4096, 2048, true, true), "00:01:00");
    // With the sound off its slower progress is ignored: half done after 20 s leaves another 20 s.
    EXPECT_EQ(Progress::Remaining(20000, 4096, 2048, true, false), "00:00:20");
    EXPECT_EQ(Progress::Remaining(20000, 0, 0, true, true), "");
}

} // namespace
