/*
 * Turns deck, clip and frame values into the texts, colours and rectangles of the status display.
 * The functions keep no state between calls, so their order is free. Codes outside the tables give
 * an empty or fallback text, not an error. For the level meter, FrameAudioPeaks finds a frame's
 * loudest samples, LevelSegments turns a peak into a count of lit segments, and SegmentColour
 * gives a segment its lit or dark colour.
 */
#include "kovideo/statusdisplay.h"

#include "dv/dvformat.h"
#include "media/dvaudio.h"
#include "media/dvglobals.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kovideo {

namespace {

// A frame with more samples than any rate gives is not measured.
constexpr LONG kMaxPeakSamples = 2000;

// The peak values at which the segments light, one to thirty-two.
constexpr int kLevelThresholds[kLevelSegments] = {
    49,   98,   195,   390,   627,   885,   1250,  1766,  2262,  2589,  3196,  3798,  4514,  5365,  6376,  7578,
    8562, 9337, 10001, 10923, 12109, 13205, 14400, 15703, 17124, 18674, 20003, 21846, 24218, 26410, 28800, 32767};

const char* ModeName(int mode, bool shuttle, bool dvcpro)
{
    switch (mode) {
    case 1: return "EJECT";
    case 2: return "STOP";
    case 3: return "FAST FORWARD";
    case 4: return "REWIND";
    case 5: return "RECORD";
    case 6: return "RECORD PAUSE";
    case 7: return "PLAY BACK";
    case 8: return "CUE";
    case 9: return "REVIEW";
    // The shuttle prefix comes from DeckModeText, so mode 10 reads "Shuttle PAUSE" there and "PLAY
    // BACK PAUSE" without it.
    case 10: return shuttle ? "PAUSE" : "PLAY BACK PAUSE";
    case 11: return "FRAME";
    case 12: return dvcpro ? "1/2" : "1/5";
    case 13: return "x2";
    case 14: return shuttle ? "PAUSE" : "- PLAY BACK PAUSE";
    case 15: return "1/10";
    case 16: return "x1";
    case 17: return dvcpro ? "x10" : "x20";
    case 18: return "- FRAME";
    case 19: return "- 1/10";
    case 20: return dvcpro ? "- 1/2" : "- 1/5";
    case 21: return "- x1";
    case 22: return "- x2";
    case 23: return dvcpro ? "- x10" : "- x20";
    default: return "";
    }
}

} // namespace

std::string DeckModeText(int mode, bool shuttle, bool dvcpro)
{
    return std::string(shuttle ? "Shuttle " : "") + ModeName(mode, shuttle, dvcpro);
}

std::string DeckAudioText(BYTE audioMode)
{
    // Only the low three bits choose the text: 0x0A counts as 2 and gives "32 kHz 16 Bit".
    switch (audioMode & 7) {
    case 0: return "48 kHz 16 Bit";
    case 1: return "44.1 kHz 16 Bit";
    case 2: return "32 kHz 16 Bit";
    case 6: return "32 kHz 12 Bit";
    default: return "No Audio Track";
    }
}

std::string DvFormatText(DWORD format)
{
    switch (format) {
    case 257: return "DVCAM mode";
    case 258: return "DVCPRO mode";
    case 259: return "LP mode";
    case 260: return "SP mode";
    default: return "";
    }
}

std::string ClipAudioText(LONG rate)
{
    // At 32 kHz the last two digits carry the sample size, 32016 or 32012; a plain 32000 counts as
    // 16 bit.
    switch (rate) {
    case 32000:
    case 32016: return "32 kHz 16 Bit";
    case 32012: return "32 kHz 12 Bit";
    case 44100: return "44.1 kHz 16 Bit";
    case 48000: return "48 kHz 16 Bit";
    default: return "";
    }
}

std::string DashTimecode(bool dropFrame) { return dropFrame ? "--:--:--;--" : "--:--:--:--"; }

std::string PositionText(LONG frame, koedit::VideoFlags flags)
{
    // Positions below 0 or above 99999999 show as frame 0; the test comes before the cast, which
    // would make a negative frame a huge one.
    return koedit::TimecodeText(frame > 99999999 || frame < 0 ? 0 : static_cast<DWORD>(frame), flags);
}

std::string DurationText(LONG in, LONG out, koedit::VideoFlags flags)
{
    // Both ends belong to the clip: in 10 and out 19 make 10 frames, and equal ends make one. An
    // out before its in shows zero.
    if (out < in)
        return dvformat::FormatTimecode(0, 0, 0, 0, dvformat::FrameSeparator(flags.dropFrame));
    return koedit::TimecodeText(static_cast<DWORD>(out - in + 1), flags);
}

