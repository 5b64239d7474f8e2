/*
 * Sends command ids to registered handlers and looks up accelerators and spin steps in tables.
 * Routing, the test for a handler and the update each walk from this router along next_ and stop
 * at the first match. An earlier router therefore hides a later one, and within a router the
 * earlier registration wins.
 */
#include "platform/ui/commands.h"

namespace ui {

void CommandRouter::On(int id, std::function<void()> handler)
{
    handlers_.push_back({id, id, [h = std::move(handler)](int) { h(); }});
}

void CommandRouter::OnRange(int first, int last, Handler handler)
{
    handlers_.push_back({first, last, std::move(handler)});
}

void CommandRouter::OnUpdate(int id, UpdateHandler handler)
{
    updates_.push_back({id, id, std::move(handler)});
}

void CommandRouter::OnUpdateRange(int first, int last, UpdateHandler handler)
{
    updates_.push_back({first, last, std::move(handler)});
}

const CommandRouter::Handler* CommandRouter::FindHandler(int id) const
{
    for (const Range& r : handlers_)
        if (id >= r.first && id <= r.last)
            return &r.handler;
    return nullptr;
}

const CommandRouter::UpdateHandler* CommandRouter::FindUpdate(int id) const
{
    for (const UpdateRange& r : updates_)
        if (id >= r.first && id <= r.last)
            return &r.handler;
    return nullptr;
}

bool CommandRouter::Route(int id) const
{
    for (const CommandRouter* t = this; t; t = t->next_)
        if (const Handler* h = t->FindHandler(id)) {
            (*h)(id);
            return true;
        }
    return false;
}

bool CommandRouter::Handles(int id) const
{
    for (const CommandRouter* t = this; t; t = t->next_)
        if (t->FindHandler(id))
            return true;
    return false;
}

CmdUi CommandRouter::Update(int id) const
{
    CmdUi ui;
    ui.id = id;
    // Enabled by default when some router handles the command. The update handler may change that,
    // and can sit in another router than the command's handler.
    ui.enabled = Handles(id);
    for (const CommandRouter* t = this; t; t = t->next_)
        if (const UpdateHandler* u = t->FindUpdate(id)) {
            (*u)(ui);
            break;
        }
    return ui;
}

int AcceleratorTable::Find(int key, int modifiers) const
{
    for (const UiAccel& a : entries_)
        if (a.key == key && a.modifiers == modifiers)
            return a.id;
    return 0;
}

int SpinAcceleration::Increment(long heldMs) const
{
    int step = 1;
    // The last row reached wins, so times have to rise: with 0 s step 1 and 2 s step 5, 2500 ms
    // gives 5.
    for (const UDACCEL& a : table_)
        if (heldMs >= static_cast<long>(a.nSec) * 1000)
            step = static_cast<int>(a.nInc);
    return step;
}

} // namespace ui
