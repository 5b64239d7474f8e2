// What the live monitor reads of a DV frame and computes without a display:
// the subcode time code, the 16:9 flag, the letterboxed rectangles and the
// reduction of a half-size picture into the small monitor box.
#pragma once

#include "platform/wintypes.h"

#include <QRect>

namespace overlaywnd {

struct MonitorStandard {
    bool pal = false;
    bool dropFrame = false; // NTSC only
};

// The frame number of a time code; seconds and minutes past 59 carry, and
// the labels ;00 and ;01 that drop-frame skips count as ;02. -1 when the
// result does not fit 31 bits.
LONG MonitorTimecodeToFrame(int hours, int minutes, int seconds, int frames, MonitorStandard standard);
// The first valid time code pack among the subcode sync blocks 0, 2, 3 and
// 5 of the frame's first subcode DIF block; -1 when none is valid.
LONG ReadSubcodeTimecode(const BYTE* frame, MonitorStandard standard);
// The VAUX source control pack of the first DIF sequence that holds one
// says 16:9 (display select 7 on PAL, 2 on NTSC).
bool IsWideDvFrame(const BYTE* frame, bool pal);

// The overlay's destination over a 16:9 picture: (width / 16) x 9 high,
// centred. The band the window paints uses width x 9 / 16 instead.
QRect LetterboxDestination(const QRect& client);
int PaintedPictureHeight(int width);
// The record module's band: width x 9 / 16 lines rounded down to even, centred.
QRect EvenLetterbox(const QRect& client);

// Overlay surface formats as the monitor records them.
enum MonitorFormat : int { kFormatNone = -1, kFormatYuy2 = 0, kFormatRgb16 = 1, kFormatUyvy = 2 };

inline constexpr int kMonitorBoxWidth = 180;
inline constexpr int kMonitorBoxHeight = 120;

// The half-size picture (360 x 240 NTSC, 360 x 288 PAL, packed 4:2:2 in the
// format's byte order, rows at sourcePitch) reduced into a 180 x 120 box
// centred in the width x height area of the surface; the rest black (luma
// 0, chroma 128). Each output byte is the mean of like samples: a 2 x 2
// block, and on PAL every fifth row four rows of pairs, so that 120 rows
// come from the top 264 lines.
void ShrinkToMonitorBox(const BYTE* source, int sourcePitch, bool pal, int format, BYTE* surface, int pitch, int width,
                        int height);

// KoNavi's fit-mode area: a fixed 260 x 195 at the surface's top left.
inline constexpr int kNavigatorAreaWidth = 260;
inline constexpr int kNavigatorAreaHeight = 195;

// The half-size picture reduced into KoNavi's area: one black row, 192 rows
// each interpolated between two neighbouring source rows (PAL: three rows
// to two; NTSC: fifteen to twelve), 360 pixels resampled to 260 (36 like
// samples to 26, weights in 256ths), then two black rows.
void ReduceToNavigatorArea(const BYTE* source, int sourcePitch, bool pal, int format, BYTE* surface, int pitch);

} // namespace overlaywnd
