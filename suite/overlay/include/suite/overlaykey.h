// The overlay's colour key in the display's pixel format.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <vector>

namespace koedit {

struct DisplayFormat {
    DWORD bitsPerPixel = 0;
    DWORD redMask = 0, greenMask = 0, blueMask = 0;
};

// key: 0x00BBGGRR. At 8 bits the index of the first palette entry (red,
// green, blue as 0x00BBGGRR) equal to the key, none when no entry is; 5-5-5
// and 5-6-5 by their masks; 24 and 32 bits 0xRRGGBB; any other format the
// overlay library's own key (canOverlay).
std::optional<DWORD> OverlayColorKey(COLORREF key, const DisplayFormat& display, DWORD canOverlay,
                                     const std::vector<COLORREF>& systemPalette = {});

using ColourReadBack = DWORD (*)(COLORREF colour, void* context);

// A colour drawn into a bitmap of the view's format and what it read back.
struct ProbedColour {
    COLORREF drawn = 0;
    DWORD readBack = 0;
};
// The first of 0x010000, 0x020000 ... 0xFF0000 that reads back non-zero
// through readBack; none when every one reads back black.
std::optional<ProbedColour> ProbeFirstColour(ColourReadBack readBack, void* context);
// The colour drawn of the first that reads back; 0x100000 is used as
// 0x0F0000. 0 when none does.
COLORREF ProbeColorKey(ColourReadBack readBack, void* context);
// A 10 x 10 bitmap of the screen's format: an 8 x 8 square of the colour
// filled and its first pixel read back (0x00BBGGRR).
DWORD ReadBackScreenColour(COLORREF colour, void* context);
COLORREF ProbeScreenColorKey();

} // namespace koedit
