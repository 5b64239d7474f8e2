// The still picture's rules without a window: the field marks, the output
// sizes, the default names and the de-interlace filter on made-up frames.
#include "kovideo/stillfilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace kovideo;

namespace {

constexpr int kHeight = 480;

TEST(StillFields, MarkTheSourceControlPacks)
{
    struct Case {
        int field, mode;
        BYTE mark;
    };
    const Case cases[] = {{kStillFrame, kStillNoFiltering, 0xFC},     {kStillFrame, kStillMotionOnly, 0xFC},
                          {kStillOddField, kStillNoFiltering, 0x5C},  {kStillEvenField, kStillNoFiltering, 0x1C},
                          {kStillOddField, kStillFullScreen, 0xFC},   {kStillEvenField, kStillMotionOnly, 0xFC}};
    for (bool pal : {false, true})
        for (const Case& c : cases) {
            const int sequences = pal ? 12 : 10;
            std::vector<BYTE> frame(static_cast<std::size_t>(sequences) * 12000, 0x33);
            for (int k = 0; k < sequences; ++k)
                frame[12000 * k + (k % 2 ? 248 : 453)] = 0x61;
            frame[12000 * 3 + 248] = 0x60; // another pack in that place stays as it is
            MarkStillFields(frame.data(), pal, c.field, c.mode);
            for (int k = 0; k < sequences; ++k)
                EXPECT_EQ(frame[12000 * k + (k % 2 ? 248 : 453) + 3], k == 3 ? 0x33 : c.mark)
                    << pal << " " << c.field << " " << c.mode << " sequence " << k;
        }
}

TEST(StillFields, OutputSizesAndDefaultNames)
{
    struct Size {
        bool pal, wide, square;
        StillSize size;
    };
    const Size sizes[] = {{false, false, false, {720, 480}}, {false, false, true, {640, 480}},
                          {false, true, true, {856, 480}},   {true, false, false, {720, 576}},
                          {true, false, true, {720, 540}},   {true, true, false, {1024, 576}}};
    for (const Size& c : sizes)
        EXPECT_EQ(StillOutputSize(c.pal, c.wide, c.square), c.size) << c.pal << c.wide << c.square;
    struct Name {
        const char* folder;
        int type;
        const char* name;
    };
    const Name names[] = {{"/tmp", 1, "/tmp/Clip0000.bmp"},  {"/tmp/", 3, "/tmp/Clip0000.jpg"},
                          {"/a", 4, "/a/Clip0000.tif"},      {"/a", 5, "/a/Clip0000.psd"},
                          {"/a", 6, "/a/Clip0000.tga"},      {"/a", 7, "/a/Clip0000.bmp"}};
    for (const Name& c : names)
        EXPECT_EQ(DefaultStillName(c.folder, c.type), c.name);
}

// A grey YUY2 frame whose luma is given per line and pixel.
std::vector<BYTE> GreyFrame(const std::function<int(int row, int x)>& luma)
{
    std::vector<BYTE> frame(static_cast<std::size_t>(kStillWidth) * 2 * kHeight);
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kStillWidth; ++x) {
            BYTE* p = &frame[(static_cast<std::size_t>(row) * kStillWidth + x) * 2];
            p[0] = static_cast<BYTE>(luma(row, x));
            p[1] = 128;
        }
    return frame;
}

// The output's grey level at a line (from the top) and pixel; the three
// channels must agree.
int Grey(const std::vector<BYTE>& rgb, int row, int x)
{
    const BYTE* p = &rgb[(static_cast<std::size_t>(kHeight - 1 - row) * kStillWidth + x) * 3];
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << row << "," << x;
    return p[1];
}

std::vector<BYTE> Filter(const std::vector<BYTE>& a, const std::vector<BYTE>& b, int field, int mode)
{
    std::vector<BYTE> rgb(static_cast<std::size_t>(kStillWidth) * 3 * kHeight);
    FieldFilter filter(kHeight);
    filter.Run(a.data(), b.data(), field, mode, rgb.data());
    return rgb;
}

