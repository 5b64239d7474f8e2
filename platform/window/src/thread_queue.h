// The message queue of one thread: posted messages, messages sent to the
// thread's windows (run inside the thread's message calls), the quit request
// and the timers that fell due.
#pragma once

#include "platform/msgloop.h"
#include "platform/window.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using SteadyClock = std::chrono::steady_clock;
using Deadline = std::optional<SteadyClock::time_point>;

class ThreadQueue;

// The answer to one sent message, awaited by the sending thread.
struct SendState {
    explicit SendState(std::shared_ptr<ThreadQueue> waiter) : waiter(std::move(waiter)) {}

    // The first completion counts; it wakes the waiting thread.
    void Complete(bool delivered, LRESULT result);

    std::atomic<bool> done{false};
    bool delivered = false;
    LRESULT result = 0;

private:
    std::atomic<bool> claimed_{false};
    std::shared_ptr<ThreadQueue> waiter;
};

// A message sent to one of the thread's windows, or a request to bring one to
// the front. reply is empty for the latter.
struct SentItem {
    bool bring_to_front = false;
    MSG msg{};
    std::function<void(bool delivered, LRESULT result)> reply;
};

class ThreadQueue {
public:
    // Whether a message the same as one still waiting is queued again.
    enum class Repeat { Queue, Once };
    // False once the thread has ended; Once: true without queuing while the
    // same message waits.
    bool Post(const MSG& msg, Repeat repeat = Repeat::Queue);
    bool PushSent(SentItem item);
    void SetQuit(int exit_code);
    void FireTimer(HWND hwnd, UINT_PTR id);
    void DropTimer(HWND hwnd, UINT_PTR id);
    // Forgets what is queued for a window that went.
    void PurgeWindow(HWND hwnd);
    // The thread has ended: refuses from now on and fails the waiting sends.
    void Close();

    // Counts every change, so that a waiter that read it before looking at
    // the queue cannot miss one.
    std::uint64_t Generation();
    void Wake();
    // Until Generation() differs from seen, or the deadline.
    void WaitChange(std::uint64_t seen, const Deadline& deadline);

    bool PopSent(SentItem* item);
    // The next posted message, WM_QUIT or WM_TIMER for the filter.
    bool TakeMessage(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove);
    // Calls wake again while something is left, so that an event loop that
    // takes one message per wake comes back for the rest.
    void WakeIfWorkLeft();

    void SetHooks(ThreadEventLoopHooks hooks);
    std::function<void(bool, bool)> PollHook();

private:
    void Changed(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;
    bool closed_ = false;
    std::deque<MSG> posted_;
    std::deque<SentItem> sent_;
    std::optional<int> quit_;
    std::vector<std::pair<HWND, UINT_PTR>> fired_timers_;
    ThreadEventLoopHooks hooks_;
};
