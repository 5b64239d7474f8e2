// The peak both programs' level meters hold.
#include "suite/levelhold.h"

#include <gtest/gtest.h>

namespace {

TEST(LevelHold, EachLevelHoldsForOneSecond)
{
    suite::LevelHold hold;
    // Unused entries carry level 0, so they cannot raise the peak.
    EXPECT_EQ(hold.Held(0, 0), 0);
    hold.Add(100, 50, 1000);
    hold.Add(30000, 10, 1100);
    hold.Add(20, 40, 1500);
    // An entry counts only while its expiry lies ahead, so at exactly 2500 the last one is gone.
    const struct {
        int channel;
        DWORD now;
        int held;
    } cases[] = {
        // The first entry runs out at 2000, the loud one at 2100, the last at 2500.
        {0, 1500, 30000}, {1, 1500, 50}, {1, 2050, 40}, {0, 2150, 20}, {0, 2600, 0}, {1, 2500, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hold.Held(c.channel, c.now), c.held) << c.channel << " at " << c.now;
}

TEST(LevelHold, ThirtyEntriesTheOldestGivesWay)
{
    suite::LevelHold hold;
    hold.Add(5000, 5000, 1000);
    // With the first, these 29 fill the ring and bring the next slot back to 0.
    for (std::size_t i = 1; i < suite::LevelHold::kEntries; ++i)
        hold.Add(7, 7, 1000);
    EXPECT_EQ(hold.Held(0, 1000), 5000);
    // The 31st entry overwrites the 5000 although that has not expired.
    hold.Add(7, 7, 1000);
    EXPECT_EQ(hold.Held(0, 1000), 7);
}

TEST(LevelHold, TheMillisecondCountMayWrap)
{
    suite::LevelHold hold;
    // The expiry wraps to 0x2E8: at 0x10 it is 728 ms ahead, at 0x300 it is 24 ms past.
    hold.Add(900, 800, 0xFFFFFF00u);
    EXPECT_EQ(hold.Held(0, 0x00000010u), 900);
    EXPECT_EQ(hold.Held(1, 0x00000300u), 0);
}

} // namespace
