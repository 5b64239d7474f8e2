// The wipe plug-in's parameter blocks (byte layouts stored in projects), its
// variants' renderers and option pages.
#pragma once

#include "lpxshell.h"

#include <cstddef>
#include <utility>
#include <vector>

// Box (0).
struct BoxParams {
    TransitionParams header;
    WORD tiles[2]; // across 1-20, down 1-15
    COLORREF colour;
    WORD width;    // border, in nominal pixels, 1-500
    BYTE style;    // 0-5
    BYTE flags;    // WIPE_COLOUR, WIPE_SOFT, WIPE_ROUND
    KeyFrameCurve curve;
};

// Stripe (1).
struct StripeParams {
    TransitionParams header;
    WORD tiles[2]; // 1-16, 1-12
    COLORREF colour;
    WORD width;     // 1-720
    WORD stripes;   // per tile, 1-40
    BYTE style;     // 0 open from the middle, 1 sweep
    BYTE direction; // 0 horizontal bands, 1 vertical bands, 2 and 3 the diagonals
    BYTE flags;     // WIPE_COLOUR, WIPE_SOFT, WIPE_BOTH_SIDES, WIPE_REVERSE
    BYTE zero;
    KeyFrameCurve curve;
};

// Blind Wipe (2).
struct BlindWipeParams {
    TransitionParams header;
    WORD tiles[2];  // 1-16, 1-12
    WORD direction; // 0 stripes grow sideways, 1 up and down
    WORD stripes;   // per tile, 1-40
    KeyFrameCurve curve;
};

// Block (3).
struct BlockParams {
    TransitionParams header;
    WORD tiles[2]; // 1-12, 1-9
    BYTE pattern;  // 0-5
    BYTE start;    // 0-7: corner and rows or columns first
    BYTE mode;     // progress mode 0-2
    BYTE zero;
    WORD blocks[2]; // per tile, across and down, 2-20
    KeyFrameCurve curve;
};

constexpr BYTE WIPE_COLOUR = 0x01;
constexpr BYTE WIPE_SOFT = 0x02;
constexpr BYTE WIPE_ROUND = 0x04;      // Box
constexpr BYTE WIPE_BOTH_SIDES = 0x08; // Stripe
constexpr BYTE WIPE_REVERSE = 0x10;    // Stripe

static_assert(sizeof(BoxParams) == 88 && offsetof(BoxParams, flags) == 19 && offsetof(BoxParams, curve) == 20);
static_assert(sizeof(StripeParams) == 92 && offsetof(StripeParams, flags) == 22
              && offsetof(StripeParams, curve) == 24);
static_assert(sizeof(BlindWipeParams) == 84 && offsetof(BlindWipeParams, stripes) == 14);
static_assert(sizeof(BlockParams) == 88 && offsetof(BlockParams, blocks) == 16 && offsetof(BlockParams, curve) == 20);

// The current blocks (wipe.cpp).
extern BoxParams boxBlock;
extern StripeParams stripeBlock;
extern BlindWipeParams blindWipeBlock;
extern BlockParams blockBlock;

extern const LpxModule wipeModule;
extern const LpxImageResource kWipeIcons[];
extern const int kWipeIconsCount;

// The variants, in FunctionControl's order (wipe.cpp).
extern const LpxVariant kWipeVariants[4];

// Renderers.
void RenderBox(const LpxRun& run, const LpxJob& job);
void RenderStripe(const LpxRun& run, const LpxJob& job);
void RenderBlindWipe(const LpxRun& run, const LpxJob& job);
void RenderBlock(const LpxRun& run, const LpxJob& job);

// The order in which Block draws the cells of a p x s grid (first axis f,
// second g): every cell once.
std::vector<std::pair<int, int>> BlockOrder(int pattern, int p, int s);

// The tile of a job: ceil(W / across) x ceil(H / down), the height rounded up
// to an even number for a field job.
struct WipeTile {
    int width, height;
};
WipeTile TileOf(const LpxRun& run, const LpxJob& job, int across, int down);

// Option pages.
INT_PTR BoxPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR StripePage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR BlindWipePage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR BlockPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);
