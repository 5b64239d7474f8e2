/*
 * Runs periodic timers, each on its own detached thread, and reads the monotonic clock in
 * milliseconds. timeSetEvent enters a timer in a table and starts its thread; timeKillEvent takes
 * it out, sets stop and waits until the thread reports finished. Table and thread share ownership
 * of the timer, so it outlives its table entry while a callback runs. The table lock is taken
 * before a timer's lock, and timeKillEvent drops it before waiting, so a slow callback does not
 * hold up other timers.
 */
#include "platform/timer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <time.h>

namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

// One thread per timer: the callbacks of different timers never wait for each
// other, and a slow callback only delays its own ticks.
struct MmTimer {
    UINT id = 0;
    std::chrono::milliseconds period{0};
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;

    std::mutex lock;
    std::condition_variable changed;
    // Both flags are guarded by lock, and a change of either is announced through changed.
    bool stop = false;
    bool finished = false;
    std::thread::id thread;
};

struct TimerTable {
    std::mutex lock;
    std::map<UINT, std::shared_ptr<MmTimer>> timers;
    UINT next_id = 1;
};

TimerTable& table()
{
    // Never destroyed: timer threads may still run while the process exits.
    static TimerTable* t = new TimerTable;
    return *t;
}

void run_timer(std::shared_ptr<MmTimer> t)
{
    using clock = std::chrono::steady_clock;
    auto due = clock::now() + t->period;
    std::unique_lock<std::mutex> hold(t->lock);
    while (!t->stop) {
        if (t->changed.wait_until(hold, due, [&] { return t->stop; }))
            break;
        // The callback runs unlocked, so that it can kill its own timer and another thread can set
        // stop meanwhile.
        hold.unlock();
        t->callback(t->id, 0, t->user, 0, 0);
        hold.lock();
        auto now = clock::now();
        // Skips the ticks that were missed: with a period of 10, a tick due at 100 and a callback
        // ending at 135, due moves on to 140.
        while (due <= now)
            due += t->period;
    }
    t->finished = true;
    t->changed.notify_all();
}

} // namespace

DWORD timeGetTime()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}

DWORD GetTickCount() { return timeGetTime(); }

void Sleep(DWORD ms)
{
    if (ms == 0)
        sched_yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size)
{
    if (!caps || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = kPeriodMin;
    caps->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeSetEvent(UINT period, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    if (!callback || !(flags & TIME_PERIODIC) || period < kPeriodMin || period > kPeriodMax)
        return 0;
    auto t = std::make_shared<MmTimer>();
    t->period = std::chrono::milliseconds(period);
    t->callback = callback;
    t->user = user;

    TimerTable& tt = table();
    std::lock_guard<std::mutex> guard(tt.lock);
    // Id 0 means failure to the caller, so it is passed over when the counter wraps, as are ids
    // still in use.
    do {
        t->id = tt.next_id++;
    } while (t->id == 0 || tt.timers.count(t->id));
    // The thread must not tick before it knows its id and thread id.
    std::unique_lock<std::mutex> hold(t->lock);
    try {
        std::thread th(run_timer, t);
        t->thread = th.get_id();
        th.detach();
    } catch (const std::system_error&) {
        // The timer is not in the table yet, so there is no entry to take back.
        return 0;
    }
    tt.timers.emplace(t->id, t);
    return t->id;
}

MMRESULT timeKillEvent(UINT id)
{
    std::shared_ptr<MmTimer> t;
    {
        TimerTable& tt = table();
        std::lock_guard<std::mutex> guard(tt.lock);
        auto it = tt.timers.find(id);
        if (it == tt.timers.end())
            return TIMERR_NOCANDO;
        t = it->second;
        tt.timers.erase(it);
    }
    std::unique_lock<std::mutex> hold(t->lock);
    t->stop = true;
    t->changed.notify_all();
    // The timer's own thread sets finished only after its callback returns, so waiting here from
    // that callback would never end.
    if (std::this_thread::get_id() != t->thread)
        t->changed.wait(hold, [&] { return t->finished; });
    return TIMERR_NOERROR;
}
