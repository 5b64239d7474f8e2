/*
 * Paints into a window through GDI and answers the geometry and colour-key questions that go with
 * it. A still runs from PaintStillInWindow to PaintPictureByGdi, which turns YUY2 into 32-bit RGB
 * and stretches it; the queue text runs from DrawQueueText to DrawTextByGdi. The painting
 * functions fetch the window's device context and release it before they return, and the code
 * keeps no state between calls: the font, the brush and the RGB buffer stay with the caller.
 * ScreenRect moves client coordinates to the screen, where StillNeededWhileDisabled compares them
 * with the overlay's place.
 */
#include "gdipaint.h"

#include "picture.h"
#include "platform/window.h"

#include <cstdio>
#include <cstring>

// The bytes are copied because a direct DWORD read could be misaligned; info must hold at least at
// + 4 bytes.
DWORD InfoWord(const BYTE* info, std::size_t at)
{
    DWORD v;
    std::memcpy(&v, info + at, sizeof v);
    return v;
}

// The negative height asks for 12 pixels of character height without the internal leading. The
// caller owns the handle and frees it with DeleteObject.
HFONT CreateDiagnosticFont()
{
    return CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH | FF_MODERN, nullptr);
}

bool PaintPictureByGdi(HWND window, const RECT& rect, const BYTE* yuy2, int lines, std::vector<BYTE>& rgb)
{
    HDC dc = GetDC(window);
    if (!dc)
        return false;
    // The cast comes first so that the product is formed in size_t: 576 lines need 720 x 576 x 4 =
    // 1,658,880 bytes. A buffer passed in again at the same size is not reallocated.
    rgb.resize(static_cast<std::size_t>(kFrameWidth) * lines * 4, 128);
    Yuy2ToRgb32(rgb.data(), yuy2, kFrameWidth, lines);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kFrameWidth;
    info.bmiHeader.biHeight = -lines; // top-down, as the picture's lines run
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // HALFTONE averages source pixels when the picture shrinks; a device context's default mode
    // would merge the dropped lines by AND and darken it.
    SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, kFrameWidth, lines,
                  rgb.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window, dc);
    return true;
}

void FillByGdi(HWND window, const RECT& rect, HBRUSH brush)
{
    if (HDC dc = GetDC(window)) {
        FillRect(dc, &rect, brush);
        ReleaseDC(window, dc);
    }
}

void DrawTextByGdi(HWND window, const RECT& rect, HFONT font, const std::string& text, COLORREF background)
{
    HDC dc = GetDC(window);
    if (!dc)
        return;
    SelectObject(dc, font);
    // Opaque mode fills the cell behind each character, so new text covers the old without an
    // erase first.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, background);
    ExtTextOut(dc, rect.left, rect.top, ETO_CLIPPED, &rect, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    ReleaseDC(window, dc);
}

// The format must take three ints in this order: queued, slots, speed. The text is cut at 31
// characters, the last byte being the terminator. The background is white from 3 queued frames on.
void DrawQueueText(HWND window, const RECT& rect, HFONT font, const char* format, LONG queued, int slots, int speed)
{
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<int>(queued), slots, speed);
    DrawTextByGdi(window, rect, font, text, queued < 3 ? RGB(255, 0, 0) : RGB(255, 255, 255));
}

// On failure screen is left as it was. With the client origin at (100, 50), {10, 20, 730, 596}
// becomes {110, 70, 830, 646}.
bool ScreenRect(HWND window, const RECT& rect, RECT& screen)
{
    POINT origin{0, 0};
    if (!ClientToScreen(window, &origin))
        return false;
    screen = {rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
    return true;
}

bool ScreenClientArea(HWND window, RECT& area)
{
    RECT client;
    return GetClientRect(window, &client) && ScreenRect(window, client, area);
}

// Shared edges count as inside, so a rectangle lies inside itself.
bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool SameSize(const RECT& a, const RECT& b)
{
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// On false, out is left unset. A format that matches none of the tested layouts gets the COLORREF
// unchanged and still returns true.
bool OverlaySurfaceKey(const BYTE* info, COLORREF key, DWORD& out)
{
    const DWORD bits = InfoWord(info, kInfoBitsPerPixel);
    const DWORD r = GetRValue(key), g = GetGValue(key), b = GetBValue(key);
    const DWORD red = InfoWord(info, 0x1C), green = InfoWord(info, 0x20), blue = InfoWord(info, 0x24);
    if (bits == 8)
        return false; // no system palette here to find the key in
    // The masks choose the layout, since a 16-bit surface may hold 5-5-5 or 5-6-5 pixels. Each
    // component loses its low bits and moves to its field: RGB(16, 32, 48) gives 0x0886 in 5-5-5,
    // 0x1106 in 5-6-5 and 0x102030 at 24 or 32 bits, where red moves up from COLORREF's low byte.
    if ((bits == 15 || bits == 16) && red == 0x7C00 && green == 0x3E0 && blue == 0x1F)
        out = ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3);
    else if ((bits == 15 || bits == 16) && red == 0xF800 && green == 0x7E0 && blue == 0x1F)
        out = ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3);
    else if (bits == 24 || bits == 32)
        out = (r << 16) | (g << 8) | b;
    else
        out = key;
    return true;
}

bool PaintStillInWindow(HWND window, HWND notifyWindow, const RECT& rect, const std::vector<BYTE>& still, int lines,
                        std::vector<BYTE>& rgb)
{
    // Tested first, so a destroyed window gives false even when there is no still to paint.
    if (!IsWindow(window))
        return false;
    if (still.empty() || window == notifyWindow)
        return true;
    return PaintPictureByGdi(window, rect, still.data(), lines, rgb);
}

bool StillNeededWhileDisabled(HWND window, const RECT& rect, const RECT& overlayDest, HWND enabledWindow)
{
    RECT screen, area;
    // The order matters: the two calls fill screen and area before the comparisons read them, and
    // a failure of either ends the test with false. overlayDest must be in screen coordinates.
    return ScreenRect(window, rect, screen) && ScreenClientArea(window, area) && !SameRect(screen, overlayDest) &&
           Inside(screen, area) && window != enabledWindow;
}
