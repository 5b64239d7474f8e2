/*
 * Tests the clock and the periodic timers against real threads. Callbacks get their state through
 * the user value as a pointer, and the tests wait on counters rather than for fixed times. To show
 * that something does not happen, a second timer is run for ten ticks as the measure of time
 * passed.
 */
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A counter that test threads can wait on without sleeping a guessed time.
struct TickCounter {
    std::mutex lock;
    std::condition_variable changed;
    int ticks = 0;

    void add()
    {
        std::lock_guard<std::mutex> g(lock);
        ++ticks;
        changed.notify_all();
    }
    bool wait_for_ticks(int n)
    {
        std::unique_lock<std::mutex> g(lock);
        // The 30 s only bound a failing test; the count is looked at before sleeping, so ticks
        // that came earlier are not missed.
        return changed.wait_for(g, std::chrono::seconds(30), [&] { return ticks >= n; });
    }
    int count()
    {
        std::lock_guard<std::mutex> g(lock);
        return ticks;
    }
};

void count_tick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    reinterpret_cast<TickCounter*>(user)->add();
}

struct SelfKill {
    UINT id = 0;
    std::atomic<int> calls{0};
    TickCounter done;
};

void kill_self(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* s = reinterpret_cast<SelfKill*>(user);
    s->calls++;
    // Uses the id passed in, because the first tick may run before the test has stored the result
    // of timeSetEvent in s.id.
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    s->done.add();
}

struct Blocking {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> left{false};
};

void block_until_released(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* b = reinterpret_cast<Blocking*>(user);
    // Ticks after the first release return at once, so entered and left describe a single blocked
    // call.
    if (b->left)
        return;
    b->entered = true;
    while (!b->release)
        std::this_thread::yield();
    b->left = true;
}

} // namespace

TEST(Clock, NeverRunsBackwards)
{
    DWORD a = timeGetTime();
    DWORD b = GetTickCount();
    // The unsigned difference stays right across the wrap: from 0xFFFFFFF0 to 0x10 it gives 32.
    EXPECT_LT(static_cast<DWORD>(b - a), 1000u);
    TickCounter c;
    UINT id = timeSetEvent(5, 1, count_tick, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // The first tick comes a full period after the start, so two ticks of 5 ms take about 10 ms at
    // least.
    ASSERT_TRUE(c.wait_for_ticks(2));
    timeKillEvent(id);
    // Two periods have passed, so the clock must have advanced.
    EXPECT_GT(static_cast<DWORD>(timeGetTime() - a), 0u);
}

TEST(MultimediaTimer, CapsAndBadArguments)
{
    TIMECAPS caps {};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_GE(caps.wPeriodMax, 1000u);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);

    TickCounter c;
    auto user = reinterpret_cast<DWORD_PTR>(&c);
    EXPECT_EQ(timeSetEvent(0, 1, count_tick, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(20, 1, nullptr, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(20, 1, count_tick, user, 0), 0u);
    // Ids are handed out upwards from 1, so a number this high has not been reached.
    EXPECT_EQ(timeKillEvent(0xFFFFFF), TIMERR_NOCANDO);
}

TEST(MultimediaTimer, FiresRepeatedlyAndStopsAfterKill)
{
    TickCounter stopped, reference;
    UINT id = timeSetEvent(2, 1, count_tick, reinterpret_cast<DWORD_PTR>(&stopped), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(stopped.wait_for_ticks(5));
    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    // timeKillEvent has waited for any running callback, so this count is final.
    int at_kill = stopped.count();
    // The first kill removed the id from the table, so a second one no longer finds it.
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);

    // A second timer of the same period serves as the clock: after many of its
    // ticks the killed one must not have ticked again.
    UINT ref = timeSetEvent(2, 1, count_tick, reinterpret_cast<DWORD_PTR>(&reference), TIME_PERIODIC);
    ASSERT_NE(ref, 0u);
    ASSERT_TRUE(reference.wait_for_ticks(10));
    timeKillEvent(ref);
    EXPECT_EQ(stopped.count(), at_kill);
}

TEST(MultimediaTimer, CallbackMayKillItsOwnTimer)
{
    SelfKill s;
    s.id = timeSetEvent(1, 1, kill_self, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
    ASSERT_NE(s.id, 0u);
    ASSERT_TRUE(s.done.wait_for_ticks(1));

    TickCounter reference;
    UINT ref = timeSetEvent(1, 1, count_tick, reinterpret_cast<DWORD_PTR>(&reference), TIME_PERIODIC);
    // Ten ticks at the same period of 1 ms leave the killed timer ample time to show a second
    // call.
    ASSERT_TRUE(reference.wait_for_ticks(10));
    timeKillEvent(ref);
    EXPECT_EQ(s.calls.load(), 1);
}

TEST(MultimediaTimer, KillWaitsForRunningCallback)
{
    Blocking b;
    UINT id = timeSetEvent(1, 1, block_until_released, reinterpret_cast<DWORD_PTR>(&b), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // The kill must meet a callback that is already running; a kill before the first tick would
    // have nothing to wait for.
    while (!b.entered)
        std::this_thread::yield();

    std::atomic<bool> kill_returned{false};
    bool callback_done_at_return = false;
    std::thread killer([&] {
        timeKillEvent(id);
        // Read right after the kill returns: it is true only if the callback had got to its end by
        // then. The plain bool is looked at by the test only after the join.
        callback_done_at_return = b.left;
        kill_returned = true;
    });

    TickCounter reference;
    UINT ref = timeSetEvent(2, 1, count_tick, reinterpret_cast<DWORD_PTR>(&reference), TIME_PERIODIC);
    ASSERT_TRUE(reference.wait_for_ticks(10));
    timeKillEvent(ref);
    // The callback is still spinning on release, so the kill cannot have returned yet.
    EXPECT_FALSE(kill_returned.load());

    // Lets the callback end, which in turn lets the killer's wait end; without it the join below
    // would hang.
    b.release = true;
    killer.join();
    EXPECT_TRUE(callback_done_at_return);
}
