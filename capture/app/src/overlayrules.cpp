/*
 * Probes for a usable colour key and converts a key for the display's pixel depth; depths other
 * than 8, 15, 16, 24 and 32 give nothing.
 */
#include "kovideo/overlayrules.h"

namespace kovideo {

COLORREF ProbeVideoColorKey(koedit::ColourReadBack readBack, void* context)
{
    const std::optional<koedit::ProbedColour> first = koedit::ProbeFirstColour(readBack, context);
    if (!first)
        return kNoProbedKey;
    // A read-back of exactly 0x100000 is replaced by 0x0F0000; other colours pass unchanged.
    return first->readBack == 0x100000 ? 0x0F0000 : first->readBack;
}

std::optional<DWORD> VideoOverlayKey(COLORREF key, const koedit::DisplayFormat& display, DWORD canOverlay,
                                     const std::vector<COLORREF>& systemPalette)
{
    switch (display.bitsPerPixel) {
    case 8:
    case 15:
    case 16:
    case 24:
    case 32: return koedit::OverlayColorKey(key, display, canOverlay, systemPalette);
    default: return std::nullopt;
    }
}

} // namespace kovideo
