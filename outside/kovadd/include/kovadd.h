// kovadd: the video overlay library. One overlay surface per process, in
// memory, shown by a Qt widget over the destination rectangle of the window
// it was made for, only where the window paints the colour key. Every call but DDGetSurfaceLinearAddress returns non-zero on
// success; the trailing argument is always 0.
//
// Surface formats of DDCreateOverlay: 0 YUY2 and 2 UYVY (packed 4:2:2), 1
// and 3 X1R5G5B5 (16-bit RGB). Any thread may call: the widget follows on
// the GUI thread (at once when called there). A window's overlay can be made
// off the GUI thread once the GUI thread has used the window (platform/gdi.h).
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <vector>

// What DDGetInformation fills (at least 64 bytes; callers reserve 80).
inline constexpr int KOVADD_INFO_BITS = 0x18;      // DWORD: the display's bits per pixel
inline constexpr int KOVADD_INFO_RED_MASK = 0x1C;  // DWORDs: red, green, blue masks
inline constexpr int KOVADD_INFO_WIDTH = 0x2C;     // DWORD: overlay width
inline constexpr int KOVADD_INFO_HEIGHT = 0x30;    // DWORD: overlay height
inline constexpr int KOVADD_INFO_PITCH = 0x34;     // DWORD: bytes per surface row
inline constexpr int KOVADD_INFO_SURFACE = 0x38;   // pointer: the surface's first pixel
inline constexpr int KOVADD_INFO_SIZE = 0x40;

extern "C" {

BOOL DDOpen(DWORD reserved);
BOOL DDClose(DWORD reserved);
// The third DWORD of caps: 1 to 499 when the overlay may be shown smaller
// than its source.
BOOL DDGetMiniCaps(void* caps, DWORD reserved);
// *possible: non-zero when an overlay can be shown (the default colour key
// of the display's format).
BOOL DDCanOverlay(DWORD* possible, DWORD reserved);
BOOL DDCreateOverlay(HWND window, int width, int height, int format);
BOOL DDDestroyOverlay(DWORD reserved);
BOOL DDGetInformation(void* info, DWORD reserved);
// The key in the display's pixel format (0xRRGGBB at 24 and 32 bits).
BOOL DDSetColorKey(DWORD low, DWORD high, DWORD reserved);
// Shows source (in the surface) at destination (screen coordinates).
BOOL DDEnableOverlay(const RECT* source, const RECT* destination, DWORD reserved);
BOOL DDDisableOverlay(const RECT* source, const RECT* destination, DWORD reserved);
void* DDGetSurfaceLinearAddress();
// Non-zero while a user of the process holds the overlay surface (from
// DDCreateOverlay to DDDestroyOverlay or DDClose).
BOOL DDGetOpenStatus();

} // extern "C"

// For tests: what the overlay shows now, its source rectangle converted to
// 0xFFRRGGBB pixels, row by row. False while nothing is shown.
struct KovaddShown {
    int width = 0, height = 0;
    RECT destination{};
    DWORD colorKey = 0;
    std::vector<std::uint32_t> pixels;
};
bool KovaddReadShown(KovaddShown& shown);
