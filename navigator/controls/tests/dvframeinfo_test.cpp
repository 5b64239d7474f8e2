// Time codes and recording dates found in hand-made DV frames, and the
// information block's time code.
#include "navicontrols/dvframeinfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using navi::FrameRecordingDate;
using navi::FrameTimecode;
using tapeindex::RecordingDate;

// A zero byte matches none of the pack headers used here (0x13, 0x60, 0x62, 0x63), so a test finds
// just the packs it has put in.
std::vector<BYTE> BlankFrame(bool pal)
{
    return std::vector<BYTE>(pal ? navi::kPalFrameBytes : navi::kNtscFrameBytes, 0);
}

// Writes the header and its four data bytes at a byte offset from the frame's start. There is no
// range check: at + 4 must lie inside the frame.
void PutPack(std::vector<BYTE>& frame, std::size_t at, BYTE header, BYTE b1, BYTE b2, BYTE b3, BYTE b4)
{
    frame[at] = header;
    frame[at + 1] = b1;
    frame[at + 2] = b2;
    frame[at + 3] = b3;
    frame[at + 4] = b4;
}

// Sequence s, subcode block (0 or 1), pack k.
std::size_t SubcodePack(int s, int block, int k) { return 12000u * s + (block ? 160 : 80) + 6 + 8 * k; }

// Always asks for the text without drop frame, so the expected strings have colons throughout.
std::string Tc(const CTimeCode& tc) { return navi::TimecodeText(tc, false); }

// The search runs in order of sequence, block and pack, and the first time code pack decides, even
// when it turns out to hold no time.
TEST(DvFrameInfo, TheFirstTimeCodePackGivesTheFramesTimeCode)
{
    auto frame = BlankFrame(false);
    EXPECT_FALSE(FrameTimecode(frame.data(), false));
    // The data bytes run frames, seconds, minutes, hours, two decimal digits in each: 0x29 is 29
    // frames and 0x23 is 23 hours. The offset is 3 * 12000 + 160 + 6 + 16 = 36182. The pack in
    // sequence 4 comes later and must not count.
    PutPack(frame, SubcodePack(3, 1, 2), 0x13, 0x29, 0x59, 0x47, 0x23);
    PutPack(frame, SubcodePack(4, 0, 0), 0x13, 0x01, 0x01, 0x01, 0x01);
    ASSERT_TRUE(FrameTimecode(frame.data(), false));
    EXPECT_EQ(Tc(*FrameTimecode(frame.data(), false)), "23:47:59:29");
    // Flag bits above the tens are not part of the values.
    PutPack(frame, SubcodePack(0, 0, 5), 0x13, 0xC5, 0x80 | 0x12, 0x80 | 0x34, 0xC1);
    // The new pack in sequence 0 now comes before the one in sequence 3. Without its flag bits
    // 0xC5 is 5 frames, 0x92 is 12 seconds and 0xC1 is 1 hour.
    EXPECT_EQ(Tc(*FrameTimecode(frame.data(), false)), "01:34:12:05");
    // The first pack has no time: the frame has none.
    PutPack(frame, SubcodePack(0, 0, 1), 0x13, 0xFF, 0xFF, 0xFF, 0xFF);
    EXPECT_FALSE(FrameTimecode(frame.data(), false));

    auto pal = BlankFrame(true);
    // The last sequence, block and pack of a PAL frame, at offset 132206. Read as NTSC, the search
    // ends before it gets there.
    PutPack(pal, SubcodePack(11, 1, 5), 0x13, 0x24, 0x00, 0x00, 0x01);
    EXPECT_EQ(Tc(*FrameTimecode(pal.data(), true)), "01:00:00:24");
    EXPECT_FALSE(FrameTimecode(pal.data(), false)); // an NTSC frame has ten sequences
}

