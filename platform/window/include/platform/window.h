// Window handles and window messages between the threads and processes of the
// user, in place of the original platform's windowing services.
//
// A window here is a handle plus a window procedure, created by the thread
// that runs it: messages to it are dispatched on that thread, whichever
// thread or process sends or posts them. Widgets are bound to handles by the
// Qt adapter (platform/qtwindow.h); programs without widgets run
// RunMessageLoop().
#pragma once

#include "platform/winmsg.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <functional>
#include <string>

// PeekMessage removal.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Virtual keys whose state programs read with GetAsyncKeyState; letters and
// digits are their upper-case ASCII codes.
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_RIGHT = 0x27;

inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

using WindowProcedure = std::function<LRESULT(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)>;

// Makes a window of the calling thread. The handle is unique among all
// windows of the user's processes and never 0 or 0xFFFFFFFF. bring_to_front
// (may be empty) runs on this thread when any process asks for the window to
// come to the front. Returns 0 on failure (last error set). class_name: 1 to
// 63 bytes; a longer title is cut.
HWND RegisterWindow(const std::string& class_name, const std::string& title, WindowProcedure procedure,
                    std::function<void()> bring_to_front = {});
// Ends a window of this process: its handle, its timers and the messages
// still queued for it go.
BOOL DestroyWindow(HWND hwnd);
// TRUE while the window exists and its process runs.
BOOL IsWindow(HWND hwnd);
// A live window of any of the user's processes with this class name and, when
// given, title (both compared without regard to ASCII case; nullptr matches
// any); the newest when several match; 0 when none.
HWND FindWindow(const char* class_name, const char* title);
// Asks the window's process to bring it to the front. FALSE when the window
// does not exist or its process cannot be reached.
BOOL SetForegroundWindow(HWND hwnd);

// The window of this process that has the user's attention: the Qt adapter
// makes a bound widget's window active as Qt activates it. 0 when none, or
// when that window is gone.
HWND GetActiveWindow();
// Makes hwnd (a window of this process, or 0 for none) the active window;
// the one active before.
HWND SetActiveWindow(HWND hwnd);

// Queues the message for the window's thread and returns. FALSE (last error
// set) when the window does not exist or its process is gone or does not
// take the message within a few seconds.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// As PostMessage, but a message the same as one still waiting for a window of
// this process is not queued again (TRUE): a periodic notification then
// never piles up behind a thread that falls behind, as a timer's never does.
BOOL PostMessageOnce(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the window procedure on the window's thread and returns its result.
// While it waits, the calling thread still runs messages sent to its own
// windows. 0 (last error set) when the window does not exist or its process
// ends before answering.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessage, but gives up after timeout_ms: returns nonzero with the
// procedure's result in *result, or 0 with the last error ERROR_TIMEOUT
// (or that of SendMessage).
LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout_ms,
                           LRESULT* result);

// The calling thread's queue. Messages sent to the thread's windows run
// inside these calls. Posted messages come first in order, then WM_QUIT,
// then WM_TIMER of timers that fell due. hwnd 0 and the range 0, 0 match all.
// GetMessage waits; it returns 0 for WM_QUIT, -1 for a bad filter window.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Key messages reach widgets through Qt, so there is nothing to translate:
// always FALSE. Kept so that message loops read as they always have.
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window; 0 for a window that is gone.
LRESULT DispatchMessage(const MSG* msg);
// Posts WM_QUIT with the exit code to the calling thread.
void PostQuitMessage(int exit_code);

// The plain message loop: gets and dispatches until WM_QUIT; returns its code.
int RunMessageLoop();

// One pass of a wait that keeps the user interface alive: takes at most one
// message; WM_MOUSEWHEEL is dropped so that the wheel changes nothing during
// the wait; any other message goes to the accelerator hook (when given) and,
// unless that handled it, is dispatched. WM_QUIT is left queued for the outer
// loop. TRUE when a message was taken.
BOOL PumpOneMessage(const std::function<bool(const MSG&)>& translate_accelerator = {});

// Window timers: WM_TIMER with wParam = id to the window every elapse_ms
// (at least 10) until KillTimer. Setting an id again restarts it. Ticks that
// fall due while one is still queued are merged. The window must be of this
// process. SetTimer returns id, 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// 0x8000 set while the key is down. The state is the process's own: the Qt
// adapter keeps it from the widgets' key events (tests may set it).
SHORT GetAsyncKeyState(int virtual_key);
void SetAsyncKeyState(int virtual_key, bool down);
