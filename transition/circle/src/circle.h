// The circle plug-in: "Circle" (B revealed in a growing circle) and "Clock"
// (A swept away by clock hands), drawn with zrcommon; their settings dialogs
// run on zrtrans.
#pragma once

#include "transitionframe.h"
#include "transitionplugin.h"
#include "zrcommon.h"

#include <cstdint>

// Parameter blocks: plain runs of 32-bit words, stored by hosts as they are.
struct CircleParams {
    std::int32_t reverse;        // 0 or 1
    std::int32_t useVideoFrames; // preview
    std::int32_t tilesAcross;    // 1-16
    std::int32_t tilesDown;      // 1-12
    COLORREF colour;             // border
    std::int32_t width;          // border width, 720ths of the picture width, 0-50
    std::int32_t solid;          // a band in the border colour
    std::int32_t soft;           // soft border
    std::int32_t centreX;        // per mille of the reference width
    std::int32_t centreY;        // per mille of the reference height
};

struct ClockParams {
    std::int32_t useVideoFrames;
    std::int32_t reverse;
    std::int32_t tilesAcross; // 1-16
    std::int32_t tilesDown;   // 1-12
    std::int32_t style;       // the style button's id: CLOCK_SWEEP or CLOCK_OPEN
    std::int32_t sectors;     // 1-8
    std::int32_t centreX;     // per mille of the picture width
    std::int32_t centreY;
};

static_assert(sizeof(CircleParams) == 40 && sizeof(ClockParams) == 32);

constexpr std::int32_t CLOCK_SWEEP = 1014; // each sector swept from its end to its start
constexpr std::int32_t CLOCK_OPEN = 1015;  // each sector opened from both edges

enum CircleVariant { CIRCLE = 0, CLOCK = 1 };

// The current blocks.
extern CircleParams circleBlock;
extern ClockParams clockBlock;

// A render run of one variant on output pictures of the output's size;
// origin and reference size place Circle's centre, aspect is the pixel's
// height in pixel widths.
int BeginCircleRun(int variant, const MyBmp* output, int originX, int originY, int referenceWidth,
                   int referenceHeight, float aspect);
void EndCircleRun();
// Frame renderers (the preview's too): current of total from a to b.
int RenderCircleFrame(MyBmp* a, MyBmp* b, MyBmp* output, int current, int total);
int RenderClockFrame(MyBmp* a, MyBmp* b, MyBmp* output, int current, int total);

// The settings dialogs (code 21): 1 for OK, 0 for Cancel.
int RunCircleDialog(const TransitionFrame& frame);
int RunClockDialog(const TransitionFrame& frame);
