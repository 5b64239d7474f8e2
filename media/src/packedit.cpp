/*
 * Edits compressed DV frames in place, without decoding them. One group of functions reads or
 * rewrites the source-control pack of each sequence, for the wide flag and the pause field. The
 * other draws text by whitening whole 8x8 blocks, with the offset functions mapping a block's
 * place in the picture to its bytes. Both depend on g_dvEngine.geometry matching the frame.
 */
#include "media/packedit.h"

#include "media/devicelink.h"
#include "media/dvaudio.h"
#include "media/dvglobals.h"

namespace {

constexpr LONG kBlockColumns = 90;
constexpr BYTE kPauseField1 = 0x5C;
constexpr BYTE kPauseField2 = 0x1C;

// Each row is a bit mask with its leftmost dot in bit 7. The width counts blocks and includes the
// empty column after the character.
struct Glyph {
    char c;
    int width;
    BYTE rows[7];
};

constexpr Glyph kFont[] = {
    {'0', 6, {0x70, 0x88, 0x88, 0x88, 0x88, 0x88, 0x70}}, {'1', 6, {0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70}},
    {'2', 6, {0x70, 0x88, 0x08, 0x10, 0x20, 0x40, 0xF8}}, {'3', 6, {0xF8, 0x10, 0x20, 0x10, 0x08, 0x88, 0x70}},
    {'4', 6, {0x10, 0x30, 0x50, 0x90, 0xF8, 0x10, 0x10}}, {'5', 6, {0xF8, 0x80, 0xF0, 0x08, 0x08, 0x88, 0x70}},
    {'6', 6, {0x30, 0x40, 0x80, 0xF0, 0x88, 0x88, 0x70}}, {'7', 6, {0xF8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40}},
    {'8', 6, {0x70, 0x88, 0x88, 0x70, 0x88, 0x88, 0x70}}, {'9', 6, {0x70, 0x88, 0x88, 0x78, 0x08, 0x10, 0x60}},
    {':', 4, {0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x00}}, {'.', 4, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}},
    {'-', 6, {0x00, 0x00, 0x00, 0xF8, 0x00, 0x00, 0x00}},
};
constexpr Glyph kGap = {' ', 6, {}};

const Glyph& GlyphOf(char c)
{
    for (const Glyph& g : kFont)
        if (g.c == c)
            return g;
    return kGap;
}

LONG BlockRows() { return g_dvEngine.geometry.pal ? 72 : 60; }

// Every sequence's present source-control pack.
template <typename Fn>
void ForEachControlPack(BYTE* frame, Fn fn)
{
    for (int s = 0; s < g_dvEngine.geometry.sequences; ++s) {
        BYTE* pack = frame + VauxControlOffset(s);
        // A sequence without this pack header is skipped, so other data in that place is not
        // overwritten.
        if (pack[0] == 0x61)
            fn(pack);
    }
}

// Super-block columns are taken in the order 2, 1, 3, 0, 4 by each video segment.
constexpr DWORD kSuperColumnOffset[5] = {240, 80, 0, 160, 320};

DWORD MacroBlockOffset(int sequence, int superColumn, int k, int block)
{
    // A sequence is 12000 bytes. Video segments are 400 bytes apart, and every third is followed
    // by an 80-byte audio block, hence 3 x 400 + 80 = 1280. The first macro block's data starts at
    // 564: 480 bytes of leading blocks, 80 of audio and 4 before the coefficients. Segment 4 adds
    // 400 + 1280.
    return 12000u * sequence + kSuperColumnOffset[superColumn] + 400u * (k % 3) + 1280u * (k / 3) + 14u * block +
           564u;
}

} // namespace

bool IsFrameWide(const BYTE* frame)
{
    for (int s = 0; s < g_dvEngine.geometry.sequences; ++s) {
        const BYTE* pack = frame + VauxControlOffset(s);
        if (pack[0] == 0x61)
            return IsWideControlPack(pack);
    }
    return false;
}

bool IsLiveFrameWide()
{
    const DWORD n = EngineMonitoredFrame();
    if (n == 0xFFFFFFFFu)
        return false;
    // Looks at the frame before the monitored one; at 0 there is none, and subtracting would wrap
    // around.
    const BYTE* frame = EngineMonitoredFrameAddr(n == 0 ? 0 : n - 1);
    return frame && IsFrameWide(frame);
}

void MarkFrameWide(BYTE* frame)
{
    ForEachControlPack(frame, [](BYTE* pack) {
        // The low two bits of pack[3] decide which code means wide: for 0 the low three bits of
        // pack[2] become 010, for 1 they become 111. Other values are left alone.
        if ((pack[3] & 0x03) == 0)
            pack[2] = static_cast<BYTE>((pack[2] & ~0x05) | 0x02);
        else if ((pack[3] & 0x03) == 1)
            pack[2] |= 0x07;
    });
}

