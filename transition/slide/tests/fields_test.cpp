// Every slide variant renders the two fields of a frame on two threads with
// the bytes one thread gives.
#include "fieldtest.h"
#include "slideparams.h"

#include <functional>

using kova::transition_test::ExpectTwoThreadsGiveTheBytesOfOne;

// Writes settings for each of the seven variants straight into its global parameter block, then
// hands that variant to the shared check, which renders from those settings.
TEST(SlideFields, TwoThreadsGiveTheBytesOfOne)
{
    const std::function<void()> settings[7] = {
        [] {
            slideBlock.tiles[0] = 3;
            slideBlock.tiles[1] = 2;
            slideBlock.arrangement = 3;
            slideBlock.direction = 5;
        },
        [] { blindSlideBlock.style = 3; },
        [] { blindPushBlock.style = 2; },
        [] {
            stretchBlock.direction = 6;
            stretchBlock.tiles[0] = 2;
        },
        [] {
            slideUnderScanBlock.flags = UNDERSCAN_COLOUR | UNDERSCAN_ROUND;
            slideUnderScanBlock.curve.flags = KEYFRAME_REVERSE;
        },
        [] {
            stretchUnderScanBlock.direction = 8;
            stretchUnderScanBlock.flags = UNDERSCAN_SOFT;
        },
        [] {
            pushStretchBlock.opening = 1;
            pushStretchBlock.flags = UNDERSCAN_COLOUR;
        },
    };
    for (int v = 0; v < 7; ++v) {
        SCOPED_TRACE(v);
        // The index v pairs a setting with its variant, so the array must keep the order of
        // kSlideVariants. The block has to be filled before the render, and this loop does not put
        // it back.
        settings[v]();
        ExpectTwoThreadsGiveTheBytesOfOne(kSlideVariants[v]);
    }
}
