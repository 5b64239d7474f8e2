#include "suite/undohistory.h"

#include <utility>

namespace koedit {

void UndoHistory::Append(List& list, Snapshot snapshot)
{
    while (list.size() >= limit_)
        list.pop_front();
    list.push_back(std::move(snapshot));
}

void UndoHistory::SaveUndo(Snapshot present)
{
    redo_.clear();
    Append(undo_, std::move(present));
}

void UndoHistory::DropLastUndo()
{
    if (!undo_.empty())
        undo_.pop_back();
}

bool UndoHistory::Step(List& from, List& to, Snapshot present, const Restorer& restore)
{
    if (from.empty() || restoring_)
        return false;
    // The present state joins the other list first, as the oldest there may
    // make room for it; what it pushed out comes back on failure.
    const List saved = to;
    Append(to, std::move(present));
    restoring_ = true;
    try {
        restore(from.back());
    } catch (...) {
        restoring_ = false;
        to = saved;
        throw;
    }
    restoring_ = false;
    from.pop_back();
    return true;
}

bool UndoHistory::Undo(Snapshot present, const Restorer& restore)
{
    return Step(undo_, redo_, std::move(present), restore);
}

bool UndoHistory::Redo(Snapshot present, const Restorer& restore)
{
    return Step(redo_, undo_, std::move(present), restore);
}

} // namespace koedit
