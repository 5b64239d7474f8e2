// The DV information block parsed from frames built for each case.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "rig.h"

namespace kovadrv::testing {
namespace {

using Edit = std::function<void(std::uint8_t* frame, int sequences)>;

// Parses one frame through the interrupt routine of a rig without a device.
class Parse {
public:
    explicit Parse(sim::VideoStandard standard) : standard_(standard)
    {
        // Without a device, frames get into the ring only through run(), and the routine runs only
        // when a test calls it.
        RigOptions o;
        o.deck = sim::DeckKind::NoDevice;
        o.standard = standard;
        rig_ = std::make_unique<Rig>(o);
    }

    // Returns the rig's own information block, not a copy: the next run, or a direct call of the
    // interrupt routine, changes what the pointer shows. Values to be compared across runs must be
    // checked before the next one.
    const std::uint8_t* run(const Edit& edit)
    {
        // A fresh frame for each run, so edits do not add up; what does carry over from run to run
        // is the information block.
        auto frame = make_test_frame(standard_, 0, {1, 2, 3, 4}, 48000);
        edit(frame.data(), sim::dv_sequence_count(standard_));
        // The engine moves on to the next slot: the one before is parsed.
        std::memcpy(rig_->buffer() + KOVA_FRAME_RING + slot_ * frame.size(), frame.data(), frame.size());
        // The slot advances before it is published: a frame copied to slot 0 is parsed with the
        // engine's index at 1. The modulo keeps the index within the ring, as the routine expects.
        slot_ = (slot_ + 1) % rig_->driver().num_frames();
        rig_->work_word(KOVA_WORK_SLOT_INDEX) = slot_;
        rig_->driver().interrupt_body();
        return rig_->info();
    }
    Rig& rig() { return *rig_; }

private:
    sim::VideoStandard standard_;
    std::unique_ptr<Rig> rig_;
    std::uint32_t slot_ = 0;
};

// An absent pack reads as 0xFF bytes in the block, so this is the test for "nothing found".
bool all_ff(const std::uint8_t* p, std::size_t n)
{
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0xFF; });
}

TEST(DvInfo, VauxPacksAndTheirAbsence)
{
    Parse parse(sim::VideoStandard::NTSC);
    const std::uint8_t* info = parse.run([](std::uint8_t*, int) {});
    EXPECT_EQ(info[0x055], 0x60);
    EXPECT_EQ(info[0x05F], 0x62);
    EXPECT_EQ(info[0x064], 0x63);
    // Packs lie five bytes apart from 0x055 on. The one at 0x05A, between the source pack and the
    // date, is not in the test frame and must read as empty.
    EXPECT_TRUE(all_ff(info + 0x05A, 5));
    EXPECT_TRUE(all_ff(info + 0x069, 0x14F - 0x069));

    info = parse.run([](std::uint8_t* frame, int sequences) {
        for (int i = 0; i < sequences; ++i)
            for (int block : {240, 320, 400})
                frame[12000 * i + block] = 0x1F; // not a VAUX section
    });
    // The same rig parsed these packs a moment ago, so they must be cleared and not merely left
    // unwritten. The ten bytes from 0x05F cover both date and time.
    EXPECT_TRUE(all_ff(info + 0x055, 5));
    EXPECT_TRUE(all_ff(info + 0x05F, 10));
}

TEST(DvInfo, SubcodePackFromTheSecondBlockWhenTheFirstIsEmpty)
{
    Parse parse(sim::VideoStandard::NTSC);
    const std::uint8_t* info = parse.run([](std::uint8_t* frame, int sequences) {
        // Blanks only the header of sync block 3's pack in the first subcode block, byte 80 + 6 +
        // 24 = 110 of the sequence. The copy in the second block, at byte 190, is left to be
        // found.
        for (int i = 0; i < sequences; ++i)
            frame[12000 * i + 80 + 6 + 8 * 3] = 0xFF;
    });
    // The timecode 1:02:03:04 in pack order: header 0x13, then frames, seconds, minutes and hours.
    const std::uint8_t tc[5] = {0x13, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(info, tc, 5), 0);
    EXPECT_TRUE(all_ff(info + 0x019, 0x055 - 0x019));
}

TEST(DvInfo, HalvesFollowTheSequenceCount)
{
    // Sync block 4 only in sequence 5: the first half on PAL, the second on NTSC.
    auto edit = [](std::uint8_t* frame, int sequences) {
        // Empties the pack in both blocks of all sequences first, so that the marked one written
        // afterwards is the only one to find.
        for (int i = 0; i < sequences; ++i)
            for (int block : {80, 160})
                frame[12000 * i + block + 6 + 8 * 4] = 0xFF;
        std::uint8_t* pack = frame + 12000 * 5 + 80 + 6 + 8 * 4;
        const std::uint8_t marked[5] = {0x14, 1, 2, 3, 4};
        std::memcpy(pack, marked, 5);
    };
    {
        Parse parse(sim::VideoStandard::PAL);
        const std::uint8_t* info = parse.run(edit);
        // PAL has 12 sequences, so its first half is 0 to 5 and includes sequence 5. NTSC has 10,
        // which puts sequence 5 at the start of the second half. The first half's pack goes to
        // 0x005, the second half's to 0x00F.
        EXPECT_EQ(info[0x005], 0x14);
        EXPECT_TRUE(all_ff(info + 0x00F, 5));
    }
    {
        Parse parse(sim::VideoStandard::NTSC);
        const std::uint8_t* info = parse.run(edit);
        EXPECT_TRUE(all_ff(info + 0x005, 5));
        EXPECT_EQ(info[0x00F], 0x14);
    }
}

