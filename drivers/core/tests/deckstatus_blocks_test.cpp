// The frame's packs of the information block as ReadDeckStatus gives them:
// which of the block's packs count, and when they read as nothing.
#include "kovadrv/deckstatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using kovadrv::ReadDeckStatus;
using kovadrv::RecordingDate;

using Block = std::vector<std::uint8_t>;

// Bytes of 0xFF read as no data, so a test sees only what it puts in. The length also covers the
// tail copy, whose highest offset used here is 0x25E.
Block Blank() { return Block(0x300, 0xFF); }

// Writes one five-byte pack, header first. The position is a byte offset, so neighbouring packs
// are 5 apart, and nothing checks that the pack ends inside the block.
void PutPack(Block& b, std::size_t at, std::uint8_t header, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
             std::uint8_t b4)
{
    const std::uint8_t pack[] = {header, b1, b2, b3, b4};
    std::copy(std::begin(pack), std::end(pack), b.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string Tc(const Block& b)
{
    const auto tc = ReadDeckStatus(b.data()).timecode;
    if (!tc)
        return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", int(tc->hours), tc->minutes, tc->seconds, tc->frames);
    return text;
}

// The first of the three subcode packs with a time code and data.
TEST(DeckStatus, TimecodeOfTheFirstThreePacks)
{
    struct Case {
        const char* name;
        std::function<void(Block&)> fill;
        const char* tc;
    };
    // A pack holds frames, seconds, minutes and hours in that order, as decimal digits in hex: 12
    // 34 56 01 reads as 01:56:34:12. A third pack of 02:00:00:00 tells whether the search stopped
    // at the second. Offset 15 is the fourth pack and is not looked at.
    const Case cases[] = {
        {"none", [](Block&) {}, "none"},
        {"first pack without data, second pack counts",
         [](Block& b) {
             PutPack(b, 0, 0x13, 0xFF, 0xFF, 0xFF, 0xFF);
             PutPack(b, 5, 0x13, 0x12, 0x34, 0x56, 0x01);
             PutPack(b, 10, 0x13, 0x00, 0x00, 0x00, 0x02);
         },
         "01:56:34:12"},
        {"another header is skipped",
         [](Block& b) {
             PutPack(b, 5, 0x14, 0x12, 0x34, 0x56, 0x01);
             PutPack(b, 10, 0x13, 0x00, 0x00, 0x00, 0x02);
         },
         "02:00:00:00"},
        {"only the first three packs count", [](Block& b) { PutPack(b, 15, 0x13, 0, 0, 0, 0); }, "none"},
    };
    for (const Case& c : cases) {
        Block b = Blank();
        c.fill(b);
        EXPECT_EQ(Tc(b), c.tc) << c.name;
    }
}

TEST(DeckStatus, SourceSignatureOfTheVauxSourcePack)
{
    Block b = Blank();
    EXPECT_EQ(ReadDeckStatus(b.data()).sourceSignature, 0u);
    PutPack(b, 85, 0x60, 0x12, 0x34, 0x56, 0x78);
    // The data bytes come back in reverse order with some bits dropped: 0x78 and 0x12 are whole,
    // while 0x56 keeps only 0x40 and 0x34 only 0x04.
    EXPECT_EQ(ReadDeckStatus(b.data()).sourceSignature, 0x78400412u);
    // Overwrites the same place with the same data, so the header alone makes the signature zero.
    PutPack(b, 85, 0x61, 0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(ReadDeckStatus(b.data()).sourceSignature, 0u);
}

// The first pair of its three places that is not all 0xFF.
TEST(DeckStatus, RecordingDates)
{
    const struct {
        const char* name;
        std::size_t datePlace;
        std::uint8_t month;
        std::optional<RecordingDate> date;
    } cases[] = {
        {"VAUX pair at +95", 95, 0x04, RecordingDate{2006, 4, 2, 11, 22, 33}},
        {"second subcode pair at +15", 15, 0x04, RecordingDate{2006, 4, 2, 11, 22, 33}},
        {"first subcode pair at +5", 5, 0x04, RecordingDate{2006, 4, 2, 11, 22, 33}},
        {"month 13 is no data", 95, 0x13, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block b = Blank();
        EXPECT_FALSE(ReadDeckStatus(b.data()).recorded);
        // Day, month and year follow an unused byte, again as decimal digits in hex: 02 04 06 is 2
        // April 2006. The time pack comes 5 bytes later with seconds, minutes and hours, so 33 22
        // 11 is 11:22:33.
        PutPack(b, c.datePlace, 0x62, 0xFF, 0x02, c.month, 0x06);
        PutPack(b, c.datePlace + 5, 0x63, 0xFF, 0x33, 0x22, 0x11);
        EXPECT_EQ(ReadDeckStatus(b.data()).recorded, c.date);
    }
    // An earlier place that holds anything decides, even when it is no date.
    Block b = Blank();
    PutPack(b, 5, 0x62, 0xFF, 0x02, 0x04, 0x06);
    PutPack(b, 10, 0x63, 0xFF, 0x33, 0x22, 0x11);
    // Zeros are not 0xFF, so +95, which is looked at before +5, is chosen. It gives no date, and
    // the good pair at +5 is not used instead.
    PutPack(b, 95, 0x00, 0, 0, 0, 0);
    EXPECT_FALSE(ReadDeckStatus(b.data()).recorded);
}

// The deck's fields in the tail copy.
TEST(DeckStatus, ModeFlagsAndTrackNumber)
{
    Block b = Blank();
    b[0x24E] = 7;
    b[0x25E] = 0x41;
    // The track number sits above bit 0, which is set here to show that it is shifted out. 1234
    // becomes 2469, or 0x09A5, stored low byte first as A5 09 00.
    const std::uint32_t word = 1234u << 1 | 1;
    b[0x248] = word & 0xFF;
    b[0x249] = word >> 8 & 0xFF;
    b[0x24A] = word >> 16 & 0xFF;
    b[0x241] = 0x06;
    const auto s = ReadDeckStatus(b.data());
    EXPECT_TRUE(s.present);
    EXPECT_EQ(s.mode, 7);
    EXPECT_TRUE(s.Answered());
    EXPECT_EQ(s.trackNumber, 1234u);
    EXPECT_EQ(s.audioFormat, 0x06);
    // Only bit 6 (0x40) has gone from 0x41, so that bit decides Answered.
    b[0x25E] = 0x01;
    EXPECT_FALSE(ReadDeckStatus(b.data()).Answered());
    EXPECT_FALSE(ReadDeckStatus(Blank().data()).HasPosition());
}

} // namespace
