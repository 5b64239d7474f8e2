// The preview overlay's colour key as KoVideo picks it and puts it in the
// display's pixel format.
#pragma once

#include "platform/wintypes.h"
#include "suite/overlaykey.h"

#include <optional>
#include <vector>

namespace kovideo {

// What the probe leaves when every level reads back black: the value after
// its last step, which still reads as "no key chosen".
inline constexpr COLORREF kNoProbedKey = 0x1000000;

// The colour read back (not the one drawn) of the first blue level that
// reads back non-black; a read-back of 0x100000 gives 0x0F0000.
COLORREF ProbeVideoColorKey(koedit::ColourReadBack readBack, void* context);

// The key's display value as the editor's overlay computes it, except that
// a display of any depth but 8, 15, 16, 24 and 32 bits cannot be keyed.
std::optional<DWORD> VideoOverlayKey(COLORREF key, const koedit::DisplayFormat& display, DWORD canOverlay,
                                     const std::vector<COLORREF>& systemPalette);

} // namespace kovideo
