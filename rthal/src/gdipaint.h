// What the device objects paint into the playback module's video window by
// GDI: the still picture, the overlay's colour key and the diagnostic text.
#pragma once

#include "platform/gdi.h"

#include <cstddef>
#include <string>
#include <vector>

// The width in pixels of the board's pictures and of the overlay made for them.
constexpr int kFrameWidth = 720;

// Fields of the overlay library's information record.
constexpr std::size_t kInfoBitsPerPixel = 0x18;
constexpr std::size_t kInfoWidth = 0x2C;
constexpr std::size_t kInfoHeight = 0x30;
constexpr std::size_t kInfoPitch = 0x34;
constexpr std::size_t kInfoSurface = 0x38;

// The word at offset `at` of the information record (which need not be aligned).
DWORD InfoWord(const BYTE* info, std::size_t at);

// The font of the diagnostic text: 12 pixels, fixed pitch.
HFONT CreateDiagnosticFont();

// The YUY2 picture (720 pixels wide) converted into rgb (grown to 720 x
// lines x 4 bytes, new bytes 128) and stretched into the rectangle with
// half-tone stretching. False when the window has no device context.
bool PaintPictureByGdi(HWND window, const RECT& rect, const BYTE* yuy2, int lines, std::vector<BYTE>& rgb);

// A device's still painted into its window's rectangle. Nothing is painted
// (and the result is true) with no still yet or into the notify window;
// false when the window is not known or has no device context.
bool PaintStillInWindow(HWND window, HWND notifyWindow, const RECT& rect, const std::vector<BYTE>& still, int lines,
                        std::vector<BYTE>& rgb);

// A disabled device's window needs its still: its rectangle lies on its
// client area, away from where the overlay was shown, and it is not the
// window of the enabled device.
bool StillNeededWhileDisabled(HWND window, const RECT& rect, const RECT& overlayDest, HWND enabledWindow);

// The rectangle filled with the brush.
void FillByGdi(HWND window, const RECT& rect, HBRUSH brush);

// The text drawn opaque at the rectangle's top-left, clipped to it.
void DrawTextByGdi(HWND window, const RECT& rect, HFONT font, const std::string& text, COLORREF background);

// The diagnostic text: the frames queued ahead of the one shown, the ring's
// slots and the play speed in `format`, on red while fewer than 3 are queued.
void DrawQueueText(HWND window, const RECT& rect, HFONT font, const char* format, LONG queued, int slots, int speed);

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
