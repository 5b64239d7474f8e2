/*
 * Checks the conversions between frame numbers, timecode labels and tape positions against fixed
 * values, by round trip and against the tape simulator. Results depend on board state: the video
 * standard, adjustment 260 (drop frame), adjustment 265 (time code packs instead of track numbers)
 * and the info block. A test therefore sets these before it converts, and a later change alters
 * what the same call returns.
 */
#include "media/timecode.h"

#include "mediatest.h"
#include "sim/tape.h"

#include <cstring>
#include <tuple>

namespace {

using mediatest::Board;
using mediatest::UseStandard;

struct Tc {
    WORD h, m, s, f;
    bool operator==(const Tc&) const = default;
};

Tc ToTimecode(DWORD n)
{
    Tc t{};
    FrameToTimecode(n, t.h, t.m, t.s, t.f);
    return t;
}

class TimecodeTest : public mediatest::MediaTest {};

} // namespace

TEST_F(TimecodeTest, DropFrameLabels)
{
    Board().adjustments[260] = 1;
    EXPECT_EQ(ToTimecode(1800), (Tc{0, 1, 0, 2}));
    // Nine of every ten minutes drop two labels: 10 * 1800 - 9 * 2 = 17982, and six such blocks
    // make the hour's 107892.
    EXPECT_EQ(ToTimecode(17982), (Tc{0, 10, 0, 0}));
    EXPECT_EQ(ToTimecode(107892), (Tc{1, 0, 0, 0}));
    EXPECT_EQ(ToTimecode(1799), (Tc{0, 0, 59, 29}));
    // Label 0:01:00;00 does not exist in drop frame; it gives the same frame as ;02.
    EXPECT_EQ(TimecodeToFrame(0, 1, 0, 0), 1800);
    EXPECT_EQ(TimecodeToFrame(0, 1, 0, 2), 1800);
    EXPECT_EQ(TimecodeToFrame(0, 10, 0, 0), 17982);
    // The carry has to come before the drop correction: as 0:01:01;00 this is 1830 - 2 = 1828, not
    // 1830.
    EXPECT_EQ(TimecodeToFrame(0, 0, 61, 0), TimecodeToFrame(0, 1, 1, 0)) << "seconds carry into minutes";
}

TEST_F(TimecodeTest, NonDropAndPal)
{
    EXPECT_EQ(TimecodeToFrame(1, 0, 0, 0), 108000);
    EXPECT_EQ(TimecodeToFrame(0, 0, 61, 0), 61 * 30) << "not normalised";
    EXPECT_EQ(TimecodeToFrame(1000, 0, 0, 0), 108000000);
    // 20000 hours are 2,160,000,000 frames, more than a LONG holds, so the result is -1 and not a
    // wrapped number.
    EXPECT_EQ(TimecodeToFrame(20000, 0, 0, 0), -1);
    UseStandard(true);
    Board().adjustments[260] = 1; // drop frame does not apply to PAL
    EXPECT_EQ(ToTimecode(90000), (Tc{1, 0, 0, 0}));
    EXPECT_EQ(TimecodeToFrame(1, 0, 0, 0), 90000);
}

TEST_F(TimecodeTest, EveryFrameOfADayRoundTrips)
{
    struct Form {
        bool pal;
        DWORD drop;
        DWORD framesPerDay;
    } forms[] = {{false, 1, 24 * 107892}, {false, 0, 24 * 108000}, {true, 0, 24 * 90000}};
    for (const Form& form : forms) {
        UseStandard(form.pal);
        Board().adjustments[260] = form.drop;
        Tc previous{};
        for (DWORD n = 0; n < form.framesPerDay; ++n) {
            const Tc t = ToTimecode(n);
            ASSERT_EQ(TimecodeToFrame(t.h, t.m, t.s, t.f), LONG(n)) << n;
            if (n > 0) {
                // Labels must rise strictly; frame 0 is left out because previous still equals its
                // label.
                ASSERT_TRUE(std::tie(t.h, t.m, t.s, t.f) > std::tie(previous.h, previous.m, previous.s, previous.f));
            }
            ASSERT_LT(t.f, form.pal ? 25 : 30);
            ASSERT_LT(t.s, 60);
            ASSERT_LT(t.m, 60);
            ASSERT_LT(t.h, 24);
            if (form.drop) {
                ASSERT_FALSE(t.m % 10 != 0 && t.s == 0 && t.f < 2) << "a dropped label at " << n;
            }
            previous = t;
        }
        // The tape maker numbers its frames the same way.
        const sim::TapeTimecode tapes = sim::timecode_from_frame(
            123456, form.pal ? sim::VideoStandard::PAL : sim::VideoStandard::NTSC, form.drop == 1);
        // In drop frame this is 1:08:39;10, label count 123580 less 2 for each of 62 minutes.
        const Tc ours = ToTimecode(123456);
        EXPECT_EQ(ours, (Tc{WORD(tapes.hours), WORD(tapes.minutes), WORD(tapes.seconds), WORD(tapes.frames)}));
    }
}

