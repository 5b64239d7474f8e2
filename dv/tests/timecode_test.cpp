#include "dv/bcd.h"
#include "dv/dvformat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct TextCase {
    std::int64_t hours;
    int minutes, seconds, frames;
    char separator;
    int hourDigits;
    const char* text;
};

TEST(FormatTimecode, FieldsSeparatorAndHourWidth)
{
    const TextCase cases[] = {
        {0, 0, 0, 0, ':', 2, "00:00:00:00"},
        {1, 2, 3, 4, ':', 2, "01:02:03:04"},
        {9, 59, 59, 29, ';', 2, "09:59:59;29"},
        {99, 0, 0, 2, ';', 2, "99:00:00;02"},
        // Hours are not wrapped: the callers that wrap them do it first.
        {123, 4, 5, 6, ':', 2, "123:04:05:06"},
        {12, 34, 56, 24, ':', 4, "0012:34:56:24"},
        {0, 10, 0, 0, ';', 4, "0000:10:00;00"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(dvformat::FormatTimecode(c.hours, c.minutes, c.seconds, c.frames, c.separator, c.hourDigits), c.text)
            << c.text;
}

TEST(FormatTimecode, DropFrameShowsSemicolonBeforeTheFrames)
{
    EXPECT_EQ(dvformat::FrameSeparator(true), ';');
    EXPECT_EQ(dvformat::FrameSeparator(false), ':');
    // The 17982nd frame of drop-frame NTSC is the first of the tenth minute.
    const dvformat::Timecode tc = dvformat::FrameToTimecode(17982, 30, true);
    EXPECT_EQ(dvformat::FormatTimecode(tc.hours, tc.minutes, tc.seconds, tc.frames, dvformat::FrameSeparator(true)),
              "00:10:00;00");
}

TEST(FormatTimecode, PackFieldsRead)
{
    // Flag bits above the tens (drop frame, colour frame, binary groups) are not digits.
    const std::uint8_t pack[5] = {0x13, static_cast<std::uint8_t>(0xC0 | dvformat::ToBcd(28)),
                                  static_cast<std::uint8_t>(0x80 | dvformat::ToBcd(59)),
                                  static_cast<std::uint8_t>(0x80 | dvformat::ToBcd(9)),
                                  static_cast<std::uint8_t>(0xC0 | dvformat::ToBcd(23))};
    const dvformat::Timecode tc = dvformat::DecodeTimecodePack(pack);
    EXPECT_TRUE(tc.dropFrame);
    EXPECT_EQ(dvformat::FormatTimecode(tc.hours, tc.minutes, tc.seconds, tc.frames, ';'), "23:09:59;28");
}

} // namespace
