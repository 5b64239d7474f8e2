// What the status panel of the main view shows, decided without a display:
// the deck's mode, audio and format texts, the clip's audio rate, time codes
// and their dash form, the level meter with its peak hold, and the picture
// rectangle inside the preview area.
#pragma once

#include "platform/wintypes.h"
#include "suite/timecodetext.h"

#include <QColor>
#include <QRect>

#include <string>

namespace kovideo {

// The deck mode byte as text; "Shuttle " first while the view's shuttle
// mode is on. dvcpro: DV format 258, whose fast speeds read x10 and 1/2.
std::string DeckModeText(int mode, bool shuttle, bool dvcpro);
// Modes 1 to 4 (eject, stop, winding) show no audio or format line.
inline bool DeckModeShowsFormat(int mode) { return mode < 1 || mode > 4; }
// The low three bits of the information block's audio mode byte.
std::string DeckAudioText(BYTE audioMode);
// KdvGetDvFormat's answer.
std::string DvFormatText(DWORD format);
// A clip's audio rate code (32016 and 32012 are 32 kHz 16 and 12 bit).
std::string ClipAudioText(LONG rate);

// "--:--:--:--", or with ';' for drop-frame.
std::string DashTimecode(bool dropFrame);
// A position; values above 99999999 show as 0.
std::string PositionText(LONG frame, koedit::VideoFlags flags);
// out - in + 1 frames; "00:00:00:00" (or ';') when out is before in.
std::string DurationText(LONG in, LONG out, koedit::VideoFlags flags);
// The tape's time code; hours above 99 are taken modulo 100.
std::string TapeTimecodeText(int hours, int minutes, int seconds, int frames, bool dropFrame);

// The level meter: 32 segments a channel, lit up to the number of
// thresholds at or below the peak.
inline constexpr int kLevelSegments = 32;
int LevelSegments(int peak);
QColor SegmentColour(int segment, bool lit); // segment 1 to 32

// The loudest sample of each channel of a DV frame's sound (the invalid
// sample passed over, 12-bit sound expanded), the level meter's input.
struct AudioPeaks {
    int left = 0, right = 0;
    bool operator==(const AudioPeaks&) const = default;
};
AudioPeaks FrameAudioPeaks(const BYTE* frame, bool pal);

struct PreviewGeometry {
    int width = 480, height = 360; // the preview area: W x H
    bool pal = false;
    bool fullSize = false;
    bool linked = false; // a clip job of the editor is served
    bool squarePixel = true;
    bool wide = false; // the picture is 16:9
};
// The picture rectangle centred in the preview area.
QRect PictureRect(const PreviewGeometry& g);

} // namespace kovideo
