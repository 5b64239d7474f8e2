/*
 * Gives threads their windows, timers and message calls, and carries messages between threads and
 * between the user's processes. A handle is looked up in this process's registry first; a hit
 * leads to the queue of the thread that registered the window, a miss to the shared table, which
 * names the owning process for the messenger. Sent messages run inside the receiving thread's
 * message calls, or while it waits for a reply of its own; posted ones stay queued until the
 * thread takes them. Each thread's queue is made on first use, and the thread's windows are
 * destroyed when it ends.
 */
#include "platform/msgloop.h"
#include "platform/window.h"

#include "messenger.h"
#include "platform/lasterror.h"
#include "platform/paths.h"
#include "platform/sharedlock.h"
#include "thread_queue.h"
#include "window_table.h"
#include "window_timers.h"

#include <array>
#include <atomic>
#include <unistd.h>
#include <unordered_map>

namespace {

constexpr UINT kMinimumTimerMs = 10;

struct LocalWindow {
    HWND hwnd;
    WindowProcedure procedure;
    std::function<void()> bring_to_front;
    std::shared_ptr<ThreadQueue> queue;
};

// The windows of this process. Process-wide state is created once and never
// destroyed: threads that end after main() returns may still reach it.
struct Registry {
    // Guards windows, and is released before a procedure or a queue is called, since a procedure
    // may come back to the registry.
    std::mutex mutex;
    std::unordered_map<HWND, std::shared_ptr<LocalWindow>> windows;
};

Registry& Local()
{
    static Registry* registry = new Registry;
    return *registry;
}

WindowTimers& Timers()
{
    static WindowTimers* timers = new WindowTimers;
    return *timers;
}

// Returns a shared pointer, so the window object stays alive for the caller even if its own
// procedure destroys the window meanwhile.
std::shared_ptr<LocalWindow> FindLocal(HWND hwnd)
{
    Registry& r = Local();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(hwnd);
    return it == r.windows.end() ? nullptr : it->second;
}

// The part shared with the user's other processes: the handle table and the
// messenger. Made at the first call that needs it.
struct Shared {
    WindowOwner self;
    std::unique_ptr<WindowTable> table;
    std::unique_ptr<Messenger> messenger;
};

bool DeliverPosted(const MSG& msg)
{
    auto w = FindLocal(msg.hwnd);
    return w && w->queue->Post(msg);
}

bool DeliverSent(SentItem item)
{
    auto w = FindLocal(item.msg.hwnd);
    return w && w->queue->PushSent(std::move(item));
}

// A failed attempt leaves shared null, so the next call tries again from the start. The mutex
// keeps two threads from each starting a messenger.
Shared* SharedState()
{
    static std::mutex mutex;
    static Shared* shared = nullptr;
    std::lock_guard lock(mutex);
    if (shared)
        return shared;
    std::string dir = KovaRuntimeDir();
    if (dir.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    auto made = std::make_unique<Shared>();
    auto pid = static_cast<std::uint32_t>(getpid());
    // The start time goes with the pid because the system reuses pids: a later process with the
    // same number does not count as this owner.
    made->self = WindowOwner{pid, ProcessStartTime(pid)};
    made->table = WindowTable::Open();
    if (!made->table)
        return nullptr;
    Messenger::Delivery delivery;
    delivery.post = DeliverPosted;
    delivery.send = DeliverSent;
    delivery.bring_to_front = [](HWND hwnd) { return DeliverSent(SentItem{true, MSG{hwnd, 0, 0, 0}, {}}); };
    made->messenger = Messenger::Start(dir, made->self, std::move(delivery));
    if (!made->messenger)
        return nullptr;
    shared = made.release();
    return shared;
}

// A window of another process: its owner, or false (last error set).
bool RemoteOwner(HWND hwnd, Shared** shared, WindowOwner* owner)
{
    *shared = hwnd ? SharedState() : nullptr;
    // A handle that the table gives to this process but the registry does not hold has no usable
    // window here, so it counts as invalid rather than remote.
    if (!*shared || !(*shared)->table->Owner(hwnd, owner) || *owner == (*shared)->self) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

// After a message could not reach a process: when it has ended, its handles
// are freed.
void ReclaimIfEnded(Shared& shared, const WindowOwner& owner)
{
    if (!owner.Alive())
        shared.table->RemoveOwner(owner);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
}

// Hands something to a window's thread without waiting: straight to its
// queue in this process, else through the messenger to its process.
BOOL Deliver(HWND hwnd, const std::function<bool(ThreadQueue&)>& local,
             const std::function<bool(Messenger&, const WindowOwner&)>& remote)
{
    if (auto w = FindLocal(hwnd)) {
        if (local(*w->queue))
            return TRUE;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Shared* shared;
    WindowOwner owner;
    if (!RemoteOwner(hwnd, &shared, &owner))
        return FALSE;
    if (remote(*shared->messenger, owner))
        return TRUE;
    ReclaimIfEnded(*shared, owner);
    return FALSE;
}

BOOL Post(const MSG& msg, ThreadQueue::Repeat repeat)
{
    return Deliver(
        msg.hwnd, [&](ThreadQueue& queue) { return queue.Post(msg, repeat); },
        [&msg](Messenger& messenger, const WindowOwner& owner) { return messenger.Post(owner, msg); });
}

void DestroyThreadWindows(const std::shared_ptr<ThreadQueue>& queue);

// The calling thread's queue; when the thread ends its windows go with it.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    ~QueueHolder()
    {
        // Windows go first, so that new lookups no longer lead to this queue; Close() then answers
        // the sends still in it. The queue is passed in because its thread-local holder is already
        // being destroyed.
        DestroyThreadWindows(queue);
        queue->Close();
    }
};

const std::shared_ptr<ThreadQueue>& CurrentQueue()
{
    thread_local QueueHolder holder;
    return holder.queue;
}

void DestroyThreadWindows(const std::shared_ptr<ThreadQueue>& queue)
{
    // Handles are collected first because DestroyWindow() takes the same mutex and erases from the
    // map walked here.
    std::vector<HWND> owned;
    {
        Registry& r = Local();
        std::lock_guard lock(r.mutex);
        for (const auto& [hwnd, w] : r.windows)
            if (w->queue == queue)
                owned.push_back(hwnd);
    }
    for (HWND hwnd : owned)
        DestroyWindow(hwnd);
}

// A counter rather than a flag: a poll may run code that polls again, and the end of the inner
// poll must not hide the outer one.
thread_local int t_poll_depth = 0;

void Poll(ThreadQueue& queue, bool wait, bool drop_wheel)
{
    auto poll = queue.PollHook();
    if (!poll)
        return;
    ++t_poll_depth;
    poll(wait, drop_wheel);
    --t_poll_depth;
}

void RunSent(SentItem& item)
{
    auto w = FindLocal(item.msg.hwnd);
    if (item.bring_to_front) {
        if (w && w->bring_to_front)
            w->bring_to_front();
        return;
    }
    // The window can go between queuing and running, as PurgeWindow() leaves sent items alone. The
    // sender must still get an answer, or it would wait on.
    if (!w) {
        item.reply(false, 0);
        return;
    }
    item.reply(true, w->procedure(item.msg.hwnd, item.msg.message, item.msg.wParam, item.msg.lParam));
}

// PopSent() releases the queue's lock before the item runs, so a procedure may post or send
// itself, and this loop may nest through AwaitReply().
void RunSentItems(ThreadQueue& queue)
{
    SentItem item;
    while (queue.PopSent(&item))
        RunSent(item);
}

// Waits for the answer to a send, running what others send to this thread
// meanwhile, so that two threads sending to each other do not deadlock.
bool AwaitReply(const SendState& state, const Deadline& deadline)
{
    ThreadQueue& queue = *CurrentQueue();
    for (;;) {
        // Read before the items and done are looked at: an answer that arrives after the check
        // raises the generation, and WaitChange() then returns at once. If 7 is read here and the
        // count is 8 by the wait, the thread does not sleep.
        std::uint64_t seen = queue.Generation();
        RunSentItems(queue);
        // Tested before the deadline, so an answer that is already in counts even when the time is
        // up.
        if (state.done.load(std::memory_order_acquire))
            return true;
        if (deadline && SteadyClock::now() >= *deadline)
            return false;
        queue.WaitChange(seen, deadline);
    }
}

bool Send(HWND hwnd, const MSG& msg, const Deadline& deadline, LRESULT* result)
{
    if (auto w = FindLocal(hwnd)) {
        // A send within the thread is a plain call, and the deadline does not apply to it.
        if (w->queue == CurrentQueue()) {
            *result = w->procedure(hwnd, msg.message, msg.wParam, msg.lParam);
            return true;
        }
        // The reply holds its own reference to state: after a timeout the item stays queued and
        // may still run, and its late answer must have somewhere valid to go.
        auto state = std::make_shared<SendState>(CurrentQueue());
        SentItem item;
        item.msg = msg;
        item.reply = [state](bool delivered, LRESULT r) { state->Complete(delivered, r); };
        if (!w->queue->PushSent(std::move(item))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (!AwaitReply(*state, deadline)) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        if (!state->delivered) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        *result = state->result;
        return true;
    }

    Shared* shared;
    WindowOwner owner;
    if (!RemoteOwner(hwnd, &shared, &owner))
        return false;
    auto state = std::make_shared<SendState>(CurrentQueue());
    std::uint64_t ticket = 0;
    if (!shared->messenger->BeginSend(owner, msg, state, deadline, &ticket)) {
        ReclaimIfEnded(*shared, owner);
        return false;
    }
    if (!AwaitReply(*state, deadline)) {
        shared->messenger->Abandon(ticket);
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    if (!state->delivered) {
        ReclaimIfEnded(*shared, owner);
        return false;
    }
    *result = state->result;
    return true;
}

std::array<std::atomic<bool>, 256> g_keys_down{};

} // namespace

HWND RegisterWindow(const std::string& class_name, const std::string& title, WindowProcedure procedure,
                    std::function<void()> bring_to_front)
{
    // The class name must leave room for the terminator, because the table would cut a longer one
    // and FindWindow() would then miss it by its full name. A title may be cut.
    if (class_name.empty() || class_name.size() >= WindowTable::kClassBytes || !procedure) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Shared* shared = SharedState();
    if (!shared)
        return 0;
    HWND hwnd = shared->table->Add(class_name, title, shared->self);
    if (!hwnd)
        return 0;
    auto w = std::make_shared<LocalWindow>(
        LocalWindow{hwnd, std::move(procedure), std::move(bring_to_front), CurrentQueue()});
    Registry& r = Local();
    std::lock_guard lock(r.mutex);
    r.windows[hwnd] = std::move(w);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd)
{
    std::shared_ptr<LocalWindow> w;
    {
        Registry& r = Local();
        std::lock_guard lock(r.mutex);
        auto it = r.windows.find(hwnd);
        if (it != r.windows.end()) {
            w = std::move(it->second);
            r.windows.erase(it);
        }
    }
    // The registry entry is gone before the cleanup, so a second call for the same handle ends
    // here. Timers are stopped before the purge, so that a WM_TIMER queued just before they stop
    // is removed as well.
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Timers().KillWindow(hwnd);
    w->queue->PurgeWindow(hwnd);
    // SharedState() is not null here: a window enters the registry only after RegisterWindow() has
    // obtained it, and it is kept from then on.
    SharedState()->table->Remove(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    if (FindLocal(hwnd))
        return TRUE;
    Shared* shared;
    WindowOwner owner;
    if (!RemoteOwner(hwnd, &shared, &owner))
        return FALSE;
    if (owner.Alive())
        return TRUE;
    ReclaimIfEnded(*shared, owner);
    return FALSE;
}

HWND FindWindow(const char* class_name, const char* title)
{
    Shared* shared = SharedState();
    return shared ? shared->table->Find(class_name, title) : 0;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    return Deliver(
        hwnd, [hwnd](ThreadQueue& queue) { return queue.PushSent(SentItem{true, MSG{hwnd, 0, 0, 0}, {}}); },
        [hwnd](Messenger& messenger, const WindowOwner& owner) { return messenger.BringToFront(owner, hwnd); });
}

namespace {
std::atomic<HWND> g_active_window{0};
}

HWND GetActiveWindow()
{
    HWND hwnd = g_active_window.load();
    return hwnd && FindLocal(hwnd) ? hwnd : 0;
}

HWND SetActiveWindow(HWND hwnd)
{
    return g_active_window.exchange(hwnd);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Post(MSG{hwnd, message, wParam, lParam}, ThreadQueue::Repeat::Queue);
}

BOOL PostMessageOnce(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Post(MSG{hwnd, message, wParam, lParam}, ThreadQueue::Repeat::Once);
}

// A result of 0 can be the procedure's answer or a failed send; SendMessageTimeout() tells the two
// apart.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    return Send(hwnd, MSG{hwnd, message, wParam, lParam}, std::nullopt, &result) ? result : 0;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout_ms,
                           LRESULT* result)
{
    LRESULT value = 0;
    Deadline deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
    if (!Send(hwnd, MSG{hwnd, message, wParam, lParam}, deadline, &value))
        return 0;
    if (result)
        *result = value;
    return 1;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last)
{
    if (hwnd != 0 && !FindLocal(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    ThreadQueue& queue = *CurrentQueue();
    for (;;) {
        std::uint64_t seen = queue.Generation();
        RunSentItems(queue);
        if (queue.TakeMessage(msg, hwnd, first, last, true)) {
            queue.WakeIfWorkLeft();
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        // With a poll hook the waiting is done inside the hook, and Changed() reaches it through
        // the wake hook; without one the thread sleeps on the queue.
        if (queue.PollHook())
            Poll(queue, true, false);
        else
            queue.WaitChange(seen, std::nullopt);
    }
}

// Looks once without asking the poll hook to wait. WM_QUIT gives TRUE here, unlike in
// GetMessage(), so the caller has to check the message itself.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove)
{
    ThreadQueue& queue = *CurrentQueue();
    Poll(queue, false, false);
    RunSentItems(queue);
    bool found = queue.TakeMessage(msg, hwnd, first, last, (remove & PM_REMOVE) != 0);
    queue.WakeIfWorkLeft();
    return found ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg)
{
    auto w = msg ? FindLocal(msg->hwnd) : nullptr;
    return w ? w->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

void PostQuitMessage(int exit_code) { CurrentQueue()->SetQuit(exit_code); }

int RunMessageLoop()
{
    MSG msg{};
    BOOL got;
    while ((got = GetMessage(&msg, 0, 0, 0)) != 0) {
        if (got == -1)
            return -1;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<int>(msg.wParam);
}

BOOL PumpOneMessage(const std::function<bool(const MSG&)>& translate_accelerator)
{
    ThreadQueue& queue = *CurrentQueue();
    Poll(queue, false, true);
    RunSentItems(queue);
    MSG msg{};
    bool found = queue.TakeMessage(&msg, 0, 0, 0, true);
    queue.WakeIfWorkLeft();
    if (!found)
        return FALSE;
    if (msg.message == WM_QUIT) {
        // Taking the quit request here would lose it: the loop that waits
        // around this pass never sees it. It stays for the outer loop.
        queue.SetQuit(static_cast<int>(msg.wParam));
        return FALSE;
    }
    // The wheel message is already off the queue and is dropped undispatched; TRUE tells the
    // caller that something was taken.
    if (msg.message == WM_MOUSEWHEEL)
        return TRUE;
    if (translate_accelerator && translate_accelerator(msg))
        return TRUE;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return TRUE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms)
{
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Short intervals are raised to the minimum: 0 or 5 becomes 10, while 16 stays 16.
    Timers().Set(hwnd, id, elapse_ms < kMinimumTimerMs ? kMinimumTimerMs : elapse_ms, w->queue);
    // 0 means failure, so a timer set with id 0 reports 1.
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) { return Timers().Kill(hwnd, id) ? TRUE : FALSE; }

SHORT GetAsyncKeyState(int virtual_key)
{
    if (virtual_key < 0 || virtual_key >= static_cast<int>(g_keys_down.size()))
        return 0;
    // The cast makes 0x8000 negative (-32768), so a caller can test the high bit or the sign.
    return g_keys_down[static_cast<std::size_t>(virtual_key)].load() ? static_cast<SHORT>(0x8000) : 0;
}

void SetAsyncKeyState(int virtual_key, bool down)
{
    if (virtual_key >= 0 && virtual_key < static_cast<int>(g_keys_down.size()))
        g_keys_down[static_cast<std::size_t>(virtual_key)].store(down);
}

void SetThreadEventLoopHooks(ThreadEventLoopHooks hooks) { CurrentQueue()->SetHooks(std::move(hooks)); }

// Suits an event loop that takes one message per wake: it neither polls nor waits, and
// WakeIfWorkLeft() asks for another round when more is queued. WM_QUIT also gives TRUE.
BOOL TakeThreadMessage(MSG* msg)
{
    ThreadQueue& queue = *CurrentQueue();
    RunSentItems(queue);
    bool found = queue.TakeMessage(msg, 0, 0, 0, true);
    queue.WakeIfWorkLeft();
    return found ? TRUE : FALSE;
}

bool InEventLoopPoll() { return t_poll_depth > 0; }