TEST_F(TimecodeTest, TapePositionsFromTrackNumbers)
{
    BYTE* info = Board().infoBlock.data();
    const auto setFormat = [info](BYTE bits) { info[579] = bits; };
    const auto setTrack = [info](DWORD track) {
        // The number sits above bit 0 and is stored low byte first: 100 becomes 200, bytes C8 00
        // 00 00.
        const DWORD word = track << 1;
        for (int i = 0; i < 4; ++i)
            info[584 + i] = BYTE(word >> 8 * i);
    };
    setFormat(0x80);
    EXPECT_EQ(TrackNumberToFrame(100), 15);
    EXPECT_EQ(TrackNumberToFrame(0x7FFFFF), -1);
    setTrack(100);
    // With a null frame the position comes from the board's info block.
    EXPECT_EQ(TapePositionFromSubcode(nullptr), 15);
    setTrack(0x7FFFFF);
    EXPECT_EQ(TapePositionFromSubcode(nullptr), -1);
    // A frame too large for 23 bits gives the all-ones value, which converts back to -1.
    EXPECT_EQ(FrameToTrackNumber(0xFFFFFFFFu), 0x7FFFFFu);
    for (bool pal : {false, true}) {
        UseStandard(pal);
        for (BYTE bits : {0x00, 0x40, 0x80, 0xC0}) {
            setFormat(bits);
            // Frames whose track numbers are whole in every format.
            for (DWORD n : {0u, 5u, 15u, 100u, 12345u})
                EXPECT_EQ(TrackNumberToFrame(FrameToTrackNumber(n)), LONG(n)) << pal << int(bits) << n;
        }
    }
    UseStandard(true);
    setFormat(0xC0);
    EXPECT_EQ(TrackNumberToFrame(1200), 100);

    // What a frame carries in its subcode IDs.
    mediatest::Frame frame(144000);
    sim::format_blank_frame(frame.data(), sim::VideoStandard::PAL);
    sim::write_track_number(frame.data(), sim::VideoStandard::PAL, 0x5A5A5);
    EXPECT_EQ(FrameTrackNumber(frame.data()), 0x5A5A5u);
}

TEST_F(TimecodeTest, TapePositionsFromTimeCodePacks)
{
    Board().adjustments[265] = 1;
    Board().adjustments[260] = 1;
    mediatest::Frame frame(120000);
    sim::format_blank_frame(frame.data(), sim::VideoStandard::NTSC);
    EXPECT_EQ(TapePositionFromSubcode(frame.data()), -1) << "no packs";
    sim::write_subcode_timecode(frame.data(), sim::VideoStandard::NTSC, {0, 1, 0, 2, true});
    // Drop frame makes this label 1800; counted without drops it would be 1802.
    EXPECT_EQ(TapePositionFromSubcode(frame.data()), 1800);
    frame[86 + 4] = 0xFF; // first pack invalid: the next one counts
    EXPECT_EQ(TapePositionFromSubcode(frame.data()), 1800);

    BYTE* info = Board().infoBlock.data();
    const BYTE pack[5] = {0x13, 0x05, 0x00, 0x10, 0x01}; // 01:10:00;05
    std::memcpy(info + 5, pack, 5);
    info[4] = 0xFF;
    // The pack's digits are BCD, so 0x10 is ten minutes: 107892 + 17982 + 5 = 125879.
    EXPECT_EQ(TapePositionFromSubcode(nullptr), TimecodeToFrame(1, 10, 0, 5));
    EXPECT_EQ(TrackNumberToFrame(12345), TimecodeToFrame(1, 10, 0, 5)) << "the track number is ignored";
    // Without 0x13 in its first byte the pack is no time code, so the position is unknown.
    info[5] = 0;
    EXPECT_EQ(TapePositionFromSubcode(nullptr), -1);
}
