// Runs the calling thread's messages until a condition holds, bounded in time
// so that a missing message fails the test instead of hanging it.
#pragma once

#include "platform/window.h"

#include <chrono>
#include <functional>

inline constexpr UINT_PTR kRecheckTimer = 0xC4EC;

// hwnd: a window of the calling thread; its timer wakes the loop now and then
// to look at the condition and the clock, also when work ran inside
// GetMessage (sent messages) rather than as a posted message.
inline bool PumpUntil(HWND hwnd, const std::function<bool()>& done, UINT timeout_ms = 20000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    SetTimer(hwnd, kRecheckTimer, 10);
    MSG msg{};
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        if (GetMessage(&msg, 0, 0, 0) <= 0)
            break;
        if (msg.message != WM_TIMER || msg.wParam != kRecheckTimer)
            DispatchMessage(&msg);
    }
    KillTimer(hwnd, kRecheckTimer);
    return done();
}