TEST(DvInfo, AudioFormatFromTheAauxSourcePacks)
{
    struct Case {
        std::uint8_t byte4;
        std::uint8_t format;
    };
    Parse parse(sim::VideoStandard::NTSC);
    // In these cases bits 4-3 of the pack's byte 4 give the format's low two bits, and a 1 in bits
    // 2-0 adds 4: 0x11 gives 2 + 4 = 0x06, while 0x3A gives 3. The top two bits do not count, so
    // 0xC0 gives 0.
    for (const Case& c : {Case{0x08, 0x01}, Case{0x11, 0x06}, Case{0x10, 0x02}, Case{0x3A, 0x03}, Case{0xC0, 0x00}}) {
        const std::uint8_t* info = parse.run([&](std::uint8_t* frame, int sequences) {
            for (int i = 0; i < sequences; ++i)
                for (int k = 0; k < 9; ++k) {
                    // The nine audio blocks are 1280 bytes apart from byte 480, each with its pack
                    // after 3 ID bytes. Only source packs (0x50) are changed, as other packs use
                    // byte 4 differently.
                    std::uint8_t* pack = frame + 12000 * i + 483 + 1280 * k;
                    if (pack[0] == 0x50)
                        pack[4] = c.byte4;
                }
        });
        EXPECT_EQ(info[KOVA_INFO_COPY_AUDIO_FORMAT], c.format) << int(c.byte4);
    }
    // Without a usable pack the byte keeps its value.
    const std::uint8_t* info = parse.run([](std::uint8_t* frame, int sequences) {
        for (int i = 0; i < sequences; ++i)
            for (int k = 0; k < 9; ++k)
                frame[12000 * i + 483 + 1280 * k + 4] = 0xFF;
    });
    // The loop's last case, 0xC0, left 0x00 here, and that is the value kept.
    EXPECT_EQ(info[KOVA_INFO_COPY_AUDIO_FORMAT], 0x00);
}

TEST(DvInfo, TrackNumberFromTheSyncBlockIds)
{
    Parse parse(sim::VideoStandard::NTSC);
    const std::uint8_t* info = parse.run([](std::uint8_t*, int) {});
    // The number sits above a flag in bit 0: 1000 gives 2001, or 0x7D1, stored low byte first as
    // D1 07 00.
    const std::uint32_t word = (1000u << 1) | 1;
    EXPECT_EQ(info[0x1C8], word & 0xFF);
    EXPECT_EQ(info[0x1C9], (word >> 8) & 0xFF);
    EXPECT_EQ(info[0x1CA], (word >> 16) & 0xFF);

    info = parse.run([](std::uint8_t* frame, int sequences) {
        for (int i = 0; i < sequences; ++i)
            for (int block : {80, 160})
                for (int k = 0; k < 6; ++k) {
                    frame[12000 * i + block + 3 + 8 * k] = 0xFF;
                    frame[12000 * i + block + 4 + 8 * k] = 0xFF;
                }
    });
    EXPECT_TRUE(all_ff(info + 0x1C8, 3));
}

TEST(DvInfo, NoFrameClearsAndABadHeaderKeepsTheFields)
{
    Parse parse(sim::VideoStandard::NTSC);
    const std::uint8_t* info = parse.run([](std::uint8_t*, int) {});
    // The checks below need fields that are filled, or neither "kept" nor "cleared" would mean
    // anything.
    ASSERT_EQ(info[0], 0x13);

    info = parse.run([](std::uint8_t* frame, int) { frame[1] = 0x17; });
    EXPECT_EQ(info[0], 0x13) << "a frame that is not sequence 0's header changes nothing";
    EXPECT_EQ(info[0x1C8], ((1000u << 1) | 1) & 0xFF);

    // The routine is called directly, since run() would put another frame into the ring.
    parse.rig().work_word(KOVA_WORK_NO_FRAME) = 1;
    parse.rig().driver().interrupt_body();
    EXPECT_TRUE(all_ff(info, 0x14F));
    // The track number lies beyond the 0x14F bytes checked above and is cleared separately.
    EXPECT_TRUE(all_ff(info + 0x1C8, 3));
    EXPECT_EQ(KovaShared(parse.rig().status().frameArrived).load(), 0u);
    // The routine takes the flag back itself, so one request clears the block once.
    EXPECT_EQ(parse.rig().work_word(KOVA_WORK_NO_FRAME), 0u);
    // The tail is still renewed.
    EXPECT_EQ(std::memcmp(info + 0x200, info + 0x180, 0x80), 0);
}

} // namespace
} // namespace kovadrv::testing