std::string TapeTimecodeText(int hours, int minutes, int seconds, int frames, bool dropFrame)
{
    // Hours keep two digits: 123 shows as 23.
    return dvformat::FormatTimecode(hours > 99 ? hours % 100 : hours, minutes, seconds, frames,
                                   dvformat::FrameSeparator(dropFrame));
}

int LevelSegments(int peak)
{
    int lit = 0;
    // The count is tested first, so the index stays inside the table at full level. A peak of 200
    // passes 49, 98 and 195 and lights three.
    while (lit < kLevelSegments && kLevelThresholds[lit] <= peak)
        ++lit;
    return lit;
}

QColor SegmentColour(int segment, bool lit)
{
    // Segments count from 1: green to 16, yellow to 24, orange to 31, then red.
    if (segment <= 16)
        return lit ? QColor(0, 255, 0) : QColor(0, 128, 0);
    if (segment <= 24)
        return lit ? QColor(255, 255, 0) : QColor(128, 128, 0);
    if (segment <= 31)
        return lit ? QColor(255, 128, 0) : QColor(128, 64, 0);
    return lit ? QColor(255, 0, 0) : QColor(128, 0, 0);
}

QRect PictureRect(const PreviewGeometry& g)
{
    int w = g.width, h = g.height;
    if (g.wide) {
        // Wide wins over the other flags: the width stays and the height is rounded down to an
        // even number, so 720 gives 405, then 404.
        h = (w * 9 / 16) & ~1;
    } else if (!g.fullSize || g.linked) {
        // With square pixels this branch leaves the whole area to the picture; otherwise a PAL
        // height of 576 gives a width of 720, and an NTSC width of 720 a height of 480.
        if (!g.squarePixel) {
            if (g.pal)
                w = h * 720 / 576;
            else
                h = w * 480 / 720;
        }
    } else if (g.squarePixel) {
        if (g.pal)
            h = w * 540 / 720;
        else
            w = h * 640 / 480;
    }
    const int left = (g.width - w) / 2, top = (g.height - h) / 2;
    // A QRect made from two points includes its second corner, hence the -1: an area 720 wide with
    // a picture of 640 runs from 40 to 679.
    return QRect(QPoint(left, top), QPoint(g.width - left - 1, g.height - top - 1));
}

AudioPeaks FrameAudioPeaks(const BYTE* frame, bool pal)
{
    AudioPeaks peaks;
    const DvFrameGeometry& geometry = StandardGeometry(pal);
    const BYTE* pack = FirstAauxSourcePack(frame, geometry.sequences);
    int code = 0;
    LONG n = 0;
    // The decoder fills code and n, so n is tested after it. A frame that fails here returns the
    // peaks as they were constructed.
    if (!pack || !DecodeAauxSource(pack, code, n, geometry) || n > kMaxPeakSamples)
        return peaks;
    const BYTE* first = AauxSourcePack(frame, 0);
    // The value 1 in the low three bits of a pack's byte 4 marks twelve-bit sound, taken from pack
    // 0 if its first byte is 0x50, or from the found pack if its code is 2.
    const bool twelveBit = (first[0] == 0x50 && (first[4] & 0x07) == 1) || (code == 2 && (pack[4] & 0x07) == 1);
    // Three bytes a sample is the larger need: a twelve-bit left and right pair fills three, a
    // 16-bit sample two.
    std::vector<BYTE> half1(3 * static_cast<std::size_t>(kMaxFrameSamples)), half2(half1.size());
    // Twelve-bit sound puts both channels into half1 as pairs; 16-bit sound has left in half1 and
    // right in half2.
    DeshuffleFrameAudio(frame, geometry.sequences, twelveBit, n, twelveBit ? 0 : n, half1.data(), half2.data());
    const auto take = [](int& peak, std::int16_t sample) {
        // Samples marked invalid are skipped, or the marker itself would count as a level.
        if (sample != kInvalidSample)
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
    };
    for (LONG j = 0; j < n; ++j) {
        if (twelveBit) {
            WORD left = 0, right = 0;
            GetPairSlot(half1.data() + 3 * j, left, right);
            take(peaks.left, Expand12BitSample(left));
            take(peaks.right, Expand12BitSample(right));
        } else {
            take(peaks.left, GetBigEndianSample(half1.data() + 2 * j));
            take(peaks.right, GetBigEndianSample(half2.data() + 2 * j));
        }
    }
    return peaks;
}

} // namespace kovideo
