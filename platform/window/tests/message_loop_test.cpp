/*
 * Checks the message queue and timers of a single thread: the order in which messages are taken,
 * filters, the quit request, and what destroying a window or killing a timer removes. Each test
 * posts to the fixture's window, takes messages in one of the ways offered, and compares what the
 * handler stored in seen_. The queue belongs to the thread and so outlives the window, which is
 * why TearDown empties it.
 */
#include "platform/lasterror.h"
#include "platform/window.h"
#include "private_runtime_dir.h"
#include "pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A window of the test's thread that records what it is given.
class Recorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwnd_ = RegisterWindow("KovaTestRecorder", "recorder", [this](HWND, UINT message, WPARAM wParam, LPARAM) {
            seen_.push_back({message, wParam});
            return LRESULT{0};
        });
        ASSERT_NE(hwnd_, 0u);
    }
    void TearDown() override
    {
        DestroyWindow(hwnd_);
        // Leave nothing for the next test: a quit request or other leftovers.
        MSG msg;
        // Window 0 and the range 0, 0 filter nothing out, so the loop runs until the queue has
        // nothing more to give.
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        }
    }

    HWND hwnd_ = 0;
    std::vector<std::pair<UINT, WPARAM>> seen_;
};

using Seen = std::vector<std::pair<UINT, WPARAM>>;

} // namespace

// A pass that drops a message still returns true; false means that there was nothing to take.
TEST_F(Recorder, PumpOneMessageDispatchesOnePerPassAndDropsTheWheel)
{
    PostMessage(hwnd_, WM_COMMAND, 1, 0);
    PostMessage(hwnd_, WM_MOUSEWHEEL, 0x00780000, 0);
    PostMessage(hwnd_, WM_COMMAND, 2, 0);

    EXPECT_TRUE(PumpOneMessage());
    EXPECT_EQ(seen_, (Seen{{WM_COMMAND, 1}}));
    EXPECT_TRUE(PumpOneMessage()); // the wheel turn, taken and dropped
    EXPECT_EQ(seen_, (Seen{{WM_COMMAND, 1}}));
    EXPECT_TRUE(PumpOneMessage());
    EXPECT_EQ(seen_, (Seen{{WM_COMMAND, 1}, {WM_COMMAND, 2}}));
    EXPECT_FALSE(PumpOneMessage());
}

// A callback that returns true has used the message up, so 1 does not reach the window, while 2 is
// refused and dispatched as usual.
TEST_F(Recorder, PumpOneMessageOffersMessagesToTheAcceleratorsFirst)
{
    PostMessage(hwnd_, WM_USER, 1, 0);
    PostMessage(hwnd_, WM_USER, 2, 0);
    std::vector<WPARAM> translated;
    auto accelerators = [&](const MSG& msg) {
        if (msg.wParam != 1)
            return false;
        translated.push_back(msg.wParam);
        return true;
    };
    EXPECT_TRUE(PumpOneMessage(accelerators));
    EXPECT_TRUE(PumpOneMessage(accelerators));
    EXPECT_EQ(translated, std::vector<WPARAM>{1});
    EXPECT_EQ(seen_, (Seen{{WM_USER, 2}}));
}

// PumpOneMessage returns false at the quit request without using it up, however often it is
// called. RunMessageLoop can therefore still find it and return its code 5.
TEST_F(Recorder, PumpOneMessageLeavesTheQuitRequestToTheOuterLoop)
{
    PostQuitMessage(5);
    PostMessage(hwnd_, WM_USER, 1, 0);
    EXPECT_TRUE(PumpOneMessage());
    EXPECT_FALSE(PumpOneMessage());
    EXPECT_FALSE(PumpOneMessage());
    EXPECT_EQ(RunMessageLoop(), 5);
    EXPECT_EQ(seen_, (Seen{{WM_USER, 1}}));
}

