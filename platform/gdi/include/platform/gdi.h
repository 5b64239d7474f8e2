// Painting into windows, and where a window lies, in place of the original
// platform's GDI and window-rectangle services, for the windows that the Qt
// adapter binds to widgets (platform/qtwindow.h).
//
// A window's device context collects what is painted and hands it to the
// window when it is released: at once on the GUI thread, else queued to it,
// so any thread may paint. What is painted lies over the widget's own
// picture, on a transparent layer the size of the widget, and stays until
// painted over. Coordinates are the window's client coordinates; screen
// coordinates are Qt's global ones.
//
// Calls from other threads than the GUI thread know a window once the GUI
// thread has used it with one of these calls (its geometry is followed from
// then on); before that they fail.
#pragma once

#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"

struct POINT {
    LONG x, y;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    DWORD bmiColors[1];
};

struct GdiContext;
struct GdiObject;
using HDC = GdiContext*;
using HGDIOBJ = GdiObject*;
using HBRUSH = GdiObject*;
using HFONT = GdiObject*;

// SetStretchBltMode: COLORONCOLOR drops pixels, HALFTONE averages them.
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
// StretchDIBits.
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
// SetBkMode.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// ExtTextOut options.
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;
// CreateFont.
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr DWORD DEFAULT_CHARSET = 1;
inline constexpr DWORD FIXED_PITCH = 1;
inline constexpr DWORD FF_MODERN = 0x30;

// The window's client area and its top-left corner on the screen.
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);

// A context that paints into the window's client area; 0 when the window is
// not a bound window of this process (or, off the GUI thread, not known
// yet) or the process has no application object.
HDC GetDC(HWND hwnd);
// Hands what was painted to the window and ends the context; 1, or 0 when
// the context is not one of the window's.
int ReleaseDC(HWND hwnd, HDC dc);

HBRUSH CreateSolidBrush(COLORREF color);
// height < 0: the characters' height in pixels; > 0: the cell's. A fixed
// pitch or the modern family gives a fixed-pitch face; face may be null.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, const char* face);
BOOL DeleteObject(HGDIOBJ object);
// Selects a font into the context; the one selected before (0 for the
// default).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The previous mode; 0 for an unknown mode.
int SetStretchBltMode(HDC dc, int mode);
// Paints the source rectangle of a 32-bit uncompressed bitmap (rows bottom to
// top for a positive height, top to bottom for a negative one) stretched
// into the destination rectangle. The lines painted, 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int widthDest, int heightDest, int xSrc, int ySrc, int widthSrc,
                  int heightSrc, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
// Text with its top-left at (x, y): on the background colour in OPAQUE mode;
// ETO_OPAQUE fills the rectangle first, ETO_CLIPPED keeps the text inside it.
// dx (character advances) is not supported: it must be null.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count, const int* dx);
