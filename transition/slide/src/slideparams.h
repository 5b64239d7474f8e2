// The slide plug-in's parameter blocks (byte layouts stored in projects) and
// its variants' renderers and option pages.
#pragma once

#include "lpxshell.h"

#include <cstddef>

// Slide (0).
struct SlideParams {
    TransitionParams header;
    WORD tiles[2];    // across 1-16, down 1-12
    BYTE arrangement; // 0-4
    BYTE direction;   // 0 left, 1 top-left, 2 top, ... 7 bottom-left (clockwise)
    BYTE zero[2];
    KeyFrameCurve curve;
};

// Blind Slide (1).
struct BlindSlideParams {
    TransitionParams header;
    WORD tiles[2];  // 1-16, 1-12
    WORD stripes;   // per tile, 1-240
    BYTE style;     // 0-3
    BYTE zero;
    KeyFrameCurve curve;
};

// Blind Push (2).
struct BlindPushParams {
    TransitionParams header;
    WORD tiles[2];
    WORD stripes;
    WORD style;
    KeyFrameCurve curve;
};

// Stretch (3).
struct StretchParams {
    TransitionParams header;
    WORD tiles[2];  // 1-8, 1-6
    BYTE direction; // 0-8 in button order: left, top, right, bottom, TL, TR, BR, BL, centre
    BYTE zero[3];
    KeyFrameCurve curve;
};

// Slide (Under Scan) (4) and Stretch (Under Scan) (5).
struct UnderScanParams {
    TransitionParams header;
    COLORREF colour;
    WORD width;     // border width in nominal pixels, 0 (1) to 80
    BYTE direction; // 0 left, 1 top, 2 right, 3 bottom, 4 TL, 5 TR, 6 BR, 7 BL, 8 centre (Stretch)
    BYTE flags;     // UNDERSCAN_*
    KeyFrameCurve curve;
};

// Push Stretch (Under Scan) (6).
struct PushStretchParams {
    TransitionParams header;
    COLORREF colour;
    WORD width;       // 1-80
    BYTE flags;       // UNDERSCAN_COLOUR, UNDERSCAN_SOFT
    BYTE opening;     // 0 from the left or top edge, 1 from the centre line
    BYTE orientation; // 0 horizontal, 1 vertical
    BYTE zero[3];
    KeyFrameCurve curve;
};

constexpr BYTE UNDERSCAN_COLOUR = 0x1; // use the border colour
constexpr BYTE UNDERSCAN_SOFT = 0x2;   // soft border (kept from the block)
constexpr BYTE UNDERSCAN_ROUND = 0x4;  // round shape

static_assert(sizeof(SlideParams) == 84 && offsetof(SlideParams, curve) == 16);
static_assert(sizeof(BlindSlideParams) == 84 && offsetof(BlindSlideParams, style) == 14);
static_assert(sizeof(BlindPushParams) == 84 && offsetof(BlindPushParams, style) == 14);
static_assert(sizeof(StretchParams) == 84 && offsetof(StretchParams, curve) == 16);
static_assert(sizeof(UnderScanParams) == 84 && offsetof(UnderScanParams, flags) == 15);
static_assert(sizeof(PushStretchParams) == 88 && offsetof(PushStretchParams, orientation) == 16
              && offsetof(PushStretchParams, curve) == 20);

// The current blocks (slide.cpp).
extern SlideParams slideBlock;
extern BlindSlideParams blindSlideBlock;
extern BlindPushParams blindPushBlock;
extern StretchParams stretchBlock;
extern UnderScanParams slideUnderScanBlock;
extern UnderScanParams stretchUnderScanBlock;
extern PushStretchParams pushStretchBlock;

extern const LpxModule slideModule;
extern const LpxImageResource kSlideIcons[];
extern const int kSlideIconsCount;

// The variants, in FunctionControl's order (slide.cpp).
extern const LpxVariant kSlideVariants[7];

// Renderers (plain.cpp, underscan.cpp).
void RenderSlide(const LpxRun& run, const LpxJob& job);
void RenderBlindSlide(const LpxRun& run, const LpxJob& job);
void RenderBlindPush(const LpxRun& run, const LpxJob& job);
void RenderStretch(const LpxRun& run, const LpxJob& job);
void RenderSlideUnderScan(const LpxRun& run, const LpxJob& job);
void RenderStretchUnderScan(const LpxRun& run, const LpxJob& job);
void RenderPushStretch(const LpxRun& run, const LpxJob& job);

// Option pages (pages.cpp).
INT_PTR SlidePage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR BlindSlidePage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR BlindPushPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR StretchPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR SlideUnderScanPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR StretchUnderScanPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR PushStretchPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);

// The Slide page's direction buttons, in button order, store these values.
constexpr BYTE kSlideButtonDirections[8] = { 0, 2, 4, 6, 1, 3, 5, 7 };
