/*
 * Reads the timecode and the wide-screen flag out of DV frames, works out letterbox sizes and
 * shrinks pictures into a small centred box on a black surface. The functions keep no state: the
 * caller passes the standard and the pixel format each time. Pictures have four bytes to a pair of
 * pixels, and IsLuma tells which of the four are luma, so filling and shrinking serve both byte
 * orders.
 */
#include "overlaywnd/monitorframe.h"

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
        // Output pair 3, byte 2 reads source pair 7, its luma bytes 28 and 30; with UYVY it is
        // byte 3, from 29 and 31.
        const BYTE* pair = row + 4 * (2 * k + (j >> 1));
        return format == kFormatUyvy ? pair[1] + pair[3] : pair[0] + pair[2];
    }
    return row[4 * (2 * k) + j] + row[4 * (2 * k + 1) + j];
}

void FillBlack(BYTE* surface, int pitch, int width, int height, int format)
{
    for (int y = 0; y < height; ++y) {
        BYTE* row = surface + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < width * 2; ++x)
            row[x] = IsLuma(format, x & 3) ? 0 : 128;
    }
}

} // namespace

LONG MonitorTimecodeToFrame(int hours, int minutes, int seconds, int frames, MonitorStandard standard)
{
    // PAL has no drop-frame count, so the flag is ignored there.
    return TimecodeToFrameIn(static_cast<WORD>(hours), static_cast<WORD>(minutes), static_cast<WORD>(seconds),
                             static_cast<WORD>(frames), standard.pal ? 25 : 30, !standard.pal && standard.dropFrame);
}

LONG ReadSubcodeTimecode(const BYTE* frame, MonitorStandard standard)
{
    for (int block : kTimecodeSyncBlocks) {
        BYTE pack[5];
        // The check and the decoding both use this local copy, so they see the same bytes. The
        // first valid pack wins; with none the result is -1.
        CopyUntilStable(pack, frame + dvformat::SyncPackOffset(block), sizeof pack);
        if (!IsValidTimecodePack(pack))
            continue;
        const dvformat::Timecode tc = dvformat::DecodeTimecodePack(pack);
        return MonitorTimecodeToFrame(tc.hours, tc.minutes, tc.seconds, tc.frames, standard);
    }
    return -1;
}

bool IsWideDvFrame(const BYTE* frame, bool pal)
{
    const int sequences = pal ? 12 : 10;
    for (int k = 0; k < sequences; ++k) {
        const BYTE* pack = frame + dvformat::VauxControlOffset(k);
        // The first source control pack decides, even when it says the picture is not wide.
        if (pack[0] == kSourceControlPack)
            return (pack[2] & 7) == (pal ? 7 : 2);
    }
    return false;
}

QRect LetterboxDestination(const QRect& client)
{
    // Dividing first keeps the height a multiple of 9: a width of 730 gives 405, where
    // PaintedPictureHeight gives 410.
    const int h = (client.width() / 16) * 9;
    return QRect(client.left(), client.top() + (client.height() - h) / 2, client.width(), h);
}

int PaintedPictureHeight(int width) { return width * 9 / 16; }

void ShrinkToMonitorBox(const BYTE* source, int sourcePitch, bool pal, int format, BYTE* surface, int pitch, int width,
                        int height)
{
    FillBlack(surface, pitch, width, height, format);
    const int top = std::max(0, (height - kMonitorBoxHeight) / 2);
    int left = std::max(0, (width - kMonitorBoxWidth) / 2);
    left += left & 1; // the picture starts on a pixel pair
    if (left + kMonitorBoxWidth > width || top + kMonitorBoxHeight > height)
        return;
    int sourceRow = 0;
    for (int y = 0; y < kMonitorBoxHeight; ++y) {
        // For PAL, five output rows use up 3 + 4 * 2 = 11 source rows. The first averages rows 0
        // to 3 but moves on by 3, so row 3 counts in the next one too.
        const bool fourRows = pal && y % 5 == 0;
        const int rows = fourRows ? 4 : 2;
        BYTE* out = surface + static_cast<std::size_t>(top + y) * pitch + 2 * left;
        for (int k = 0; k < kMonitorBoxWidth / 2; ++k)
            for (int j = 0; j < 4; ++j) {
                int sum = 0;
                for (int r = 0; r < rows; ++r)
                    sum += RowSum(source + static_cast<std::size_t>(sourceRow + r) * sourcePitch, k, j, format);
                // RowSum adds two samples for each row, so the divisor is 4 or 8.
                out[4 * k + j] = static_cast<BYTE>(sum / (2 * rows));
            }
        sourceRow += fourRows ? 3 : 2;
    }
}

} // namespace overlaywnd
