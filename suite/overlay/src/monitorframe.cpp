/*
 * Reads the timecode and picture shape out of raw DV frames, works out 16:9 bands inside a window,
 * and shrinks decoded 4:2:2 pictures in software. The functions keep no state: input arrives as
 * arguments and leaves as a result or as bytes in the caller's surface. Both reducers write their
 * own black through FillBlack, so the caller need not clear the area they cover. UYVY is handled
 * apart, and any other format value is treated as YUY2.
 */
#include "suite/monitorframe.h"

#include "dv/dvformat.h"
#include "media/timecode.h"

#include <algorithm>
#include <cstring>

namespace overlaywnd {

namespace {

constexpr BYTE kSourceControlPack = 0x61;
// Sync blocks 0, 2, 3 and 5 of the first subcode DIF block.
constexpr int kTimecodeSyncBlocks[] = {0, 2, 3, 5};

bool IsLuma(int format, int byte) { return format == kFormatUyvy ? (byte & 1) == 1 : (byte & 1) == 0; }

// The sum of the four like samples that output byte j of pixel pair k
// takes from one source row: two luma samples of one source pair, or the
// chroma byte of two neighbouring pairs.
int RowSum(const BYTE* row, int k, int j, int format)
{
    if (IsLuma(format, j)) {
        const BYTE* pair = row + 4 * (2 * k + (j >> 1));
        return format == kFormatUyvy ? pair[1] + pair[3] : pair[0] + pair[2];
    }
    return row[4 * (2 * k) + j] + row[4 * (2 * k + 1) + j];
}

// Chroma is set to its neutral 128, since 0 there would show as green. Padding between the row's
// end and the pitch is left as it was.
void FillBlack(BYTE* surface, int pitch, int width, int height, int format)
{
    for (int y = 0; y < height; ++y) {
        BYTE* row = surface + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < width * 2; ++x)
            row[x] = IsLuma(format, x & 3) ? 0 : 128;
    }
}

// Output row k of the 192 picture rows: (weight x row a + (256 - weight) x
// row b) >> 8, rows counted from the top of the source.
struct RowBlend {
    int a, b, weight;
};

RowBlend NavigatorRow(int k, bool pal)
{
    if (pal) {
        // PAL turns three source rows into two, each about two thirds (170 / 256) outer row and
        // one third middle row. Row 191 falls in group 285 and blends rows 287 and 286, the last
        // of 288.
        const int group = k / 2 * 3;
        return k % 2 == 0 ? RowBlend{group, group + 1, 170} : RowBlend{group + 2, group + 1, 170};
    }
    // Rows 0-2 and 6-8 of each fifteen copied, the other three triples made two.
    static constexpr RowBlend kNtscBlock[12] = {{0, 0, 256},   {1, 1, 256},   {2, 2, 256},  {3, 4, 170},
                                                {5, 4, 170},   {6, 6, 256},   {7, 7, 256},  {8, 8, 256},
                                                {9, 10, 170},  {11, 10, 170}, {12, 13, 170}, {14, 13, 170}};
    // NTSC turns fifteen rows into twelve, so 192 rows use up 240: row 191 is entry 11 of the
    // block at 225 and blends rows 239 and 238. A weight of 256 returns row a unchanged.
    const RowBlend b = kNtscBlock[k % 12];
    const int block = k / 12 * 15;
    return {block + b.a, block + b.b, b.weight};
}

// Like samples of a group: in 36 pixels, 36 luma and 18 of each chroma.
// Output sample j of outCount sits at j x inCount / outCount.
int ResampleLike(const int* samples, int inCount, int outCount, int j)
{
    // Fixed point with eight fraction bits. For 36 samples into 26, j = 1 gives 9216 / 26 = 354,
    // which is sample 1 at weight 158 plus sample 2 at weight 98.
    const int position = j * inCount * 256 / outCount;
    const int i = position >> 8, fraction = position & 255;
    const int next = std::min(i + 1, inCount - 1);
    return (samples[i] * (256 - fraction) + samples[next] * fraction) >> 8;
}

} // namespace

LONG MonitorTimecodeToFrame(int hours, int minutes, int seconds, int frames, MonitorStandard standard)
{
    return TimecodeToFrameIn(static_cast<WORD>(hours), static_cast<WORD>(minutes), static_cast<WORD>(seconds),
                             static_cast<WORD>(frames), standard.pal ? 25 : 30, !standard.pal && standard.dropFrame);
}

// The first sync block with a valid pack decides. With none valid the result is -1, and
// UpdateMonitor then asks the driver for a timecode.
LONG ReadSubcodeTimecode(const BYTE* frame, MonitorStandard standard)
{
    for (int block : kTimecodeSyncBlocks) {
        BYTE pack[5];
        CopyUntilStable(pack, frame + dvformat::SyncPackOffset(block), sizeof pack);
        if (!IsValidTimecodePack(pack))
            continue;
        const dvformat::Timecode tc = dvformat::DecodeTimecodePack(pack);
        return MonitorTimecodeToFrame(tc.hours, tc.minutes, tc.seconds, tc.frames, standard);
    }
    return -1;
}

