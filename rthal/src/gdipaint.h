// What the device objects paint into the playback module's video window by
// GDI: the still picture, the overlay's colour key and the diagnostic text.
#pragma once

#include "platform/gdi.h"

#include <string>
#include <vector>

// The font of the diagnostic text: 12 pixels, fixed pitch.
HFONT CreateDiagnosticFont();

// The YUY2 picture (720 pixels wide) converted into rgb (grown to 720 x
// lines x 4 bytes, new bytes 128) and stretched into the rectangle with
// half-tone stretching. False when the window has no device context.
bool PaintPictureByGdi(HWND window, const RECT& rect, const BYTE* yuy2, int lines, std::vector<BYTE>& rgb);

// The rectangle filled with the brush.
void FillByGdi(HWND window, const RECT& rect, HBRUSH brush);

// The text drawn opaque at the rectangle's top-left, clipped to it.
void DrawTextByGdi(HWND window, const RECT& rect, HFONT font, const std::string& text, COLORREF background);

// The rectangle of the window's client area in screen coordinates, and the
// window's whole client area there; false when the window is not known.
bool ScreenRect(HWND window, const RECT& rect, RECT& screen);
bool ScreenClientArea(HWND window, RECT& area);
bool Inside(const RECT& inner, const RECT& outer);

bool SameSize(const RECT& a, const RECT& b);
bool SameRect(const RECT& a, const RECT& b);

// The colour key in the overlay library's primary surface format, from its
// information record (bits per pixel at 0x18, red, green and blue masks at
// 0x1C); false when the key cannot be shown in it.
bool OverlaySurfaceKey(const BYTE* info, COLORREF key, DWORD& out);
