#include "notify.h"

#include "adjustments.h"

#include "platform/profile.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <system_error>

namespace {

constexpr WPARAM kKovaTimerNotify = 0x7FFF;
constexpr DWORD kNotificationKind = 1;
constexpr DWORD kWatchPeriodMs = 20;
constexpr int kNtscPeriodMs = 20;
constexpr int kPalPeriodMs = 30;

// The timer is the process's, whichever device object started it: one
// callback window per system, one timer per process that registered it.
struct ProcessTimer {
    std::mutex mutex;                  // starting and stopping
    std::atomic<UINT> id{0};           // 0 while no timer runs
    std::atomic<UINT> period{kNtscPeriodMs};
    std::atomic<BOOL> enabled{TRUE};
    std::atomic<HWND> window{0};       // the window the timer was started for
    std::atomic<std::uint32_t*> sharedWindow{nullptr};
};

ProcessTimer g_timer;

void TimerTick(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    if (g_timer.id.load() != id)
        return;
    std::uint32_t* shared = g_timer.sharedWindow.load();
    const HWND window = g_timer.window.load();
    // Another process took the callback window (or it was cleared there):
    // this process's timer has nothing more to post.
    if (KovaWord(*shared).load() != window) {
        UINT running = id;
        if (g_timer.id.compare_exchange_strong(running, 0))
            timeKillEvent(id);
        return;
    }
    // A tick still waiting stands for this one: a program that falls
    // behind would otherwise meet its user's commands seconds late.
    if (g_timer.enabled.load() && window != 0)
        PostMessageOnce(window, WM_COMMAND, kKovaTimerNotify, 0);
}

void KillProcessTimer()
{
    UINT id;
    {
        std::lock_guard hold(g_timer.mutex);
        id = g_timer.id.exchange(0);
    }
    if (id != 0)
        timeKillEvent(id);
}

} // namespace

KovaNotifyApi::~KovaNotifyApi()
{
    // An object released while still open leaves no timer or thread behind.
    if (open_.load())
        KillProcessTimer();
    StopThread();
}

void KovaNotifyApi::Open()
{
    const int fallback = KovaWord(device_.Shared().ntscFlag).load() != 0 ? kNtscPeriodMs : kPalPeriodMs;
    g_timer.period.store(GetPrivateProfileInt(kKovaIniConfSection, "CallbackPeriod", fallback, kKovaIniFile));
    open_.store(true);
}

void KovaNotifyApi::Close()
{
    KillProcessTimer();
    StopThread();
    open_.store(false);
}

KovaResult KovaNotifyApi::SetCallbackWindow(HWND window)
{
    return KovaLockedChange(device_, [this, window] {
        std::uint32_t& shared = device_.Shared().callbackWindow;
        std::lock_guard hold(g_timer.mutex);
        UINT started = 0;
        if (window != 0 && g_timer.id.load() == 0) {
            TIMECAPS caps{};
            if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR)
                return KOVA_E_TIMER;
            const UINT resolution = caps.wPeriodMin <= 1 ? caps.wPeriodMin : 0;
            started = timeSetEvent(g_timer.period.load(), resolution, TimerTick, 0, TIME_PERIODIC);
            if (started == 0)
                return KOVA_E_TIMER;
        }
        KovaWord(shared).store(window);
        g_timer.sharedWindow.store(&shared);
        g_timer.window.store(window);
        g_timer.enabled.store(TRUE);
        // Last: the new timer's ticks count only from here on.
        if (started != 0)
            g_timer.id.store(started);
        return KOVA_S_OK;
    });
}

KovaResult KovaNotifyApi::GetCallbackWindow(HWND* window)
{
    if (!window)
        return KOVA_E_BAD_ARGUMENT;
    *window = KovaWord(device_.Shared().callbackWindow).load();
    return KOVA_S_OK;
}

KovaResult KovaNotifyApi::EnableCallbackWindow(BOOL enable)
{
    g_timer.enabled.store(enable);
    return KOVA_S_OK;
}

KovaResult KovaNotifyApi::SetNotification(DWORD kind, KovaNotifyCallback callback, DWORD_PTR user)
{
    if (kind != kNotificationKind)
        return KOVA_E_BAD_ARGUMENT;
    if (!thread_.joinable()) {
        {
            std::lock_guard hold(callbackMutex_);
            callback_ = nullptr;
            user_ = 0;
        }
        stop_.store(false);
        try {
            thread_ = std::thread(&KovaNotifyApi::Watch, this);
        } catch (const std::system_error&) {
            return KOVA_E_TIMER;
        }
    }
    std::lock_guard hold(callbackMutex_);
    callback_ = callback;
    user_ = user;
    return KOVA_S_OK;
}

KovaResult KovaNotifyApi::GetNotification(DWORD kind, KovaNotifyCallback* callback, DWORD_PTR* user)
{
    if (kind != kNotificationKind || !callback || !user)
        return KOVA_E_BAD_ARGUMENT;
    std::lock_guard hold(callbackMutex_);
    *callback = callback_;
    *user = user_;
    return KOVA_S_OK;
}

void KovaNotifyApi::StopThread()
{
    if (!thread_.joinable())
        return;
    stop_.store(true);
    thread_.join();
}

void KovaNotifyApi::Watch()
{
    auto counter = KovaShared(device_.Status().deviceChangeCounter);
    std::uint32_t seen = counter.load();
    while (!stop_.load()) {
        Sleep(kWatchPeriodMs);
        if (counter.load() == seen)
            continue;
        // Settled: two reads that agree.
        std::uint32_t now = counter.load();
        for (std::uint32_t again = counter.load(); again != now; again = counter.load())
            now = again;
        seen = now;
        KovaNotifyCallback callback;
        DWORD_PTR user;
        {
            std::lock_guard hold(callbackMutex_);
            callback = callback_;
            user = user_;
        }
        if (callback)
            callback(user, 1);
    }
}
