/*
 * Checks the window calls inside one process, mostly between threads: arguments, lookup, posting,
 * sending, the foreground handler, and the active window and key state. Two helpers each own a
 * thread with one window: one takes no messages, the other runs a message loop. Their constructors
 * wait until the window is registered, so hwnd() can be used at once, and their destructors end
 * the thread and join it.
 */
#include "platform/lasterror.h"
#include "platform/window.h"
#include "private_runtime_dir.h"
#include "pump.h"
#include "task_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

LRESULT Nothing(HWND, UINT, WPARAM, LPARAM) { return 0; }

// A thread with one window that takes no messages until it ends.
class SilentWindowThread {
public:
    SilentWindowThread()
    {
        std::promise<HWND> made;
        auto handle = made.get_future();
        thread_ = std::thread([this, &made] {
            made.set_value(RegisterWindow("KovaTestSilent", "", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{1}; }));
            // Blocks on the future without reading messages, so a message sent to this window gets
            // no answer.
            end_.get_future().wait();
        });
        hwnd_ = handle.get();
    }
    ~SilentWindowThread()
    {
        // A test may have called End itself. A second call would throw, since a promise can be set
        // only once.
        if (thread_.joinable())
            End();
    }
    void End()
    {
        end_.set_value();
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }

private:
    std::promise<void> end_;
    std::thread thread_;
    HWND hwnd_ = 0;
};

// A thread with one window, running its own message loop until WM_CLOSE.
class WindowThread {
public:
    explicit WindowThread(WindowProcedure procedure)
    {
        std::promise<HWND> made;
        auto handle = made.get_future();
        thread_ = std::thread([this, &made, procedure] {
            // Written before the promise is set and read after the constructor has waited for it,
            // so id() needs no lock.
            thread_id_ = std::this_thread::get_id();
            HWND h = RegisterWindow("KovaTestThread", "", [procedure](HWND hwnd, UINT m, WPARAM w, LPARAM l) {
                // WM_CLOSE is kept for ending the loop and is not passed on to the test's
                // procedure.
                if (m == WM_CLOSE) {
                    PostQuitMessage(0);
                    return LRESULT{0};
                }
                return procedure(hwnd, m, w, l);
            });
            made.set_value(h);
            RunMessageLoop();
        });
        hwnd_ = handle.get();
    }
    ~WindowThread()
    {
        // PostQuitMessage works on the calling thread, so the quit has to be asked for by a
        // message that the window's own thread handles.
        PostMessage(hwnd_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }
    std::thread::id id() const { return thread_id_; }

private:
    std::thread thread_;
    std::thread::id thread_id_;
    HWND hwnd_ = 0;
};

} // namespace

TEST(Window, RefusesBadArguments)
{
    SetLastError(0);
    EXPECT_EQ(RegisterWindow("", "", Nothing), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A name of 64 bytes, as many as WindowTable::kClassBytes, is refused instead of cut.
    EXPECT_EQ(RegisterWindow(std::string(64, 'c'), "", Nothing), 0u);
    EXPECT_EQ(RegisterWindow("KovaTest", "", WindowProcedure{}), 0u);

    for (HWND bad : {0u, 0xBADu, 0xFFFFFFFFu}) {
        SetLastError(0);
        EXPECT_FALSE(PostMessage(bad, WM_USER, 0, 0)) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE) << bad;
        EXPECT_EQ(SendMessage(bad, WM_USER, 0, 0), 0) << bad;
        EXPECT_FALSE(IsWindow(bad)) << bad;
        EXPECT_FALSE(SetForegroundWindow(bad)) << bad;
    }
}

// The title has 300 bytes and kTitleBytes is 248. 82 characters take 246 bytes and 83 would take
// 249, so 82 are kept. FindWindow does not cut the title it is given, so the full one no longer
// matches.
TEST(Window, LongTitleIsCutAtACharacterBoundary)
{
    std::string title;
    for (int i = 0; i < 100; ++i)
        title += "あ"; // three bytes each
    HWND h = RegisterWindow("KovaTestTitle", title, Nothing);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(FindWindow("KovaTestTitle", title.c_str()), 0u);
    EXPECT_EQ(FindWindow("KovaTestTitle", title.substr(0, 82 * 3).c_str()), h);
    DestroyWindow(h);
    EXPECT_EQ(FindWindow("KovaTestTitle", nullptr), 0u);
}

TEST(Window, FindWindowPrefersTheNewest)
{
    HWND older = RegisterWindow("KovaTestTwice", "", Nothing);
    HWND newer = RegisterWindow("KovaTestTwice", "", Nothing);
    EXPECT_EQ(FindWindow("KovaTestTwice", nullptr), newer);
    DestroyWindow(newer);
    EXPECT_EQ(FindWindow("KovaTestTwice", nullptr), older);
    DestroyWindow(older);
}

TEST(Window, MessagePostedByAWorkerRunsOnTheWindowsThread)
{
    std::atomic<int> got{0};
    // A plain variable is enough: the handler writes it before the atomic got, and the test reads
    // it after seeing got change. Both are declared before target, so they outlive its thread.
    std::thread::id ran_on;
    WindowThread target([&](HWND, UINT m, WPARAM w, LPARAM) {
        if (m == WM_COMMAND) {
            ran_on = std::this_thread::get_id();
            got = static_cast<int>(w);
        }
        return LRESULT{0};
    });
    std::thread([&] { EXPECT_TRUE(PostMessage(target.hwnd(), WM_COMMAND, 0x7FFF, 0)); }).join();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(got, 0x7FFF);
    EXPECT_EQ(ran_on, target.id());
}

