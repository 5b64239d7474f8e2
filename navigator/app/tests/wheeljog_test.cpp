// The wheel's jog and shuttle as deck codes.
#include "konavi/wheeljog.h"

#include <gtest/gtest.h>

namespace {

using navi::WheelJog;
using Codes = std::vector<DWORD>;

TEST(WheelJog, JogStepsFollowTheDeckMode)
{
    const struct {
        int mode;
        bool toward;
        Codes codes;
    } cases[] = {
        {7, true, {141}},  {7, false, {140}},  {8, true, {}},     {17, false, {141}}, {9, false, {}},
        {10, true, {143}}, {18, false, {147}}, {13, true, {145}}, {22, false, {151}}, {2, true, {138}},
        {4, false, {142}}, {1, true, {}},      {5, false, {}},    {6, true, {}},
    };
    for (const auto& c : cases) {
        WheelJog jog;
        jog.ToggleJog(c.mode);
        ASSERT_TRUE(jog.JogMode());
        EXPECT_EQ(jog.Step(c.toward, c.mode, {}, 0), c.codes) << c.mode << " " << c.toward;
    }
}

TEST(WheelJog, AShuttleStartsSpeedsUpAndEnds)
{
    WheelJog jog;
    // First step toward the user: pause, then the slowest forward speed; the
    // timer starts.
    EXPECT_EQ(jog.Step(true, 7, {}, 1000), (Codes{138, 139}));
    EXPECT_TRUE(jog.TimerRunning());
    // A quick second step: the fast class.
    EXPECT_EQ(jog.Step(true, 7, {}, 1030), (Codes{135}));
    EXPECT_EQ(jog.ShuttleState(), 2);
    EXPECT_EQ(jog.SpeedClass(), 2);
    // The same class again sends nothing.
    EXPECT_EQ(jog.Step(true, 8, {}, 1060), (Codes{}));
    // Shift: class 3.
    EXPECT_EQ(jog.Step(true, 8, {true, false, false}, 1090), (Codes{145}));
    // Toward the user while shuttling forward does not stop it...
    EXPECT_EQ(jog.Step(true, 8, {}, 1100), (Codes{135}));
    // ...away from the user does.
    EXPECT_EQ(jog.Step(false, 8, {}, 1110), (Codes{142}));
    EXPECT_FALSE(jog.TimerRunning());
    EXPECT_EQ(jog.ShuttleState(), 0);
    // Starting away from the user: the slowest reverse speed.
    EXPECT_EQ(jog.Step(false, 10, {}, 2000), (Codes{146}));
}

TEST(WheelJog, TheTimerEndsAShuttleWithinTwoTicks)
{
    WheelJog jog;
    jog.Step(true, 7, {}, 0);
    jog.Step(true, 7, {}, 20);
    ASSERT_EQ(jog.ShuttleState(), 2);
    EXPECT_EQ(jog.TimerTick(16), (Codes{}));
    EXPECT_EQ(jog.ShuttleState(), 1);
    EXPECT_EQ(jog.TimerTick(16), (Codes{138}));
    EXPECT_FALSE(jog.TimerRunning());

    jog.Step(true, 21, {}, 1000);
    jog.Step(true, 21, {}, 1010);
    jog.TimerTick(21);
    EXPECT_EQ(jog.TimerTick(21), (Codes{142}));
    // A slow second step goes back to the slow class without a running shuttle.
    jog.Step(true, 7, {}, 2000);
    EXPECT_EQ(jog.Step(true, 7, {}, 2200), (Codes{139}));
    EXPECT_EQ(jog.ShuttleState(), 0);
}

TEST(WheelJog, ButtonsAndKeys)
{
    WheelJog jog;
    EXPECT_EQ(jog.MiddlePress(), (Codes{}));
    EXPECT_TRUE(jog.JogMode());
    EXPECT_EQ(jog.RightPress(7), (Codes{69}));
    EXPECT_EQ(jog.RightPress(10), (Codes{}));
    EXPECT_EQ(jog.MiddlePress(), (Codes{138}));
    EXPECT_FALSE(jog.JogMode());
    jog.Step(false, 16, {}, 0);
    jog.Step(false, 16, {}, 10);
    EXPECT_EQ(jog.RightPress(16), (Codes{138}));
    EXPECT_FALSE(jog.TimerRunning());
    EXPECT_EQ(jog.RightPress(16), (Codes{}));

    jog.ToggleJog(4);
    EXPECT_EQ(jog.ToggleJog(4), (Codes{142}));
    jog.ToggleJog(10);
    EXPECT_EQ(jog.ToggleJog(10), (Codes{}));
    jog.ToggleJog(7);
    EXPECT_EQ(jog.ToggleJog(7), (Codes{138}));

    EXPECT_EQ(WheelJog::PlayPauseCode(7, true), 69u);
    EXPECT_EQ(WheelJog::PlayPauseCode(21, false), 5u);
    EXPECT_EQ(WheelJog::PlayPauseCode(10, true), 70u);
    EXPECT_EQ(WheelJog::PlayPauseCode(2, false), 4u);
}

} // namespace
