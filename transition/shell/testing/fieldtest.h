// The check the slide and wipe tests share: an interlaced frame rendered as
// the plug-in renders it, its two fields on two threads, gives the same bytes
// as its two field jobs run one after the other on one thread.
#pragma once

#include "lpxshell.h"
#include "transitiontest.h"

#include <gtest/gtest.h>

#include <utility>

namespace kova::transition_test {

inline void RenderFieldsOnOneThread(const LpxVariant& variant, const TransitionFrame& frame, Picture& a, Picture& b,
                                    Picture& out, int current, int total)
{
    LpxRun run;
    ASSERT_TRUE(LpxMakeRun(variant, frame, out.Bmp(), run));
    const KeyFrameCurve* curve = LpxCurve(variant);
    MyBmp* first = a.Bmp();
    MyBmp* second = b.Bmp();
    if (curve->flags & KEYFRAME_REVERSE)
        std::swap(first, second);
    int positions = 2 * total + 1;
    for (int position : { 2 * current + 1, 2 * current + 2 }) {
        DWORD field = position % 2 ? ZRBMP_FIELD | ZRBMP_ODD : ZRBMP_FIELD;
        LpxJob job { first, second, out.Bmp(), position, positions, field,
                     LpxGetProgressValue(curve, position, positions) };
        variant.render(run, job);
    }
    LpxFreeRun(run);
}

// Frame 4 of 10 of the variant, with its current block, both ways.
inline void ExpectTwoThreadsGiveTheBytesOfOne(const LpxVariant& variant)
{
    constexpr int kTotal = 10, kCurrent = 4;
    Picture a(720, 480, FOURCC_YUY2, 2), b(720, 480, FOURCC_YUY2, 2);
    a.FillYuy2Ramp(0);
    b.FillYuy2Ramp(97);
    Picture threads(720, 480, FOURCC_YUY2, 2);
    threads.FillYuy2(1, 2, 3);
    Picture single(threads);

    TransitionFrame frame;
    EditorFrame(frame, 480, kTotal, a.Bmp(), b.Bmp(), threads.Bmp());
    ASSERT_EQ(LpxBeginRun(variant, frame, threads.Bmp()), 1);
    ASSERT_EQ(LpxRenderFrame(variant, a.Bmp(), b.Bmp(), threads.Bmp(), kCurrent, kTotal), 1);
    LpxEndRun();
    RenderFieldsOnOneThread(variant, frame, a, b, single, kCurrent, kTotal);
    EXPECT_TRUE(threads.Bytes() == single.Bytes());
}

} // namespace kova::transition_test