// The first source control pack found decides for the whole frame; a frame without one counts as
// not wide.
bool IsWideDvFrame(const BYTE* frame, bool pal)
{
    const int sequences = pal ? 12 : 10;
    for (int k = 0; k < sequences; ++k) {
        const BYTE* pack = frame + dvformat::VauxControlOffset(k);
        if (pack[0] == kSourceControlPack)
            return (pack[2] & 7) == (pal ? 7 : 2);
    }
    return false;
}

QRect LetterboxDestination(const QRect& client)
{
    // Dividing first keeps the height a multiple of 9: a width of 365 gives 22 x 9 = 198, where
    // PaintedPictureHeight gives 205 and EvenLetterbox 204.
    const int h = (client.width() / 16) * 9;
    return QRect(client.left(), client.top() + (client.height() - h) / 2, client.width(), h);
}

int PaintedPictureHeight(int width) { return width * 9 / 16; }

QRect EvenLetterbox(const QRect& client)
{
    const int h = PaintedPictureHeight(client.width()) & ~1;
    return QRect(client.left(), client.top() + (client.height() - h) / 2, client.width(), h);
}

void ShrinkToMonitorBox(const BYTE* source, int sourcePitch, bool pal, int format, BYTE* surface, int pitch, int width,
                        int height)
{
    FillBlack(surface, pitch, width, height, format);
    const int top = std::max(0, (height - kMonitorBoxHeight) / 2);
    int left = std::max(0, (width - kMonitorBoxWidth) / 2);
    left += left & 1; // the picture starts on a pixel pair
    // An area smaller than the box stays all black. The offsets above are held at 0, so without
    // this test the picture would run past the edge.
    if (left + kMonitorBoxWidth > width || top + kMonitorBoxHeight > height)
        return;
    int sourceRow = 0;
    for (int y = 0; y < kMonitorBoxHeight; ++y) {
        // PAL takes 11 source rows for 5 output rows: the first averages four rows but moves on by
        // three, sharing its last row with the next, and the other four take two each. NTSC is a
        // plain two to one.
        const bool fourRows = pal && y % 5 == 0;
        const int rows = fourRows ? 4 : 2;
        BYTE* out = surface + static_cast<std::size_t>(top + y) * pitch + 2 * left;
        for (int k = 0; k < kMonitorBoxWidth / 2; ++k)
            for (int j = 0; j < 4; ++j) {
                int sum = 0;
                for (int r = 0; r < rows; ++r)
                    sum += RowSum(source + static_cast<std::size_t>(sourceRow + r) * sourcePitch, k, j, format);
                out[4 * k + j] = static_cast<BYTE>(sum / (2 * rows));
            }
        sourceRow += fourRows ? 3 : 2;
    }
}

// Makes 260 x 192 pixels from a half picture 360 wide, with one black row above and two below.
// Rows are blended into a local line first, which is then resampled across.
void ReduceToNavigatorArea(const BYTE* source, int sourcePitch, bool pal, int format, BYTE* surface, int pitch)
{
    constexpr int kPictureRows = 192, kGroupIn = 36, kGroupOut = 26, kSourceWidth = 360;
    FillBlack(surface, pitch, kNavigatorAreaWidth, 1, format);
    FillBlack(surface + static_cast<std::size_t>(1 + kPictureRows) * pitch, pitch, kNavigatorAreaWidth, 2, format);
    const int lumaAt = format == kFormatUyvy ? 1 : 0, chromaAt = format == kFormatUyvy ? 0 : 1;
    BYTE row[kSourceWidth * 2];
    for (int k = 0; k < kPictureRows; ++k) {
        const RowBlend blend = NavigatorRow(k, pal);
        const BYTE* a = source + static_cast<std::size_t>(blend.a) * sourcePitch;
        const BYTE* b = source + static_cast<std::size_t>(blend.b) * sourcePitch;
        for (int x = 0; x < kSourceWidth * 2; ++x)
            row[x] = static_cast<BYTE>((blend.weight * a[x] + (256 - blend.weight) * b[x]) >> 8);
        BYTE* out = surface + static_cast<std::size_t>(1 + k) * pitch;
        // Ten groups of 36 pixels become 26 each. Every group is resampled by itself, and as 26 is
        // even each one starts on a pixel pair.
        for (int group = 0; group < kSourceWidth / kGroupIn; ++group) {
            const BYTE* in = row + group * kGroupIn * 2;
            BYTE* to = out + group * kGroupOut * 2;
            int luma[kGroupIn], u[kGroupIn / 2], v[kGroupIn / 2];
            for (int i = 0; i < kGroupIn; ++i)
                luma[i] = in[2 * i + lumaAt];
            for (int i = 0; i < kGroupIn / 2; ++i) {
                u[i] = in[4 * i + chromaAt];
                v[i] = in[4 * i + chromaAt + 2];
            }
            for (int j = 0; j < kGroupOut; ++j)
                to[2 * j + lumaAt] = static_cast<BYTE>(ResampleLike(luma, kGroupIn, kGroupOut, j));
            for (int j = 0; j < kGroupOut / 2; ++j) {
                to[4 * j + chromaAt] = static_cast<BYTE>(ResampleLike(u, kGroupIn / 2, kGroupOut / 2, j));
                to[4 * j + chromaAt + 2] = static_cast<BYTE>(ResampleLike(v, kGroupIn / 2, kGroupOut / 2, j));
            }
        }
    }
}

} // namespace overlaywnd
