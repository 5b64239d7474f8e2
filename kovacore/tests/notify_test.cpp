// The timer notification to the callback window of this process, and the
// notification thread, through the exports.
#include "notify_fixture.h"

#include <atomic>

namespace {

TEST_F(KovaNotifyTest, TheWindowGetsTheNotificationAtItsPeriodAndSeesTheDriverState)
{
    // The waits below are sized by this period of 50 ms: 100 ms is two periods and 300 ms is six.
    WriteText(IniPath(), "[KOVA.kovacore.Conf]\nCallbackPeriod=50\n");
    StartService();
    Open();
    SetCallbackWindowHandle(window_);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(KOVA_S_OK));
    EXPECT_EQ(GetCallbackWindowHandle(), window_);

    EXPECT_EQ(NextTicks(21), 0u);
    // The last 21 notifications enclose 20 intervals, so at 50 ms they span about 1000 ms. The
    // bound of 900 ms leaves 5 ms an interval for jitter, and a slow machine can only lengthen the
    // span.
    const auto span = ticks_.back() - ticks_[ticks_.size() - 21];
    EXPECT_GE(span, 20 * 45ms) << "the period of CallbackPeriod";

    struct Step {
        BOOL (*change)();
        DWORD seen;
    };
    const Step steps[] = {
        {KdvBeginPlayback, 512},
        {KdvStartPlayback, 513},
        {[] { return KdvPausePlayback(TRUE); }, 514},
        {[] { return KdvPausePlayback(FALSE); }, 513},
        {KdvStopPlayback, 512},
        {KdvEndPlayback, 0},
        {KdvBeginCapture, 256},
        {KdvStartCapture, 257},
        {KdvStopCapture, 256},
        {KdvEndCapture, 0},
    };
    // One notification a step is enough: the window reads the driver state when the message is
    // dispatched, which is after the change returned, so even a message queued earlier notes the
    // new state.
    for (const Step& step : steps) {
        ASSERT_TRUE(step.change()) << std::hex << GetLastError();
        EXPECT_EQ(NextTicks(), step.seen);
    }

    // Silenced in this process, then resumed.
    EXPECT_EQ(DisableCallbackWindowHandle(), KOVA_S_OK);
    // Notifications already under way get time to arrive and are drained before the count is
    // taken; otherwise they would look like new ones.
    std::this_thread::sleep_for(100ms);
    Pump();
    const std::size_t silenced = ticks_.size();
    std::this_thread::sleep_for(300ms);
    Pump();
    EXPECT_EQ(ticks_.size(), silenced);
    EXPECT_EQ(EnableCallbackWindowHandle(), KOVA_S_OK);
    NextTicks(2);

    // No window: nothing is posted.
    SetCallbackWindowHandle(0);
    EXPECT_EQ(GetCallbackWindowHandle(), 0u);
    std::this_thread::sleep_for(100ms);
    Pump();
    const std::size_t cleared = ticks_.size();
    std::this_thread::sleep_for(300ms);
    Pump();
    EXPECT_EQ(ticks_.size(), cleared);
}

TEST_F(KovaNotifyTest, TheNotificationThreadReportsEachChangeOfTheCounterOnce)
{
    StartService();
    Open();
    struct Seen {
        std::atomic<int> calls{0};
        std::atomic<DWORD> reason{0};
    } seen;
    // The lambda captures nothing, so that it converts to a plain function pointer; its state
    // comes through the user argument. The reason is stored before the call is counted, so whoever
    // sees the count sees its reason too.
    const auto callback = [](DWORD_PTR user, DWORD reason) {
        auto* s = reinterpret_cast<Seen*>(user);
        s->reason = reason;
        ++s->calls;
    };
    EXPECT_FALSE(ZELSetNotification(2, callback, reinterpret_cast<DWORD_PTR>(&seen)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_BAD_ARGUMENT));
    ASSERT_TRUE(ZELSetNotification(1, callback, reinterpret_cast<DWORD_PTR>(&seen)));

    // Unchanged: never called.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(seen.calls.load(), 0);
    auto counter = KovaShared(Status().deviceChangeCounter);
    for (int change = 1; change <= 2; ++change) {
        // A step of 3 must still give one call, as the change is reported and not its size. The
        // sleep after the wait gives a surplus call time to show.
        counter.fetch_add(3);
        EXPECT_TRUE(kova::test::WaitUntil([&] { return seen.calls.load() >= change; }));
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(seen.calls.load(), change);
        EXPECT_EQ(seen.reason.load(), 1u);
    }
}

} // namespace
