// What KoAudio's panels and dialogs show, worked out without a display: time
// codes, the level meter, the free capture time and the trim moves of Home
// and End.
#pragma once

#include <vector>

#include "platform/wintypes.h"

#include <array>
#include <string>

namespace koaudio {

// The frame rate and time-code rule of the board's standard.
struct TimeBase {
    bool pal = false;
    bool dropFrame = false; // NTSC with adjustment 260 set
    LONG Rate() const { return pal ? 25 : 30; }
};

// A deck time code as a frame number: -1 when a part is 0xFFFF; the
// drop-frame rule counts frames 0 and 1 of second 0 of a minute that is
// not a multiple of 10 as frame 2.
LONG TimecodeToFrame(short hours, short minutes, short seconds, short frames, const TimeBase& base);
// "%02d:%02d:%02d%c%02d" with the hours taken modulo 100.
std::string FrameTimecodeText(LONG frame, const TimeBase& base);
// The same followed by "   [ %08ld frame ]".
std::string FrameWithCountText(LONG frame, const TimeBase& base);

// The capture limit's time edit: up to four numbers read from the right
// (frames, seconds, minutes, hours); a result of 0 or one that overflows is 1.
LONG ParseLimitText(const std::string& text, const TimeBase& base);

// The about box's free capture time: frames of audio that fit the free
// bytes, the bytes rounded down to 64 KB less the 44-byte header.
LONG FreeCaptureFrames(ULONGLONG freeBytes, bool pal);

// Home (ID_PLAY_TOP_FRAME) and End (ID_PLAY_END_FRAME) with the trim range in..out; in and out both
// 0 is no range.
LONG HomeTarget(LONG in, LONG out, LONG current);
LONG EndTarget(LONG in, LONG out, LONG current, LONG lastFrame);

// The meter: 32 segments per channel.
inline constexpr int kMeterSegments = 32;
// How many segments a level lights.
int LitSegments(int level);
// A label of the scale under the meter and the segment it stands under:
// the first segment that needs at least the label's level (decibels below
// the full scale 32767) to light, so the labels lie apart as their levels do.
struct MeterMark {
    const char* text;
    int segment;
};
const std::vector<MeterMark>& MeterScale();
// A segment's colour as 0xRRGGBB, lit or at half intensity.
unsigned SegmentColor(int segment, bool lit);

// The meter level of each channel of a DV frame's first stereo pair: the
// largest magnitude, 12-bit samples expanded, the invalid code skipped;
// 0 and 0 without audio or with more than 2000 samples.
std::array<int, 2> FrameLevels(const BYTE* frame, bool pal);
// The input levels scaled by the recording level (percent), within 0..32767.
int ScaleLevel(int level, int percent);

} // namespace koaudio