TEST(DvFrameInfo, RecordingDatesAreReadAndChecked)
{
    // The fields are two decimal digits to a byte, and one field out of range refuses the whole
    // date. Year 99 is 1999, while 05 is 2005.
    const struct {
        const char* name;
        BYTE day, month, year, hour, minute, second;
        std::optional<RecordingDate> date;
    } cases[] = {
        {"2005", 0x31, 0x12, 0x05, 0x23, 0x59, 0x58, RecordingDate{2005, 12, 31, 23, 59, 58}},
        {"1999", 0x01, 0x01, 0x99, 0x00, 0x00, 0x00, RecordingDate{1999, 1, 1, 0, 0, 0}},
        {"year 90 is 2090, past 2038", 0x01, 0x01, 0x90, 0x00, 0x00, 0x00, std::nullopt},
        {"month 13", 0x01, 0x13, 0x05, 0x00, 0x00, 0x00, std::nullopt},
        {"hour 24", 0x01, 0x01, 0x05, 0x24, 0x00, 0x00, std::nullopt},
        {"day 0", 0x00, 0x01, 0x05, 0x00, 0x00, 0x00, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = BlankFrame(false);
        // In an odd sequence's VAUX places, flag bits set above the fields.
        PutPack(frame, 12000 + 253, 0x62, 0xFF, 0xC0 | c.day, 0xE0 | c.month, c.year);
        // The time pack follows the five bytes of the date pack and runs seconds, minutes, hours.
        // For the first case the hour byte is 0xC0 | 0x23 = 0xE3, which must still read as 23.
        PutPack(frame, 12000 + 258, 0x63, 0xFF, 0x80 | c.second, 0x80 | c.minute, 0xC0 | c.hour);
        EXPECT_EQ(FrameRecordingDate(frame.data(), false), c.date);
    }
}

TEST(DvFrameInfo, DatesAreFoundInTheSubcodeAndNotWithoutBothHalves)
{
    // The date and the time may come from different sequences and from different areas of them;
    // the result is there once both have been found.
    auto frame = BlankFrame(true);
    PutPack(frame, 458, 0x62, 0xFF, 0x15, 0x06, 0x07); // even sequence 0: date only
    EXPECT_FALSE(FrameRecordingDate(frame.data(), true));
    // Supplies the missing half from sequence 2's subcode, at 24000 + 160 + 6 + 24 = 24190: 30
    // seconds, 20 minutes, 10 hours.
    PutPack(frame, SubcodePack(2, 1, 3), 0x63, 0xFF, 0x30, 0x20, 0x10);
    EXPECT_EQ(FrameRecordingDate(frame.data(), true), (RecordingDate{2007, 6, 15, 10, 20, 30}));
}

TEST(DvFrameInfo, TheSourceControlPatch)
{
    // One byte is patched in each of the ten sequences, at 456 in sequence 0 and at 251 in
    // sequences 1 and 9. On a zeroed frame the count of 0xFC also shows that none is written
    // elsewhere.
    auto frame = BlankFrame(false);
    navi::PatchSourceControl(frame.data(), false);
    EXPECT_EQ(frame[456], 0xFC);
    EXPECT_EQ(frame[12000 + 251], 0xFC);
    EXPECT_EQ(frame[9 * 12000 + 251], 0xFC);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFC), 10);
}

TEST(DvFrameInfo, FrameNumbersAndTimeCodes)
{
    // Each case is checked both ways, from time code to frame number and back to its text.
    const struct {
        bool pal, drop;
        CTimeCode tc;
        LONG frame;
        const char* text;
    } cases[] = {
        {false, false,
         [] {
             // 10 * 60 * 30 = 18000 frames without drop.
             CTimeCode t;
             t.m_minutes = 10;
             return t;
         }(),
         18000, "00:10:00:00"},
        {false, true,
         [] {
             // Drop frame skips two numbers in every minute but each tenth: 18000 - 9 * 2 = 17982.
             CTimeCode t;
             t.m_minutes = 10;
             return t;
         }(),
         17982, "00:10:00;00"},
        {false, true,
         [] {
             // 1800 + 2 - 2 = 1800: the number after 00:00:59;29 is 00:01:00;02.
             CTimeCode t;
             t.m_minutes = 1;
             t.m_frames = 2;
             return t;
         }(),
         1800, "00:01:00;02"},
        {true, true,
         [] {
             // PAL takes no notice of the drop flag: 3600 * 25 + 24 = 90024.
             CTimeCode t;
             t.m_hours = 1;
             t.m_frames = 24;
             return t;
         }(),
         90024, "01:00:00:24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(navi::TimecodeToFrameNumber(c.tc, c.pal, c.drop), c.frame);
        const CTimeCode back = navi::FrameNumberToTimecode(static_cast<DWORD>(c.frame), c.pal, c.drop);
        EXPECT_EQ(navi::TimecodeText(back, c.drop && !c.pal), c.text);
    }
}

} // namespace

// The source pack's signature: masked so that the fields a camera changes
// within one recording do not count; found in the first sequence that has one.
TEST(DvFrameInfo, SourceSignatures)
{
    auto frame = BlankFrame(false);
    EXPECT_FALSE(navi::FrameSourceSignature(frame.data(), false));
    // The first data byte ends up lowest in the signature. 0x12 and 0x78 stay whole, 0x34 keeps
    // 0x04 and 0x56 keeps 0x40, which makes 0x78400412. Odd sequences have the pack at 243, even
    // ones at 448.
    PutPack(frame, 3 * 12000 + 243, 0x60, 0x12, 0x34, 0x56, 0x78);
    ASSERT_TRUE(navi::FrameSourceSignature(frame.data(), false));
    EXPECT_EQ(*navi::FrameSourceSignature(frame.data(), false), 0x78400412u);
    PutPack(frame, 2 * 12000 + 448, 0x60, 0xFF, 0xFF, 0xFF, 0xFF); // no data: not a plausible pack
    EXPECT_EQ(*navi::FrameSourceSignature(frame.data(), false), 0x78400412u);
    // Sequence 0 now has a plausible pack and goes before sequence 3. Its third byte, 0x3F, is
    // masked away to 0.
    PutPack(frame, 448, 0x60, 0x01, 0x02, 0x3F, 0xC0);
    EXPECT_EQ(*navi::FrameSourceSignature(frame.data(), false), 0xC0000201u);
}

