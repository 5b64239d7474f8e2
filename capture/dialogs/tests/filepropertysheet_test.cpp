// The file property sheet's texts: the recording packs of a stored DV frame
// read into dates, times and sources, the frame texts and audio texts, and
// the rows a missing text disables.
#include "kovideo/filepropertysheet.h"

#include "dv/bcd.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <vector>

using namespace kovideo;
using dvformat::ToBcd;

namespace {

// Builds an NTSC-sized frame that is all 0xFF but for four packs, each an id byte and four data
// bytes. Times and dates are BCD with the smallest unit first, so the timecode bytes 4, 3, 2, 1
// read as 01:02:03:04 and the time 30, 20, 10 as 10:20:30. The year has two digits only.
std::vector<BYTE> Frame(int year, int month, int day, BYTE sourceClass, BYTE pc1, BYTE pc2, BYTE pc4)
{
    std::vector<BYTE> f(120000, 0xFF);
    const BYTE timecode[] = {0x13, ToBcd(4), ToBcd(3), ToBcd(2), ToBcd(1)};
    const BYTE source[] = {0x60, pc1, pc2, sourceClass, pc4};
    const BYTE date[] = {0x62, 0xC0, ToBcd(day), ToBcd(month), ToBcd(year)};
    const BYTE time[] = {0x63, 0xC0, ToBcd(30), ToBcd(20), ToBcd(10)};
    std::copy(std::begin(timecode), std::end(timecode), f.begin() + 110);
    std::copy(std::begin(source), std::end(source), f.begin() + 448);
    std::copy(std::begin(date), std::end(date), f.begin() + 458);
    std::copy(std::begin(time), std::end(time), f.begin() + 463);
    return f;
}

TEST(FileProperties, RecordingTextsOfAFrame)
{
    struct Case {
        std::vector<BYTE> frame;
        const char* date;
        const char* source;
    };
    // The top two bits of sourceClass choose the kind of source. A channel has its hundreds in the
    // low digit of pc2 and the rest in pc1: 0x01 and 0x25 make 125, 0x03 and 0x12 make 312. 0xEE
    // with 0x0E is no channel: it means MUSE under 0x40 and a pre-recorded tape under 0xC0. Of the
    // two-digit years, 99 becomes 1999 while 90 becomes 2090.
    const Case cases[] = {
        {Frame(99, 12, 31, 0x00, 0xFF, 0x0F, 0xFF), "1999/12/31  金曜日", "Camera"},
        {Frame(5, 1, 1, 0x40, 0xFF, 0x0F, 0xFF), "2005/01/01  土曜日", "Line"},
        {Frame(90, 6, 15, 0x80, 0x25, 0x01, 0xFF), "2090/06/15  木曜日", "Cable Ch125"},
        {Frame(24, 1, 1, 0x40, 0xEE, 0x0E, 0xFF), "2024/01/01  月曜日", "Line ( MUSE )"},
        {Frame(24, 1, 1, 0xC0, 0xEE, 0x0E, 0xFF), "2024/01/01  月曜日", "Pre-recorded tape"},
        {Frame(24, 1, 1, 0xC0, 0x12, 0x03, 0x00), "2024/01/01  月曜日", "Tuner Ch312"},
    };
    for (const Case& c : cases) {
        const koedit::RecInfoTexts t = FrameRecInfo(c.frame.data(), false);
        EXPECT_EQ(t.date, c.date);
        EXPECT_EQ(t.time, "10:20:30");
        EXPECT_EQ(t.position, "01:02:03:04");
        EXPECT_EQ(t.source, c.source) << c.date;
    }
    // With the drop-frame argument the same pack shows a semicolon before the frames.
    EXPECT_EQ(FrameRecInfo(cases[0].frame.data(), true).position, "01:02:03;04");
    // Without any pack, each of the four texts falls back to the no-information text.
    const std::vector<BYTE> blank(120000, 0xFF);
    EXPECT_EQ(FrameRecInfo(blank.data(), false),
              (koedit::RecInfoTexts{kNoInformationText, kNoInformationText, kNoInformationText, kNoInformationText}));
}

TEST(FileProperties, FrameAndAudioTexts)
{
    EXPECT_EQ(FramePositionText(90000, {true, false}), "01:00:00:00   [ 00090000 frame ]");
    EXPECT_EQ(FramePositionText(1800, {false, true}), "00:01:00;02   [ 00001800 frame ]");
    EXPECT_EQ(AudioFormatText(48000, 16), "48kHz, 16bit");
    EXPECT_EQ(AudioFormatText(44100, 16), "44.1kHz, 16bit");
    EXPECT_EQ(AudioFormatText(32000, 16), "32kHz, 16bit");
    // The channel count is shown for 12-bit sound at 32 kHz; the same depth at 44.1 kHz gives
    // "None".
    EXPECT_EQ(AudioFormatText(32000, 12), "32kHz, 12bit, 4ch");
    EXPECT_EQ(AudioFormatText(44100, 12), "None");
}

TEST(FileProperties, EmptyRangeRowsAreDisabled)
{
    FilePropertySheet sheet(nullptr);
    EXPECT_EQ(sheet.PageCount(), 3);
    sheet.SetTimes(FilePropertySheet::FileInfo, "a", "", "", "", "p");
    sheet.SetRecInfo({"x", "y", "d", "t"}, "", "00:00:01:00");
    FilePropertyPage* file = sheet.PageOf(FilePropertySheet::FileInfo);
    EXPECT_FALSE(file->Item(FilePropertySheet::IDC_IN)->isEnabled());
    EXPECT_FALSE(file->Item(FilePropertySheet::IDC_DURATION)->isEnabled());
    EXPECT_TRUE(file->Item(FilePropertySheet::IDC_POSITION)->isEnabled());
    // The recording page shows the no-information text in place of an empty one and still disables
    // the row.
    FilePropertyPage* rec = sheet.PageOf(FilePropertySheet::RecInfo);
    EXPECT_EQ(rec->Text(FilePropertySheet::IDC_REC_IN), kNoInformationText);
    EXPECT_FALSE(rec->Item(FilePropertySheet::IDC_REC_IN)->isEnabled());
    EXPECT_TRUE(rec->Item(FilePropertySheet::IDC_REC_OUT)->isEnabled());
    // One page goes and another comes, so the count stays 3 and the reference page is the last, at
    // index 2.
    sheet.ShowPage(FilePropertySheet::EditInfo, false);
    sheet.ShowPage(FilePropertySheet::ReferenceInfo, true);
    EXPECT_EQ(sheet.PageCount(), 3);
    EXPECT_EQ(sheet.Page(2), sheet.PageOf(FilePropertySheet::ReferenceInfo));
}

} // namespace
