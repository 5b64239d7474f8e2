// An event the engine's threads hand work along with: set and reset, auto
// or manual reset, and waits that always end after a bounded time so that
// a waiting thread can look at the stop and terminate flags again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class RtEvent {
public:
    RtEvent() : manual_(false) {}
    explicit RtEvent(bool manualReset) : manual_(manualReset) {}

    void Set()
    {
        {
            std::lock_guard hold(lock_);
            set_ = true;
        }
        changed_.notify_all();
    }
    void Reset()
    {
        std::lock_guard hold(lock_);
        set_ = false;
    }
    // TRUE when the event was set within ms milliseconds (an auto-reset
    // event is then reset again).
    bool Wait(int ms)
    {
        std::unique_lock hold(lock_);
        if (!changed_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return set_; }))
            return false;
        if (!manual_)
            set_ = false;
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool set_ = false;
    const bool manual_;
};