void LoadPauseFieldMode()
{
    switch (EngineGetAdjustment(kAdjustPauseField)) {
    case 0:
        g_dvEngine.pauseFieldMode = 0;
        break;
    case 1:
        g_dvEngine.pauseFieldMode = 1;
        g_dvEngine.pauseFieldByte = kPauseField1;
        break;
    case 2:
        g_dvEngine.pauseFieldMode = 2;
        g_dvEngine.pauseFieldByte = kPauseField2;
        break;
    default:
        // An unknown setting keeps the earlier mode and byte.
        break;
    }
}

void ApplyPauseFieldMode(BYTE* frame)
{
    if (g_dvEngine.pauseFieldMode == 0 || !frame)
        return;
    const BYTE value = g_dvEngine.pauseFieldByte;
    // The whole byte is replaced, including the two bits MarkFrameWide tests, so the order of the
    // two edits matters.
    ForEachControlPack(frame, [value](BYTE* pack) { pack[3] = value; });
}

// Uses the mode given and leaves the engine's stored pause mode unchanged.
void SetPauseFieldMode(BYTE* frame, LONG mode)
{
    if (!frame || (mode != 1 && mode != 2))
        return;
    const BYTE value = mode == 1 ? kPauseField1 : kPauseField2;
    ForEachControlPack(frame, [value](BYTE* pack) { pack[3] = value; });
}

// Positions count 8x8 blocks, not pixels. Unlit dots keep the picture, and a character without a
// glyph just leaves a gap of 6.
void DrawTextIntoDvFrame(LONG column, LONG row, const std::string& text, BYTE* frame)
{
    for (char c : text) {
        const Glyph& glyph = GlyphOf(c);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < glyph.width; ++x)
                if (glyph.rows[y] & (0x80 >> x))
                    WhitenDvBlock(column + x, row + y, frame);
        column += glyph.width;
    }
}

void WhitenDvBlock(LONG column, LONG row, BYTE* frame)
{
    // Text running over the edge is cut here; the offset functions do no range check and would hit
    // another block.
    if (column < 0 || column >= kBlockColumns || row < 0 || row >= BlockRows())
        return;
    BYTE* block = frame + (g_dvEngine.geometry.pal ? DvBlockOffset625(column, row) : DvBlockOffset525(column, row));
    // DC coefficient 250 (a white dot); the mode and class bits stay.
    block[0] = 125;
    // The DC value has nine bits, the lowest in the top bit of this byte: 125 x 2 + 0 = 250.
    block[1] &= 0x7F;
}

DWORD DvBlockOffset625(LONG column, LONG row)
{
    static constexpr int kSequenceShift[5] = {0, 6, 10, 4, 8};
    const int j = column / 18;
    const int i = row / 6;
    const int m = (column % 18) / 2;
    const int r = (row % 6) / 2;
    // Macro blocks run down one column and up the next: 0, 1, 2, then 5, 4, 3. Column 20, row 7
    // gives k = 5 in sequence 7.
    const int k = m % 2 == 0 ? 6 * (m / 2) + r : 6 * (m / 2) + 5 - r;
    const int s = (i + kSequenceShift[j]) % 12;
    return MacroBlockOffset(s, j, k, 2 * (row % 2) + column % 2);
}

DWORD DvBlockOffset525(LONG column, LONG row)
{
    static constexpr int kSequenceShift[5] = {10, 4, 8, 2, 6};
    const int b = column % 36;
    int j = 2 * (column / 36);
    const int e = row % 6;
    const int i = row / 6;
    int y = column % 4;
    int k;
    // Here macro blocks are four blocks wide and one high, again snaking down and up. Column 50,
    // row 10 has b = 14 and e = 4, so k = 23 - 4 = 19, in sequence (1 + 8) % 10 = 9.
    if (b < 16) {
        static constexpr int kBase[4] = {0, 11, 12, 23};
        k = b / 4 % 2 == 0 ? kBase[b / 4] + e : kBase[b / 4] - e;
    } else if (b < 20) {
        if (j == 4) {
            // The right-most two block columns hold 2×2 macro blocks.
            k = e / 2 + 24;
            y = 2 * (row % 2) + column % 2;
        } else if (e < 3) {
            // Two super blocks share this macro block column: the upper three rows end the left
            // one as 24 to 26, the lower three begin the right one as 0 to 2.
            k = e + 24;
        } else {
            k = e - 3;
            ++j;
        }
    } else {
        static constexpr int kBase[4] = {8, 9, 20, 21};
        ++j;
        const int q = (b - 20) / 4;
        k = q % 2 == 0 ? kBase[q] - e : kBase[q] + e;
    }
    const int s = (i + kSequenceShift[j]) % 10;
    return MacroBlockOffset(s, j, k, y);
}
