/*
 * Checks the functions that read and change DV frames in place: the wide-picture mark and the
 * pause field bits in the control pack of a sequence, and text burnt into the picture. Frames come
 * from the tape simulator, so that the engine's reading can be held against an independent writer.
 * The standard has to be selected before a frame is handled, because the engine takes sequence
 * count and frame size from its global geometry. Live frames and the pause adjustment come from
 * the fake board.
 */
#include "media/packedit.h"

#include "media/dvaudio.h"
#include "media/dvglobals.h"
#include "mediatest.h"
#include "sim/tape.h"

#include <set>

namespace {

using mediatest::Board;
using mediatest::Frame;
using mediatest::UseStandard;

Frame Recorded(bool pal, bool wide)
{
    const auto s = pal ? sim::VideoStandard::PAL : sim::VideoStandard::NTSC;
    Frame f(sim::dv_frame_size(s));
    sim::format_blank_frame(f.data(), s);
    sim::write_video_source(f.data(), s, wide);
    return f;
}

class PackEditTest : public mediatest::MediaTest {};

} // namespace

TEST_F(PackEditTest, WideFramesAndMarkingThem)
{
    for (bool pal : {false, true}) {
        UseStandard(pal);
        Frame narrow = Recorded(pal, false);
        EXPECT_FALSE(IsFrameWide(narrow.data()));
        EXPECT_EQ(sim::read_wide(narrow.data(), pal ? sim::VideoStandard::PAL : sim::VideoStandard::NTSC), false);
        EXPECT_TRUE(IsFrameWide(Recorded(pal, true).data()));
        // A 4:3 frame of system type 1 becomes display mode 7.
        for (int s = 0; s < g_dvEngine.geometry.sequences; ++s)
            narrow[VauxControlOffset(s) + 3] = static_cast<BYTE>((narrow[VauxControlOffset(s) + 3] & ~3) | 1);
        // The loop above has put 1 into the low two bits of the pack's fourth byte; the mark then
        // shows as 7 in the low three bits of its third.
        MarkFrameWide(narrow.data());
        EXPECT_EQ(narrow[VauxControlOffset(1) + 2] & 7, 7);
        EXPECT_TRUE(IsFrameWide(narrow.data()));
        Frame blank(g_dvEngine.geometry.frameSize, 0xFF);
        EXPECT_FALSE(IsFrameWide(blank.data())) << "no pack";
    }
}

TEST_F(PackEditTest, TheLiveFrameIsTheNewestCompleteOne)
{
    Board().ring = {Recorded(false, false), Recorded(false, true), Recorded(false, false)};
    // While frame 2 is being filled, frame 1 is the newest complete one. It is the only wide frame
    // in the ring, so a true answer can come from no other.
    Board().monitoredFrame = 2;
    EXPECT_TRUE(IsLiveFrameWide());
    Board().monitoredFrame = 0;
    EXPECT_FALSE(IsLiveFrameWide());
    Board().monitoredFrame = 0xFFFFFFFFu;
    EXPECT_FALSE(IsLiveFrameWide());
}

TEST_F(PackEditTest, PauseFieldGoesIntoEveryPresentPack)
{
    Frame f = Recorded(false, false);
    f[VauxControlOffset(3)] = 0xFF; // one sequence without the pack
    const BYTE untouched = f[VauxControlOffset(3) + 3];
    Board().adjustments[261] = 2;
    LoadPauseFieldMode();
    ApplyPauseFieldMode(f.data());
    for (int s = 0; s < 10; ++s)
        EXPECT_EQ(f[VauxControlOffset(s) + 3], s == 3 ? untouched : 0x1C) << s;
    // Takes the mode as an argument, not from the loaded adjustment: 1 gives 0x5C where mode 2
    // gave 0x1C, a difference of bit 0x40.
    SetPauseFieldMode(f.data(), 1);
    EXPECT_EQ(f[VauxControlOffset(0) + 3], 0x5C);
    Board().adjustments[261] = 7;
    LoadPauseFieldMode();
    EXPECT_EQ(g_dvEngine.pauseFieldMode, 2) << "other values leave the mode";
    Board().adjustments[261] = 0;
    LoadPauseFieldMode();
    Frame g = Recorded(false, false);
    const Frame before = g;
    // Mode 0 leaves the frame as recorded, byte for byte.
    ApplyPauseFieldMode(g.data());
    EXPECT_EQ(g, before);
}

TEST_F(PackEditTest, BlockOffsetsCoverTheFrameOnce)
{
    std::set<DWORD> pal;
    for (LONG row = 0; row < 72; ++row)
        for (LONG column = 0; column < 90; ++column) {
            const DWORD at = DvBlockOffset625(column, row);
            ASSERT_LT(at + 14, 144000u);
            // Inside a video block, past its 3-byte ID and the macro block header.
            ASSERT_GE((at % 12000) % 80, 4u);
            pal.insert(at);
        }
    // 72 rows of 90 columns are 6480 blocks; a set drops duplicates, so the full count means that
    // no two blocks share an offset.
    EXPECT_EQ(pal.size(), 6480u);
    EXPECT_EQ(DvBlockOffset625(0, 0), 804u);
    std::set<DWORD> ntsc;
    for (LONG row = 0; row < 60; ++row)
        for (LONG column = 0; column < 90; ++column)
            ntsc.insert(DvBlockOffset525(column, row));
    EXPECT_EQ(ntsc.size(), 5400u);
    // The set is ordered, so its last element is the largest offset and bounds the rest.
    EXPECT_LT(*ntsc.rbegin(), 120000u);
}

TEST_F(PackEditTest, BurntInTextWhitensItsGlyphsAndStaysInTheFrame)
{
    UseStandard(true);
    Frame f(144000, 0);
    DrawTextIntoDvFrame(19, 5, "00:00", f.data());
    // The '0' glyph's top row 0x70: columns 1-3 of the first glyph.
    EXPECT_EQ(f[DvBlockOffset625(20, 5)], 125);
    EXPECT_EQ(f[DvBlockOffset625(19, 5)], 0);
    // The colon's dots at glyph column 1, rows 2 and 5; five glyphs 28 columns wide.
    EXPECT_EQ(f[DvBlockOffset625(19 + 12 + 1, 7)], 125);
    // A digit advances 6 columns and the colon 4, so the five glyphs take 6 + 6 + 4 + 6 + 6 = 28.
    // The last zero starts at 19 + 22 = 41, and its top row begins one column further.
    EXPECT_EQ(f[DvBlockOffset625(19 + 28 - 6 + 1, 5)], 125);
    std::size_t whitened = 0;
    for (BYTE b : f)
        whitened += b == 125;
    EXPECT_EQ(whitened, 4u * 16 + 2) << "four zeros of 16 dots and a colon of 2";

    // Clipped at every edge.
    Frame g(144000, 0);
    // Only columns 86 to 89 and rows 68 to 71 remain here, so the first glyph is cut and the
    // second, starting at column 92, falls outside.
    DrawTextIntoDvFrame(86, 68, "88", g.data());
    DrawTextIntoDvFrame(-3, -4, "8", g.data());
    std::size_t inside = 0;
    for (BYTE b : g)
        inside += b == 125;
    EXPECT_GT(inside, 0u);
    WhitenDvBlock(90, 0, g.data());
    WhitenDvBlock(0, 72, g.data());
    UseStandard(false);
    Frame n(120000, 0);
    // NTSC has 60 block rows, so text from row 55 runs over the bottom: a colon's lower dot, at
    // glyph row 5, would be on row 60.
    DrawTextIntoDvFrame(0, 55, "12:34:56:07", n.data());
}
