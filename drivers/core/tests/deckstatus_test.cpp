// The deck's status as the applications read it, from blocks the driver
// wrote: both sides of the information block's layout must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "kovadrv/deckstatus.h"
#include "rig.h"

namespace kovadrv::testing {
namespace {

using kovadrv::DeckStatus;
using kovadrv::ReadDeckStatus;
using kovadrv::RecordingDate;
using Edit = std::function<void(std::uint8_t* frame, int sequences)>;

// Every VAUX pack with header `header` of the frame.
void EachVauxPack(std::uint8_t* frame, int sequences, std::uint8_t header,
                  const std::function<void(std::uint8_t*)>& change)
{
    // The three VAUX blocks start at bytes 240, 320 and 400 of each 12000-byte sequence. A block
    // has 3 ID bytes and then 15 packs of 5 bytes, so pack 2 of block 320 in sequence 1 is at
    // 12000 + 320 + 3 + 10 = 12333.
    for (int i = 0; i < sequences; ++i)
        for (int block : {240, 320, 400})
            for (int k = 0; k < 15; ++k)
                if (std::uint8_t* pack = frame + 12000 * i + block + 3 + 5 * k; pack[0] == header)
                    change(pack);
}

// Blanks the 5-byte pack of sync block `sync` (0 to 5) in both subcode blocks of each sequence.
// The ID bytes ahead of the pack stay, and the track number with them, so a frame without these
// packs still reads as track 1000.
void ClearSubcodePacks(std::uint8_t* frame, int sequences, int sync)
{
    for (int i = 0; i < sequences; ++i)
        for (int block : {80, 160})
            std::memset(frame + 12000 * i + block + 6 + 8 * sync, 0xFF, 5);
}

TEST(DeckStatus, FramePacksAsTheDriverLaysThemOut)
{
    struct Case {
        const char* name;
        Edit edit;
        bool timecode;
        std::optional<RecordingDate> recorded;
        bool source;
        std::uint32_t track;
    };
    // The test frame carries this date twice, in VAUX and in the subcode. The second and third
    // cases take away one of them and expect the same date from the other.
    const RecordingDate kRecorded{2023, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"as recorded", [](std::uint8_t*, int) {}, true, kRecorded, true, 1000},
        {"no VAUX packs: the date from the subcode",
         [](std::uint8_t* frame, int sequences) {
             // Only the section's ID byte changes and the packs stay in place, so this case fails
             // if the parser goes by pack headers alone.
             for (int i = 0; i < sequences; ++i)
                 for (int block : {240, 320, 400})
                     frame[12000 * i + block] = 0x1F;
         },
         true, kRecorded, false, 1000},
        {"no subcode packs: the date from VAUX",
         [](std::uint8_t* frame, int sequences) {
             for (int sync : {3, 4, 5})
                 ClearSubcodePacks(frame, sequences, sync);
         },
         false, kRecorded, true, 1000},
        {"month out of range",
         [](std::uint8_t* frame, int sequences) {
             // 0x13 is BCD for month 13. The subcode still holds a good date, so the empty result
             // also shows that a bad VAUX date is not replaced by that one.
             EachVauxPack(frame, sequences, 0x62, [](std::uint8_t* p) { p[3] = 0x13; });
         },
         true, std::nullopt, true, 1000},
        {"no track number",
         [](std::uint8_t* frame, int sequences) {
             // The track number is spread over bytes 3 and 4 of the 8-byte sync blocks. Their
             // packs begin at byte 6, so timecode and date survive.
             for (int i = 0; i < sequences; ++i)
                 for (int block : {80, 160})
                     for (int k = 0; k < 6; ++k)
                         std::memset(frame + 12000 * i + block + 3 + 8 * k, 0xFF, 2);
         },
         true, kRecorded, true, kovadrv::kNoTrackNumber},
    };
    for (auto standard : {sim::VideoStandard::NTSC, sim::VideoStandard::PAL}) {
        RigOptions o;
        o.deck = sim::DeckKind::NoDevice;
        o.standard = standard;
        Rig rig(o);
        std::uint32_t slot = 0;
        // The cases share one rig, so each block is parsed over the last one and a field wrongly
        // left standing shows up in the next case.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto frame = make_test_frame(standard, 0, {1, 2, 3, 4}, 48000);
            // Read before the edit, which may blank the packs it comes from.
            const auto expectedTc = sim::read_subcode_timecode(frame.data(), standard);
            ASSERT_TRUE(expectedTc);
            c.edit(frame.data(), sim::dv_sequence_count(standard));
            // The driver parses the slot before the engine's.
            std::memcpy(rig.buffer() + KOVA_FRAME_RING + slot * frame.size(), frame.data(), frame.size());
            // The first case puts its frame in slot 0 and the engine at 1. The wrap at the ring's
            // end lets the last slot be parsed with the engine back at 0.
            slot = (slot + 1) % rig.driver().num_frames();
            rig.work_word(KOVA_WORK_SLOT_INDEX) = slot;
            rig.driver().interrupt_body();

            const DeckStatus s = ReadDeckStatus(rig.info());
            // Fatal on a mismatch, because the timecode is dereferenced below.
            ASSERT_EQ(s.timecode.has_value(), c.timecode);
            if (c.timecode) {
                EXPECT_EQ((std::array{s.timecode->hours, std::int64_t{s.timecode->minutes},
                                      std::int64_t{s.timecode->seconds}, std::int64_t{s.timecode->frames}}),
                          (std::array<std::int64_t, 4>{expectedTc->hours, expectedTc->minutes, expectedTc->seconds,
                                                       expectedTc->frames}));
            }
            EXPECT_EQ(s.recorded, c.recorded);
            EXPECT_EQ(s.sourceSignature != 0, c.source);
            // 0x60 is the source pack's own header; 0xFF marks a pack that was not found.
            EXPECT_EQ(s.sourcePack[0], c.source ? 0x60 : 0xFF);
            EXPECT_EQ(s.trackNumber, c.track);
            EXPECT_EQ(s.audioFormat, 0x00) << "48 kHz, 16-bit";
        }
    }
}

TEST(DeckStatus, DeckModeAndAnswerFromTheTransportState)
{
    const auto rig = connected_rig_on_recorded_tape();
    ASSERT_TRUE(rig) << "the deck was not found";
    EXPECT_EQ(ReadDeckStatus(rig->info()).mode, 2) << "stopped";

    rig->post_command({0x00, 0x20, 0xC3, 0x75}, false, 0);
    // Answer, mode and position are waited for in turn, each with its own limit, and the first one
    // that fails to come ends the test.
    ASSERT_TRUE(rig->step_until([&] { return ReadDeckStatus(rig->info()).Answered(); }, 20));
    ASSERT_TRUE(rig->step_until([&] { return ReadDeckStatus(rig->info()).mode == 7; }, 20)) << "playing";
    ASSERT_TRUE(rig->step_until([&] { return ReadDeckStatus(rig->info()).HasPosition(); }, 30));
}

TEST(DeckStatus, NoBlockReadsAsNoDeck)
{
    // A null block must give the defaults and not be read from.
    const DeckStatus s = ReadDeckStatus(nullptr);
    EXPECT_FALSE(s.present);
    EXPECT_EQ(s.mode, 0);
    EXPECT_FALSE(s.Answered());
    EXPECT_FALSE(s.HasPosition());
    EXPECT_FALSE(s.timecode);
    EXPECT_FALSE(s.recorded);
}

} // namespace
} // namespace kovadrv::testing
