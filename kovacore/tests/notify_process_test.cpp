// The timer notification between processes. A test of its own: a process
// reaches the windows of one runtime folder, the one it first used.
#include "notify_fixture.h"

namespace {

TEST_F(KovaNotifyTest, TheTimerPostsToAnotherProcessAndStopsWhenAnotherTakesTheWindow)
{
    StartService();
    Open();

    // The window of another process, posted to by this process's timer.
    auto other = kova::test::ChildProcess::Spawn(KOVACORE_PROBE, {"window", Folders().Path("c"), Folders().Path("c.go")});
    ASSERT_TRUE(kova::test::WaitUntil([&] { return !ReadText(Folders().Path("c")).empty(); }, 60s));
    const auto otherWindow = static_cast<HWND>(std::stoul(ReadText(Folders().Path("c"))));
    SetCallbackWindowHandle(otherWindow);
    EXPECT_TRUE(kova::test::WaitUntil([&] { return ProbeCount("c") >= 10; }, 60s));
    WriteText(Folders().Path("c.go"), "go");
    ASSERT_TRUE(other.Wait(60s));

    // This process's window, then another process takes the callback
    // window for its own: this timer stops, the other's runs.
    SetCallbackWindowHandle(window_);
    NextTicks(3);
    auto taker = kova::test::ChildProcess::Spawn(KOVACORE_PROBE,
                                                 {"callback", Folders().Path("b"), Folders().Path("b.go")});
    ASSERT_TRUE(kova::test::WaitUntil([&] { return ProbeCount("b") >= 5; }, 60s));
    const auto takerWindow = static_cast<HWND>(std::stoul(ReadText(Folders().Path("b"))));
    EXPECT_EQ(GetCallbackWindowHandle(), takerWindow);
    Pump();
    const std::size_t before = ticks_.size();
    const int takerBefore = ProbeCount("b");
    EXPECT_TRUE(kova::test::WaitUntil([&] { return ProbeCount("b") >= takerBefore + 10; }, 60s));
    Pump();
    EXPECT_EQ(ticks_.size(), before);
    WriteText(Folders().Path("b.go"), "go");
    ASSERT_TRUE(taker.Wait(60s));
}

} // namespace
