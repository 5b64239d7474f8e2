// The monitor's frame reading and picture reduction without a display.
#include "suite/monitorframe.h"

#include "dv/dvformat.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace overlaywnd;

namespace {

struct TimecodeCase {
    int h, m, s, f;
    MonitorStandard standard;
    LONG frame;
};

TEST(MonitorFrame, TimecodeToFrame)
{
    const MonitorStandard pal{true, false}, ntsc{false, false}, drop{false, true};
    const TimecodeCase cases[] = {
        {23, 59, 59, 29, drop, 107892 * 24 - 1}, // the last frame of the day
        {0, 1, 0, 0, drop, 1800},
        {0, 1, 0, 1, drop, 1800}, // labels ;00 and ;01 do not exist past minute 0
        {0, 1, 0, 2, drop, 1800},
        {0, 10, 0, 0, drop, 17982},
        {0, 0, 75, 0, drop, 1800 + 15 * 30 - 2}, // seconds carry into minutes
        {0, 0, 1, 0, ntsc, 30},
        {0, 0, 1, 0, pal, 25},
        {1, 0, 0, 0, pal, 90000},
        {30000, 0, 0, 0, pal, -1},        // past 31 bits
        {0, 1, 0, 0, {true, true}, 1500}, // no drop frame on PAL
    };
    for (const TimecodeCase& c : cases)
        EXPECT_EQ(MonitorTimecodeToFrame(c.h, c.m, c.s, c.f, c.standard), c.frame)
            << c.h << ":" << c.m << ":" << c.s << ":" << c.f;
}

void PutPack(std::vector<BYTE>& frame, int syncBlock, std::vector<BYTE> pack)
{
    std::copy(pack.begin(), pack.end(), frame.begin() + dvformat::SyncPackOffset(syncBlock));
}

TEST(MonitorFrame, SubcodeTimecodeSkipsPacksWithAnUnsetByte)
{
    std::vector<BYTE> frame(120000, 0xFF);
    EXPECT_EQ(ReadSubcodeTimecode(frame.data(), {}), -1);
    // 01:02:03:04 in BCD, but one data byte unset: the next block's pack counts.
    PutPack(frame, 0, {0x13, 0x04, 0x03, 0xFF, 0x01});
    PutPack(frame, 2, {0x13, 0x04, 0x03, 0x02, 0x01});
    EXPECT_EQ(ReadSubcodeTimecode(frame.data(), {}), ((1 * 60 + 2) * 60 + 3) * 30 + 4);
    EXPECT_EQ(ReadSubcodeTimecode(frame.data(), {true, false}), ((1 * 60 + 2) * 60 + 3) * 25 + 4);
    // Only block 5 holds one: 23:59:59;29 drop-frame.
    std::fill(frame.begin(), frame.end(), 0xFF);
    PutPack(frame, 5, {0x13, 0x29, 0x59, 0x59, 0x23});
    EXPECT_EQ(ReadSubcodeTimecode(frame.data(), {false, true}), 107892 * 24 - 1);
}

TEST(MonitorFrame, WideByTheFirstSourceControlPack)
{
    struct Case {
        bool pal;
        int sequence; // where the pack lies; -1 none
        BYTE display;
        bool wide;
    };
    const Case cases[] = {{true, 0, 7, true},  {true, 0, 2, false}, {false, 0, 2, true},  {false, 0, 7, false},
                          {false, 3, 2, true}, {true, 11, 7, true}, {false, -1, 2, false}};
    for (const Case& c : cases) {
        std::vector<BYTE> frame(c.pal ? 144000 : 120000, 0xFF);
        if (c.sequence >= 0) {
            BYTE* pack = frame.data() + dvformat::VauxControlOffset(c.sequence);
            pack[0] = 0x61;
            pack[2] = 0xF8 | c.display;
        }
        EXPECT_EQ(IsWideDvFrame(frame.data(), c.pal), c.wide) << c.pal << " " << c.sequence << " " << int(c.display);
    }
}

TEST(MonitorFrame, LetterboxRoundsTheOverlayDownAndThePaintedBandNot)
{
    const QRect destination = LetterboxDestination(QRect(10, 20, 360, 240));
    EXPECT_EQ(destination, QRect(10, 20 + (240 - 198) / 2, 360, 198)); // (360 / 16) x 9
    EXPECT_EQ(PaintedPictureHeight(360), 202);                         // 360 x 9 / 16
}

// A half-size picture whose luma is the row number (modulo 256) and whose
// chroma is 255 - row, reduced into a 250 x 150 area.
std::vector<BYTE> ShrinkRows(bool pal, int format, int width = 250, int height = 150)
{
    const int rows = pal ? 288 : 240, sourcePitch = 720;
    std::vector<BYTE> source(static_cast<std::size_t>(rows) * sourcePitch);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < sourcePitch; ++x) {
            const bool luma = format == kFormatUyvy ? (x & 1) : !(x & 1);
            source[static_cast<std::size_t>(y) * sourcePitch + x] = static_cast<BYTE>(luma ? y : 255 - y);
        }
    std::vector<BYTE> surface(static_cast<std::size_t>(height) * 1440, 0x55);
    ShrinkToMonitorBox(source.data(), sourcePitch, pal, format, surface.data(), 1440, width, height);
    return surface;
}

