// The preview thread: plays the monitor's loop through the dialog's callback.
#include "zrtrans.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

struct PreviewThread {
    std::thread thread;
    std::atomic<bool> run { false };
    std::atomic<bool> stop { false };
};

PreviewThread preview;

// A frame of the loop about every 20 ms: the cost of a preview frame is small
// beside that, and the thread leaves the processor to the dialog meanwhile.
constexpr auto kTurn = std::chrono::milliseconds(20);

int LoopPosition(std::chrono::steady_clock::duration elapsed)
{
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    long long t = ms % (2 * MONITOR_HOLD_MS + MONITOR_PLAY_MS) - MONITOR_HOLD_MS;
    if (t < 0)
        return -1;
    if (t >= MONITOR_PLAY_MS)
        return MONITOR_STEPS;
    return static_cast<int>(t * MONITOR_STEPS / MONITOR_PLAY_MS);
}

void Loop(PreviewCallbackFn callback, DWORD value)
{
    while (!preview.run && !preview.stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto origin = std::chrono::steady_clock::now();
    while (!preview.stop) {
        callback(LoopPosition(std::chrono::steady_clock::now() - origin), value);
        std::this_thread::sleep_for(kTurn);
    }
}

} // namespace

int threadCreate(PreviewCallbackFn callback, DWORD value)
{
    if (preview.thread.joinable() || !callback)
        return 0;
    preview.run = false;
    preview.stop = false;
    try {
        preview.thread = std::thread(Loop, callback, value);
    } catch (const std::system_error&) {
        return 0;
    }
    return 1;
}

void threadStart()
{
    preview.run = true;
}

void threadDestroy()
{
    if (!preview.thread.joinable())
        return;
    preview.stop = true;
    preview.thread.join();
}
