// The monitor's frame reading and picture reduction without a display.
#include "overlaywnd/monitorframe.h"

#include "dv/dvformat.h"

#include <gtest/gtest.h>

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

} // namespace