TEST(MonitorFrame, MonitorBoxIsCentredOnAPixelPairInBlack)
{
    const std::vector<BYTE> s = ShrinkRows(false, kFormatUyvy);
    // (250 - 180) / 2 = 35 pixels, rounded up to 36; (150 - 120) / 2 = 15 rows.
    const int left = 36, top = 15;
    auto at = [&](int x, int y, int byte) { return s[static_cast<std::size_t>(y) * 1440 + 2 * x + byte]; };
    EXPECT_EQ(at(0, 0, 0), 128); // chroma black
    EXPECT_EQ(at(0, 0, 1), 0);   // luma black
    EXPECT_EQ(at(left - 2, top, 1), 0);
    EXPECT_EQ(at(left, top - 1, 1), 0);
    EXPECT_EQ(at(left + 180, top, 1), 0);
    EXPECT_EQ(at(left, top + 120, 1), 0);
    EXPECT_EQ(s[1440 * 150 - 1], 0x55); // beyond the area: untouched
    // NTSC: two rows to one, so output row y has luma 2y + 0.5, rounded down.
    for (int y : {0, 1, 60, 119}) {
        EXPECT_EQ(at(left, top + y, 1), 2 * y) << y;
        EXPECT_EQ(at(left, top + y, 0), 254 - 2 * y) << y;
    }
}

TEST(MonitorFrame, PalMonitorBoxTakesFourRowsEveryFifthRow)
{
    const std::vector<BYTE> s = ShrinkRows(true, kFormatYuy2);
    auto luma = [&](int y) { return s[static_cast<std::size_t>(15 + y) * 1440 + 2 * 36]; };
    // Output row 0: rows 0-3; row 1: rows 3-4; row 5: rows 11-14; row 119:
    // rows 262-263 (luma 6 and 7).
    const int expected[][2] = {{0, 1}, {1, 3}, {4, 9}, {5, 12}, {6, 14}, {119, 6}};
    for (const auto& e : expected)
        EXPECT_EQ(luma(e[0]), e[1]) << "row " << e[0];
}

