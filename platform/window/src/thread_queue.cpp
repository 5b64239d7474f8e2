/*
 * Holds what one thread has to handle and wakes that thread when something comes in. Other threads
 * add posted messages, sent items or due timers under one mutex, and Changed() then raises the
 * generation, notifies waiters and calls the wake hook. The owning thread reads Generation(),
 * looks through the queue, and hands the number it read to WaitChange() if it found nothing. After
 * Close(), posts and sends are refused, and sends still waiting are answered as failed.
 */
#include "thread_queue.h"

#include <algorithm>

void SendState::Complete(bool was_delivered, LRESULT value)
{
    // A second caller must leave before the plain fields below, which the waiter may already be
    // reading.
    if (claimed_.exchange(true))
        return;
    delivered = was_delivered;
    result = value;
    // Release order pairs with the acquire load in AwaitReply(): a waiter that sees done also sees
    // delivered and result. Wake() comes after it so that the woken thread finds done set.
    done.store(true, std::memory_order_release);
    waiter->Wake();
}

// The lock parameter shows that the caller holds mutex_. The wake hook runs under it too, so it
// must not call back into this queue.
void ThreadQueue::Changed(std::unique_lock<std::mutex>&)
{
    ++generation_;
    changed_.notify_all();
    if (hooks_.wake)
        hooks_.wake();
}

bool ThreadQueue::Post(const MSG& msg, Repeat repeat)
{
    std::unique_lock lock(mutex_);
    if (closed_)
        return false;
    const auto same = [&msg](const MSG& m) {
        return m.hwnd == msg.hwnd && m.message == msg.message && m.wParam == msg.wParam && m.lParam == msg.lParam;
    };
    if (repeat == Repeat::Once && std::find_if(posted_.begin(), posted_.end(), same) != posted_.end())
        return true;
    posted_.push_back(msg);
    Changed(lock);
    return true;
}

bool ThreadQueue::PushSent(SentItem item)
{
    std::unique_lock lock(mutex_);
    if (closed_)
        return false;
    sent_.push_back(std::move(item));
    Changed(lock);
    return true;
}

void ThreadQueue::SetQuit(int exit_code)
{
    std::unique_lock lock(mutex_);
    quit_ = exit_code;
    Changed(lock);
}

void ThreadQueue::FireTimer(HWND hwnd, UINT_PTR id)
{
    std::unique_lock lock(mutex_);
    auto key = std::make_pair(hwnd, id);
    // One entry per timer: if a timer fires five times while the thread is busy, the thread still
    // gets one WM_TIMER.
    if (closed_ || std::find(fired_timers_.begin(), fired_timers_.end(), key) != fired_timers_.end())
        return;
    fired_timers_.push_back(key);
    Changed(lock);
}

void ThreadQueue::DropTimer(HWND hwnd, UINT_PTR id)
{
    std::lock_guard lock(mutex_);
    std::erase(fired_timers_, std::make_pair(hwnd, id));
}

void ThreadQueue::PurgeWindow(HWND hwnd)
{
    std::lock_guard lock(mutex_);
    std::erase_if(posted_, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
    std::erase_if(fired_timers_, [hwnd](const auto& t) { return t.first == hwnd; });
}

void ThreadQueue::Close()
{
    std::deque<SentItem> orphans;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        orphans.swap(sent_);
        posted_.clear();
        fired_timers_.clear();
        hooks_ = {};
    }
    // Replies run after the lock is released, since a reply can take the mutex of the sender's
    // queue; two threads closing at once could otherwise each hold the lock the other needs.
    for (auto& item : orphans)
        if (item.reply)
            item.reply(false, 0);
}

std::uint64_t ThreadQueue::Generation()
{
    std::lock_guard lock(mutex_);
    return generation_;
}

void ThreadQueue::Wake()
{
    std::unique_lock lock(mutex_);
    Changed(lock);
}

void ThreadQueue::WaitChange(std::uint64_t seen, const Deadline& deadline)
{
    std::unique_lock lock(mutex_);
    auto changed = [&] { return generation_ != seen; };
    if (deadline)
        changed_.wait_until(lock, *deadline, changed);
    else
        changed_.wait(lock, changed);
}

bool ThreadQueue::PopSent(SentItem* item)
{
    std::lock_guard lock(mutex_);
    if (sent_.empty())
        return false;
    *item = std::move(sent_.front());
    sent_.pop_front();
    return true;
}

bool ThreadQueue::TakeMessage(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove)
{
    auto wanted = [&](HWND h, UINT m) {
        // With first and last both 0 the message number is not filtered; with 0x100 and 0x108,
        // 0x104 passes and 0x200 stays queued.
        return (hwnd == 0 || h == hwnd) && ((first == 0 && last == 0) || (m >= first && m <= last));
    };
    std::lock_guard lock(mutex_);
    auto posted = std::find_if(posted_.begin(), posted_.end(), [&](const MSG& m) { return wanted(m.hwnd, m.message); });
    if (posted != posted_.end()) {
        *msg = *posted;
        if (remove)
            posted_.erase(posted);
        return true;
    }
    // The quit request comes whatever the filter, once nothing posted is left
    // before it.
    if (quit_) {
        *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(*quit_), 0};
        if (remove)
            quit_.reset();
        return true;
    }
    auto timer = std::find_if(fired_timers_.begin(), fired_timers_.end(),
                              [&](const auto& t) { return wanted(t.first, WM_TIMER); });
    if (timer != fired_timers_.end()) {
        *msg = MSG{timer->first, WM_TIMER, timer->second, 0};
        if (remove)
            fired_timers_.erase(timer);
        return true;
    }
    return false;
}

void ThreadQueue::WakeIfWorkLeft()
{
    std::unique_lock lock(mutex_);
    if (hooks_.wake && (!posted_.empty() || !sent_.empty() || quit_ || !fired_timers_.empty()))
        Changed(lock);
}

void ThreadQueue::SetHooks(ThreadEventLoopHooks hooks)
{
    std::lock_guard lock(mutex_);
    hooks_ = std::move(hooks);
}

std::function<void(bool, bool)> ThreadQueue::PollHook()
{
    std::lock_guard lock(mutex_);
    return hooks_.poll;
}
