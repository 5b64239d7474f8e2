// The pictures of still images and colour clips: a still fitted into a box
// or into the DV frame with the standard's pixel aspect, and the one DV
// frame a still or a colour clip becomes on the timeline.
#pragma once

#include "platform/wintypes.h"

#include <QRect>

#include <string>
#include <vector>

class CAVIThread;

namespace koedit {

// The project's frame: the video standard, 16:9 editing and DVCPRO output.
struct FrameFormat {
    bool pal = false;
    bool wide = false;
    bool dvcpro = false;
    LONG Lines() const { return pal ? 576 : 480; }
    DWORD FrameSize() const { return pal ? 144000 : 120000; }
};

// "Can't Find %s" and "Can't Read %s" with the path.
std::string CantFindMessage(const std::string& path);
std::string CantReadMessage(const std::string& path);

// An image file as a packed DIB: a name ending in "bmp" (any case) read as a
// bitmap file, any other through the image library at 24 bits. Empty, with
// the message in error, when it cannot be opened or read.
std::vector<BYTE> LoadStillDib(const std::string& path, std::string& error);

// A W x H image scaled by the larger of W / box width and H / box height and
// centred in the box (sizes truncated).
QRect FitInBox(LONG width, LONG height, LONG boxWidth, LONG boxHeight);
// Where a W x H still lies in the 720-pixel frame (top-left origin), with
// the pixel aspect of the standard and of 16:9 editing.
QRect FitStillInFrame(LONG width, LONG height, const FrameFormat& format);

// The one DV frame of a still (frame holds format.FrameSize() bytes, left
// unchanged on failure with the message in error) and of a colour clip by
// its name (false for a name that is no colour clip). Both carry silent
// audio from the reader and the 16:9 mark when the format is wide.
bool EncodeStillFrame(const std::string& path, BYTE* frame, const FrameFormat& format, CAVIThread& reader,
                      std::string& error);
bool EncodeColorFrame(const std::string& name, BYTE* frame, const FrameFormat& format, CAVIThread& reader);

} // namespace koedit
