// For event-loop adapters (the Qt adapter): lets a thread whose events come
// from another loop run its window messages too.
#pragma once

#include "platform/window.h"

#include <functional>

struct ThreadEventLoopHooks {
    // Called from any thread (with the queue's lock held: it must only
    // schedule work) whenever the thread's queue gets something to do.
    std::function<void()> wake;
    // Called on the thread by GetMessage, PeekMessage and PumpOneMessage to run
    // the other loop's pending events; with wait set it may sleep until an
    // event (a wake counts) arrives. drop_wheel: during PumpOneMessage, whose
    // waits must not let the mouse wheel change anything.
    std::function<void(bool wait, bool drop_wheel)> poll;
};

// Sets (or, with empty hooks, clears) the hooks of the calling thread.
void SetThreadEventLoopHooks(ThreadEventLoopHooks hooks);

// PeekMessage with removal that does not call poll: for the adapter's own
// delivery of messages from inside the other loop. While more is left, wake
// is called again.
BOOL TakeThreadMessage(MSG* msg);

// True while the calling thread runs poll from inside GetMessage, PeekMessage
// or PumpOneMessage: the adapter then leaves the queued messages to that call.
bool InEventLoopPoll();
