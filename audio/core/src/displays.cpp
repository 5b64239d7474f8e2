/*
 * Computes the values and texts that the panels show, from plain numbers or a DV frame. Time codes
 * go both ways, and ParseLimitText builds on TimecodeToFrame. For the meter, FrameLevels gives raw
 * peaks, ScaleLevel applies the percentage and LitSegments turns a level into a segment count.
 * LitSegments and MeterScale search the same threshold table, which keeps the labels in step with
 * the lights.
 */
#include "koaudio/displays.h"

#include "dv/dvformat.h"
#include "media/audioplayer.h"
#include "media/dvglobals.h"
#include "media/timecode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <string>

namespace koaudio {

namespace {

// Must stay in ascending order, as both lookups are binary searches.
constexpr int kThresholds[kMeterSegments] = {49,    98,    195,   390,   627,   885,   1250,  1766,
                                             2262,  2589,  3196,  3798,  4514,  5365,  6376,  7578,
                                             8562,  9337,  10001, 10923, 12109, 13205, 14400, 15703,
                                             17124, 18674, 20003, 21846, 24218, 26410, 28800, 32767};

} // namespace

LONG TimecodeToFrame(short hours, short minutes, short seconds, short frames, const TimeBase& base)
{
    if (hours == -1 || minutes == -1 || seconds == -1 || frames == -1)
        return -1;
    if (!base.dropFrame)
        return frames + (seconds + minutes * 60 + hours * 3600) * base.Rate();
    const LONG tens = minutes / 10, units = minutes % 10;
    if (seconds == 0 && units != 0 && frames < 2)
        frames = 2;
    // Each minute but every tenth skips two numbers, so ten minutes hold 18000 - 18 = 17982 frames
    // and an hour six times that. 00:00:59:29 is 1799 and 00:01:00:02 is 1800 + 2 - 2 = 1800, the
    // very next frame.
    return (seconds + units * 60) * 30 + tens * 17982 + hours * 107892 + frames - 2 * units;
}

std::string FrameTimecodeText(LONG frame, const TimeBase& base)
{
    WORD h = 0, m = 0, s = 0, f = 0;
    FrameToTimecodeIn(static_cast<DWORD>(std::max<LONG>(frame, 0)), base.Rate(), base.dropFrame, h, m, s, f);
    return dvformat::FormatTimecode(h % 100, m, s, f, dvformat::FrameSeparator(base.dropFrame));
}

// Only the time code treats a negative frame as 0; the count shows it as it is, so -1 reads
// "-0000001".
std::string FrameWithCountText(LONG frame, const TimeBase& base)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s   [ %08ld frame ]", FrameTimecodeText(frame, base).c_str(),
                  static_cast<long>(frame));
    return text;
}

// With "1:30" the 30 is frames and the 1 seconds: 60 frames at rate 30, 55 at rate 25. Numbers
// beyond the fourth from the right are ignored, and text without digits gives 1.
LONG ParseLimitText(const std::string& text, const TimeBase& base)
{
    long long parts[4] = {0, 0, 0, 0};
    int count = 0;
    std::size_t end = text.size();
    while (count < 4) {
        while (end > 0 && !std::isdigit(static_cast<unsigned char>(text[end - 1])))
            --end;
        std::size_t begin = end;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1])))
            --begin;
        if (begin == end)
            break;
        // Keeps stoll within its range however many digits are typed.
        if (end - begin > 9)
            return 1;
        parts[count++] = std::stoll(text.substr(begin, end - begin));
        end = begin;
    }
    if (parts[3] > 32767 || parts[2] > 32767 || parts[1] > 32767 || parts[0] > 32767)
        return 1;
    const LONG frame = TimecodeToFrame(static_cast<short>(parts[3]), static_cast<short>(parts[2]),
                                       static_cast<short>(parts[1]), static_cast<short>(parts[0]), base);
    return frame <= 0 ? 1 : frame;
}

// With 65536 bytes free, 65492 remain after the header: 8 PAL frames or 10 NTSC ones. Less than 64
// KB rounds down to nothing and gives 0.
LONG FreeCaptureFrames(ULONGLONG freeBytes, bool pal)
{
    const long long usable = static_cast<long long>(freeBytes & ~0xFFFFull) - 44;
    if (usable < 0)
        return 0;
    return static_cast<LONG>(std::min<long long>(usable / (pal ? 7776 : 6480), 0x7FFFFFFF));
}

// The strict comparisons let repeated presses walk on: with 100..200, frame 250 goes to 200, then
// 100, then 0.
LONG HomeTarget(LONG in, LONG out, LONG current)
{
    if (in == 0 && out == 0)
        return 0;
    if (current > out)
        return out;
    if (current > in)
        return in;
    return 0;
}

// Walks the other way: with 100..200, frame 50 goes to 100, then 200, then lastFrame.
LONG EndTarget(LONG in, LONG out, LONG current, LONG lastFrame)
{
    if (in == 0 && out == 0)
        return lastFrame;
    if (current < in)
        return in;
    if (current < out)
        return out;
    return lastFrame;
}

// Counts the thresholds not above the level: 48 lights none, 49 one and 32767 all 32.
int LitSegments(int level)
{
    return static_cast<int>(std::upper_bound(std::begin(kThresholds), std::end(kThresholds), level) -
                            std::begin(kThresholds));
}

const std::vector<MeterMark>& MeterScale()
{
    static const std::vector<MeterMark> marks = [] {
        const std::pair<const char*, double> levels[] = {{"-36", -36}, {"-24", -24}, {"-18", -18}, {"-12", -12},
                                                         {"-9", -9},   {"-6", -6},   {"-3", -3},   {"0", 0}};
        std::vector<MeterMark> made;
        for (const auto& [text, db] : levels) {
            const double level = 32767.0 * std::pow(10.0, db / 20.0);
            // The half allows for rounding to whole levels. For -6 the level is about 16422, and
            // the first threshold to reach it is 17124, segment 24, where the colour turns orange.
            const auto first = std::lower_bound(std::begin(kThresholds), std::end(kThresholds), level - 0.5);
            made.push_back({text, static_cast<int>(first - std::begin(kThresholds))});
        }
        return made;
    }();
    return marks;
}

unsigned SegmentColor(int segment, bool lit)
{
    const unsigned full = segment < 16 ? 0x00FF00 : segment < 24 ? 0xFFFF00 : segment < 31 ? 0xFF8000 : 0xFF0000;
    const unsigned half = segment < 16 ? 0x008000 : segment < 24 ? 0x808000 : segment < 31 ? 0x804000 : 0x800000;
    return lit ? full : half;
}

std::array<int, 2> FrameLevels(const BYTE* frame, bool pal)
{
    std::int16_t samples[2 * kMaxFrameSamples];
    LONG rate = 0;
    const LONG count = ExtractDvFrameAudio(pal, frame, &rate, samples);
    std::array<int, 2> levels{0, 0};
    // The count is checked before the samples are read, so the loop stays inside the buffer, which
    // holds the two channels interleaved.
    if (rate == 0 || count <= 0 || count > kMaxFrameSamples)
        return levels;
    for (LONG i = 0; i < count; ++i)
        for (int c = 0; c < 2; ++c)
            if (samples[2 * i + c] != -32768)
                levels[c] = std::max(levels[c], std::abs(static_cast<int>(samples[2 * i + c])));
    return levels;
}

int ScaleLevel(int level, int percent)
{
    // Multiplying before dividing keeps percentages below 100 from becoming 0: 20000 at 150 gives
    // 30000, at 200 it is capped to 32767.
    return std::clamp(level * percent / 100, 0, 32767);
}

} // namespace koaudio