// KoNavi's area over a half-size picture: luma(x, y) and chroma(pair, y)
// give the source samples; the surface starts as 0x55 everywhere.
std::vector<BYTE> ReduceForNavigator(bool pal, int format, const std::function<int(int, int)>& luma,
                                     const std::function<int(int, int)>& chroma)
{
    const int rows = pal ? 288 : 240, sourcePitch = 720;
    std::vector<BYTE> source(static_cast<std::size_t>(rows) * sourcePitch);
    const int lumaAt = format == kFormatUyvy ? 1 : 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 360; ++x) {
            BYTE* pixel = &source[static_cast<std::size_t>(y) * sourcePitch + 2 * x];
            pixel[lumaAt] = static_cast<BYTE>(luma(x, y));
            pixel[1 - lumaAt] = static_cast<BYTE>(chroma(x / 2, y));
        }
    std::vector<BYTE> surface(200u * 1440, 0x55);
    ReduceToNavigatorArea(source.data(), sourcePitch, pal, format, surface.data(), 1440);
    return surface;
}

struct NavigatorRowCase {
    bool pal;
    int outputRow; // of the 192 picture rows
    int luma;      // the source luma is the row number (modulo 256)
};

TEST(MonitorFrame, NavigatorAreaInterpolatesRowsBetweenBlackBands)
{
    const NavigatorRowCase cases[] = {
        // NTSC: rows 0-2 and 6-8 of fifteen copied, the other triples two rows.
        {false, 0, 0},   {false, 2, 2},   {false, 3, 3},    {false, 4, 4},     {false, 5, 6},
        {false, 10, 12}, {false, 11, 13}, {false, 12, 15},  {false, 191, 238},
        // PAL: rows a, b, c to (170a + 86b) >> 8 and (170c + 86b) >> 8.
        {true, 0, 0},    {true, 1, 1},    {true, 2, 3},     {true, 3, 4},      {true, 100, 150}, {true, 101, 151},
    };
    for (const int format : {int(kFormatUyvy), int(kFormatYuy2)})
        for (const bool pal : {false, true}) {
            const std::vector<BYTE> s =
                ReduceForNavigator(pal, format, [](int, int y) { return y & 0xFF; }, [](int, int) { return 60; });
            const int lumaAt = format == kFormatUyvy ? 1 : 0;
            auto at = [&](int x, int y, int byte) { return s[static_cast<std::size_t>(y) * 1440 + 2 * x + byte]; };
            for (const int y : {0, 193, 194}) {
                EXPECT_EQ(at(0, y, lumaAt), 0) << y;
                EXPECT_EQ(at(259, y, 1 - lumaAt), 128) << y;
            }
            EXPECT_EQ(at(260, 10, 0), 0x55); // right of the area: untouched
            EXPECT_EQ(at(0, 195, 0), 0x55);  // below it
            for (const NavigatorRowCase& c : cases) {
                if (c.pal != pal)
                    continue;
                EXPECT_EQ(at(130, 1 + c.outputRow, lumaAt), c.luma) << "pal " << pal << " row " << c.outputRow;
                EXPECT_EQ(at(130, 1 + c.outputRow, 1 - lumaAt), 60) << "pal " << pal << " row " << c.outputRow;
            }
        }
}

TEST(MonitorFrame, NavigatorAreaResamplesThirtySixLikeSamplesToTwentySix)
{
    // Luma and chroma rising steadily across the picture stay steady ramps.
    const std::vector<BYTE> s = ReduceForNavigator(
        false, kFormatUyvy, [](int x, int) { return x * 255 / 359; }, [](int pair, int) { return pair; });
    auto at = [&](int x, int byte) { return int(s[5u * 1440 + 2 * x + byte]); };
    for (int j = 0; j < 260; ++j) {
        const double source = (j / 26) * 36 + (j % 26) * 36.0 / 26;
        EXPECT_NEAR(at(j, 1), source * 255 / 359, 2.0) << "luma " << j;
        if (j > 0) {
            EXPECT_GE(at(j, 1), at(j - 1, 1)) << "luma " << j;
        }
    }
    for (int m = 0; m < 130; ++m) {
        const double source = (m / 13) * 18 + (m % 13) * 18.0 / 13;
        EXPECT_NEAR(at(2 * m, 0), source, 1.0) << "chroma " << m;
    }
}

} // namespace
