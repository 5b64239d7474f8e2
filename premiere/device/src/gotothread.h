// The locate thread: winds or searches the tape near a target frame, plays
// up to it and steps single frames, so that the deck stands paused on the
// target. The host's thread starts it, polls `busy` and may ask it to stop.
#pragma once

#include "platform/wintypes.h"

#include <atomic>
#include <functional>
#include <thread>

class DeviceControlApp;

class CGotoThread {
public:
    explicit CGotoThread(DeviceControlApp& app) : app_(app) {}
    // Stops a running locate and waits for its end.
    ~CGotoThread();
    CGotoThread(const CGotoThread&) = delete;
    CGotoThread& operator=(const CGotoThread&) = delete;

    // FALSE while a locate runs; else starts one to target.
    BOOL StartLocate(LONG target);
    void StopAndWait();
    bool IsBusy() const { return busy; }
    bool IsRunning() const { return running; }
    // How the last locate ended (1 on the target).
    BOOL LastResult() const { return result_; }

    std::atomic<bool> stopRequest{false};
    std::atomic<bool> running{false};
    std::atomic<bool> busy{false};

private:
    void Body();
    BOOL Locate(LONG t);
    BOOL CoarseLocate(LONG t);
    BOOL WindTowards(LONG pre, LONG b, bool forward);
    BOOL SearchTowards(LONG pre, LONG b);
    BOOL LocateFromStop(LONG t);
    BOOL StepLoop(LONG t, LONG p, int perFrame);
    // 0 when the deck steps in a way the loop cannot use, else the next-frame
    // commands one frame needs.
    int CalibrateStep();

    bool WaitStable();
    bool Send(DWORD code);
    bool Command(DWORD code);
    void StopDeck();
    LONG TapePosition(bool wait);
    // Polls until the condition holds (true), at most ms; false on time-out,
    // a lost device or a stop request.
    bool WaitFor(DWORD ms, const std::function<bool()>& condition);
    bool Gone() const;
    // The locate is to end: the device is gone, or a stop was asked (the
    // deck is stopped then).
    bool Ended();

    DeviceControlApp& app_;
    LONG target_ = 0;
    LONG fps_ = 30;
    std::atomic<BOOL> result_{FALSE};
    std::thread thread_;
};