TEST(Window, PostMessageOnceQueuesNoSecondCopyOfAWaitingMessage)
{
    HWND hwnd = RegisterWindow("KovaTestOnce", "", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    // Empties the window's queue and returns the wParam of each message in the order taken.
    auto waiting = [hwnd] {
        std::vector<WPARAM> taken;
        MSG msg{};
        while (PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE))
            taken.push_back(msg.wParam);
        return taken;
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(PostMessageOnce(hwnd, WM_COMMAND, 0x7FFF, 0));
    // A different wParam makes it a different message, so it is queued. The plain PostMessage
    // after it adds a second copy, because only PostMessageOnce looks for one. The calls that
    // queue nothing still return true.
    EXPECT_TRUE(PostMessageOnce(hwnd, WM_COMMAND, 0x7FFE, 0));
    EXPECT_TRUE(PostMessage(hwnd, WM_COMMAND, 0x7FFE, 0));
    EXPECT_EQ(waiting(), (std::vector<WPARAM>{0x7FFF, 0x7FFE, 0x7FFE}));
    // Once taken, the message is queued again.
    EXPECT_TRUE(PostMessageOnce(hwnd, WM_COMMAND, 0x7FFF, 0));
    EXPECT_EQ(waiting(), (std::vector<WPARAM>{0x7FFF}));
    DestroyWindow(hwnd);
}

TEST(Window, SendMessageRunsOnTheWindowsThreadAndReturnsTheResult)
{
    WindowThread target([](HWND, UINT m, WPARAM w, LPARAM l) {
        return m == WM_USER ? static_cast<LRESULT>(w) * l : LRESULT{-1};
    });
    EXPECT_EQ(SendMessage(target.hwnd(), WM_USER, 6, 7), 42);
    LRESULT result = 0;
    // The return value only tells whether an answer came; the answer itself, 3 * -3 = -9, arrives
    // through result.
    EXPECT_EQ(SendMessageTimeout(target.hwnd(), WM_USER, 3, -3, 10000, &result), 1);
    EXPECT_EQ(result, -9);
}

// The 4 goes to the other thread, which sends it back here, gets 5 and returns 50. This thread is
// blocked in its own SendMessage meanwhile and has to run its handler from there, or both would
// wait for good.
TEST(Window, ThreadsSendingToEachOtherDoNotDeadlock)
{
    HWND here = RegisterWindow("KovaTestHere", "", [](HWND, UINT, WPARAM w, LPARAM) { return static_cast<LRESULT>(w + 1); });
    WindowThread there([here](HWND, UINT, WPARAM w, LPARAM) { return SendMessage(here, WM_USER, w, 0) * 10; });
    EXPECT_EQ(SendMessage(there.hwnd(), WM_USER, 4, 0), 50);
    DestroyWindow(here);
}

TEST(Window, SendMessageTimeoutGivesUpOnAThreadThatDoesNotTakeMessages)
{
    SilentWindowThread silent;
    HWND h = silent.hwnd();
    auto start = std::chrono::steady_clock::now();
    LRESULT result = 0;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeout(h, WM_USER, 0, 0, 200, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    // The lower bound shows that the call really waited, and did not fail at once as it does for a
    // dead window.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

    silent.End();
    // The thread ended, and its window with it.
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
}

// Covers a send already under way when the window's thread ends: the sender must be woken with an
// error, as SendMessage has no timeout to save it.
TEST(Window, SendToAThreadThatEndsBeforeAnsweringFails)
{
    SilentWindowThread silent;
    std::atomic<pid_t> sender_tid{0};
    std::thread sender([&] {
        sender_tid = gettid();
        SetLastError(0);
        EXPECT_EQ(SendMessage(silent.hwnd(), WM_USER, 0, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    });
    // End the window's thread once the sender sleeps waiting for the answer.
    while (sender_tid == 0)
        std::this_thread::yield();
    // Without this wait the thread could end before the send began, and the test would only see
    // the plain refusal of a dead handle.
    EXPECT_TRUE(WaitUntilSleeping(ThreadStatPath(sender_tid)));
    silent.End();
    sender.join();
}

TEST(Window, SetForegroundWindowRunsTheHandlerOnTheWindowsThread)
{
    std::thread::id ran_on;
    HWND h = RegisterWindow("KovaTestFront", "", Nothing, [&] { ran_on = std::this_thread::get_id(); });
    // The join comes before any pumping, so SetForegroundWindow has to return without waiting for
    // the handler, which runs later inside PumpUntil.
    std::thread([&] { EXPECT_TRUE(SetForegroundWindow(h)); }).join();
    ASSERT_TRUE(PumpUntil(h, [&] { return ran_on != std::thread::id(); }));
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    DestroyWindow(h);
}

// The active window is shared by the threads of the process, so another thread reads the same
// handle, and destroying the window resets it to 0.
TEST(Window, ActiveWindowIsNoneOnceTheWindowIsGone)
{
    HWND h = RegisterWindow("KovaTestActive", "", Nothing);
    SetActiveWindow(h);
    HWND seen = 0;
    std::thread([&] { seen = GetActiveWindow(); }).join();
    EXPECT_EQ(seen, h);
    DestroyWindow(h);
    EXPECT_EQ(GetActiveWindow(), 0u);
}

TEST(Window, KeyStateIsReadableFromAnyThread)
{
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
    SetAsyncKeyState(VK_ESCAPE, true);
    SHORT seen = 0;
    std::thread([&] { seen = GetAsyncKeyState(VK_ESCAPE); }).join();
    // The top bit of the 16-bit state means that the key is down.
    EXPECT_TRUE(seen & 0x8000);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    SetAsyncKeyState(VK_ESCAPE, false);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
    // Codes outside 0 to 255 read as not pressed.
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
}
