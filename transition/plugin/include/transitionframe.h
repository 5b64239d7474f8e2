// The frame record a host passes to a transition plug-in with codes 21, 30
// and 31 of FunctionControl (transitionplugin.h), and the host's frame fetch.
// It lives only in memory, so it keeps its fields and order with native
// pointers.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>

struct MyBmp;

// The host's frame fetch: fills the bitmap's pixels with frame `frame` of
// clip A (which 0) or B (which 1), scaled to the bitmap and converted to its
// pixel format.
using FrameFetchFn = void (*)(int which, int frame, MyBmp* bitmap);

// What the host passes with codes 21, 30 and 31. The host owns it; every
// field is filled. A, B and the current frame matter only for code 31; the
// output picture is read from code 30 on (its field mode chooses progressive
// or interlaced rendering); all four may be null for code 21.
struct TransitionFrame {
    HWND parent;                   // owner of the settings dialog
    FrameFetchFn fetch;            // settings preview: frame 0 of A, frame total - 1 of B
    DWORD reserved;                // 0
    std::int32_t safeLeft;         // safe area, in reference units
    std::int32_t safeTop;
    std::int32_t safeWidth;
    std::int32_t safeHeight;
    std::int32_t aspectHeight;     // pixel aspect, first term: height share of a pixel
    std::int32_t aspectWidth;      // pixel aspect, second term: width share of a pixel
    std::int32_t total;            // frames of the transition
    std::int32_t current;          // 0 .. total - 1 (code 31)
    MyBmp* a;                      // outgoing clip
    MyBmp* b;                      // incoming clip
    MyBmp* output;                 // written by code 31
    std::int32_t nominalWidth;     // border widths are in these pixels; preview shape
    std::int32_t nominalHeight;
    std::int32_t referenceWidth;   // the frame the safe area is given in
    std::int32_t referenceHeight;
    std::int32_t rateNumerator;    // frames per second = numerator / denominator
    std::int32_t rateDenominator;
};