// Combing: the kept field a smooth ramp, the other field far off it.
int Combed(int row, int x, int keptParity)
{
    return row % 2 == keptParity ? 40 + row / 4 + x / 8 : 220;
}

TEST(FieldFilter, FullScreenRebuildsTheOtherFieldBetweenItsNeighbours)
{
    struct Case {
        int field, kept;
    };
    for (const Case c : {Case{kStillOddField, 0}, Case{kStillEvenField, 1}}) {
        const auto frame = GreyFrame([&](int row, int x) { return Combed(row, x, c.kept); });
        const auto rgb = Filter(frame, frame, c.field, kStillFullScreen);
        for (int row = 8; row < kHeight - 8; row += 37)
            for (int x = 4; x < kStillWidth - 4; x += 53) {
                const int expected = row % 2 == c.kept ? Combed(row, x, c.kept)
                                                       : (Combed(row - 1, x, c.kept) + Combed(row + 1, x, c.kept)) / 2;
                EXPECT_LE(std::abs(Grey(rgb, row, x) - expected), 1) << c.field << " " << row << "," << x;
            }
    }
}

TEST(FieldFilter, MotionOnlyLeavesAStillPictureAndRebuildsWhatMoved)
{
    // A still, progressive picture: nothing is combed and nothing moved.
    const auto smooth = GreyFrame([](int row, int x) { return 30 + row / 4 + x / 8; });
    const auto still = Filter(smooth, smooth, kStillOddField, kStillMotionOnly);
    for (int row = 1; row < kHeight; row += 41)
        for (int x = 0; x < kStillWidth; x += 47)
            EXPECT_EQ(Grey(still, row, x), 30 + row / 4 + x / 8) << row << "," << x;

    // A block that moved between the frames is combed in frame A: only the
    // block's lines of the other field are rebuilt.
    auto inBlock = [](int row, int x) { return row >= 200 && row < 280 && x >= 300 && x < 420; };
    const auto moving = GreyFrame([&](int row, int x) { return inBlock(row, x) && row % 2 ? 230 : 60; });
    const auto moved = GreyFrame([&](int row, int x) { return inBlock(row, x) ? 160 : 60; });
    const auto rgb = Filter(moving, moved, kStillOddField, kStillMotionOnly);
    for (int row = 210; row < 270; row += 2) {
        EXPECT_LE(std::abs(Grey(rgb, row + 1, 360) - 60), 1) << row + 1;
        EXPECT_EQ(Grey(rgb, row, 360), 60) << row;
    }
    EXPECT_EQ(Grey(rgb, 101, 100), 60);
    EXPECT_EQ(Grey(rgb, 351, 600), 60);
}

TEST(FieldFilter, MotionOnlyRebuildsLinesTheCombTestPasses)
{
    // In a band of columns the kept lines alternate 40 and 200 and the other
    // field's lines read 60: between their neighbours, so only motion makes
    // them rebuilt (to 120). Elsewhere the picture is a flat 60.
    auto inBand = [](int x) { return x >= 300 && x < 420; };
    auto inBlock = [&](int row, int x) { return row >= 200 && row < 280 && inBand(x); };
    auto picture = [&](int row, int x) { return row % 2 || !inBand(x) ? 60 : row % 4 ? 200 : 40; };
    const auto a = GreyFrame(picture);
    const auto b = GreyFrame([&](int row, int x) { return inBlock(row, x) ? 180 : picture(row, x); });
    const auto moved = Filter(a, b, kStillOddField, kStillMotionOnly);
    const auto still = Filter(a, a, kStillOddField, kStillMotionOnly);
    for (int row = 211; row < 270; row += 2) {
        EXPECT_LE(std::abs(Grey(moved, row, 360) - 120), 1) << row;
        EXPECT_EQ(Grey(moved, row, 600), 60) << row;
        EXPECT_EQ(Grey(still, row, 360), 60) << row;
    }
    // The band's lines without motion above the block keep their samples.
    EXPECT_EQ(Grey(moved, 101, 360), 60);
}

} // namespace
