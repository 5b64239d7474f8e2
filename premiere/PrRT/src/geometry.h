// The frame geometry every realtime object works in, kept by the loaded
// module: set when the playback engine is first acquired, from the device's
// standard.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>

struct RtGeometry {
    LONG width = 720;
    LONG height = 480;
    std::size_t pictureSize = 720 * 480 * 2; // YUY2, lines top to bottom
    std::size_t dvFrameSize = 120000;
    BOOL pal = FALSE;
    int dvFormat = 0; // the device's GetDVFormat: 2 is DVCPRO
};

// A rectangle in the frame, in pixels.
struct RtRect {
    LONG left, top, right, bottom;
};

// An alpha weight or opacity of full cover.
constexpr WORD kOpaque = 4096;

// Black in a picture: Y 0x10, U and V 0x80.
constexpr DWORD kBlackPair = 0x80108010;
