// Every wipe variant renders the two fields of a frame on two threads with
// the bytes one thread gives.
#include "fieldtest.h"
#include "wipeparams.h"

#include <functional>

using kova::transition_test::ExpectTwoThreadsGiveTheBytesOfOne;

// Puts each variant into a demanding state by writing its global block, then compares a render on
// two threads with one on a single thread.
TEST(WipeFields, TwoThreadsGiveTheBytesOfOne)
{
    const std::function<void()> settings[] = {
        [] {
            boxBlock.flags = WIPE_COLOUR | WIPE_SOFT | WIPE_ROUND;
            boxBlock.tiles[0] = 3;
            boxBlock.style = 1;
        },
        [] {
            stripeBlock.direction = 1;
            stripeBlock.flags = WIPE_COLOUR | WIPE_BOTH_SIDES;
        },
        [] {
            stripeBlock.direction = 3;
            stripeBlock.flags = WIPE_SOFT | WIPE_REVERSE;
            stripeBlock.tiles[1] = 3;
        },
        [] { blindWipeBlock.direction = 1; },
        [] {
            blockBlock.pattern = 5;
            blockBlock.tiles[1] = 3;
        },
    };
    // Runs in step with settings: Stripe, variant 1, comes twice, once with vertical bands and
    // once with a diagonal, which take different paths in its renderer.
    const int variants[] = { 0, 1, 1, 2, 3 };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        settings[i]();
        ExpectTwoThreadsGiveTheBytesOfOne(kWipeVariants[variants[i]]);
    }
}
