// Window timers of the process: one thread marks each timer due on its
// window's queue, which turns it into WM_TIMER when the queue is read.
#pragma once

#include "thread_queue.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

class WindowTimers {
public:
    void Set(HWND hwnd, UINT_PTR id, UINT elapse_ms, const std::shared_ptr<ThreadQueue>& queue);
    bool Kill(HWND hwnd, UINT_PTR id);
    void KillWindow(HWND hwnd);

private:
    struct Timer {
        SteadyClock::duration period;
        SteadyClock::time_point due;
        std::weak_ptr<ThreadQueue> queue;
    };

    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
    std::map<std::pair<HWND, UINT_PTR>, Timer> timers_;
};