// The quit request was made first but is delivered last, once the posted message is gone.
TEST_F(Recorder, GetMessageGivesPostedMessagesBeforeQuit)
{
    PostQuitMessage(3);
    PostMessage(hwnd_, WM_USER, 7, 0);
    MSG msg{};
    ASSERT_EQ(GetMessage(&msg, 0, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, hwnd_);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, 7u);
    ASSERT_EQ(GetMessage(&msg, 0, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Recorder, PeekMessageFiltersAndCanLeaveTheMessage)
{
    HWND other = RegisterWindow("KovaTestOther", "", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    PostMessage(other, WM_COMMAND, 1, 0);
    PostMessage(hwnd_, WM_USER + 5, 2, 0);
    MSG msg{};
    // The window filter passes over the older message of the other window. PM_NOREMOVE leaves the
    // match queued, so the range filter below finds the same one again.
    ASSERT_TRUE(PeekMessage(&msg, hwnd_, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_USER, WM_USER + 10, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, other);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    // The error value is -1, not FALSE, so a loop that only tests for nonzero would carry on;
    // PumpUntil tests for <= 0.
    EXPECT_EQ(GetMessage(&msg, 0xBAD, 0, 0), -1);
    DestroyWindow(other);
}

TEST_F(Recorder, DestroyedWindowLosesItsQueuedMessages)
{
    HWND other = RegisterWindow("KovaTestOther", "", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{1}; });
    PostMessage(other, WM_USER, 1, 0);
    ASSERT_TRUE(DestroyWindow(other));
    MSG msg{};
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(IsWindow(other));
    EXPECT_FALSE(PostMessage(other, WM_USER, 1, 0));
    EXPECT_FALSE(DestroyWindow(other));
    // A message built by hand for the dead window. Its handler would have returned 1, so 0 shows
    // that it did not run.
    msg = MSG{other, WM_USER, 0, 0};
    EXPECT_EQ(DispatchMessage(&msg), 0);
}

TEST_F(Recorder, TimersFireRepeatedlyAndStopOnKillTimer)
{
    ASSERT_EQ(SetTimer(hwnd_, 7, 20), 7u);
    auto ticks = [&](WPARAM id) {
        return std::count(seen_.begin(), seen_.end(), std::make_pair(WM_TIMER, id));
    };
    ASSERT_TRUE(PumpUntil(hwnd_, [&] { return ticks(7) >= 3; }));
    ASSERT_TRUE(KillTimer(hwnd_, 7));
    // KillTimer also drops a tick that is already waiting, so this count is final.
    auto after_kill = ticks(7);
    // A slower timer measures the time that timer 7 no longer fills: its
    // three ticks span fifteen of timer 7's periods.
    ASSERT_EQ(SetTimer(hwnd_, 8, 100), 8u);
    ASSERT_TRUE(PumpUntil(hwnd_, [&] { return ticks(8) >= 3; }));
    EXPECT_EQ(ticks(7), after_kill);
    EXPECT_TRUE(KillTimer(hwnd_, 8));
    EXPECT_FALSE(KillTimer(hwnd_, 8));
    // An unknown window gives 0 as the timer id, which is how SetTimer reports failure.
    EXPECT_EQ(SetTimer(0xBAD, 1, 10), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Recorder, TimerTicksDueWhileOneWaitsAreMergedAndKillTimerDropsIt)
{
    using Clock = std::chrono::steady_clock;
    MSG msg{};
    // Only looks: PM_NOREMOVE leaves the tick waiting, which both the merging and the dropping
    // below depend on.
    auto timer_waiting = [&] { return PeekMessage(&msg, hwnd_, WM_TIMER, WM_TIMER, PM_NOREMOVE) != FALSE; };
    auto wait_for_timer = [&] {
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!timer_waiting() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return timer_waiting();
    };

    ASSERT_EQ(SetTimer(hwnd_, 9, 10), 9u);
    ASSERT_TRUE(wait_for_timer());
    // Twenty more periods pass without the queue being read.
    auto until = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int ticks = 0;
    // Ticks are counted by taking them from the queue directly, without dispatching, so seen_
    // plays no part here.
    while (PeekMessage(&msg, hwnd_, WM_TIMER, WM_TIMER, PM_REMOVE))
        ++ticks;
    // One, or two when the next period ended just while reading.
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 2);

    ASSERT_TRUE(wait_for_timer());
    ASSERT_TRUE(KillTimer(hwnd_, 9));
    // wait_for_timer has just seen a tick and left it in the queue, so KillTimer must have removed
    // it.
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}
