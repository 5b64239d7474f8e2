// The settings preview's logic, without a display: its size, its timing, the
// safe area on it, the letter cards and the marks drawn over it.
#pragma once

#include <cstdint>

#include "lpxgui.h"

namespace lpxgui {

// Fits (w, h) to the shape ax : ay, shrinking one side.
void FitPreviewSize(int &w, int &h, int ax, int ay);

// Milliseconds the transition plays in one loop: its actual duration with
// LPX_PREVIEW_ACTUAL, else 1500; at least 1.
std::int64_t PreviewDuration(BYTE flags, const TransitionFrame &frame);

constexpr int kPreviewHold = 300; // ms on A before and on B after

struct PreviewStep {
    enum Kind { HoldA, Render, HoldB } kind;
    int position; // Render: of 2 x total
};

// Where the loop is after elapsed ms: (elapsed mod (D + 600)) - 300 before,
// in or after the transition of D ms, in half-frame positions.
PreviewStep PreviewStepAt(std::uint32_t elapsed, std::int64_t duration, int total);

struct PreviewRect {
    int left, top, right, bottom;
};

// The frame's safe area on a w x h preview.
PreviewRect ScaledSafeArea(const TransitionFrame &frame, int w, int h);

// A letter card: the background colour with the letter in "Times New Roman"
// at the card's height, centred (colours in 0x00RRGGBB).
void DrawLetterCard(ZrBmp *card, const char *letter, DWORD letterColour, DWORD background);

// Marks drawn over the preview.
enum MarkKind { kMarkCentre, kMarkTopLeft, kMarkTopRight, kMarkBottomLeft, kMarkBottomRight };
// Draws the mark into a 32-bit bitmap with its hot spot at (x, y).
void DrawMark(MyBmp *bitmap, MarkKind kind, int x, int y);

} // namespace lpxgui
