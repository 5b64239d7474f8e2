// Snapshot undo and redo: two lists of whole timeline images (the bytes of
// EncodeSnapshot), each bounded by the "UndoCount" limit. A restore hands
// the newest snapshot of a list to the caller and takes it off the list
// only when the caller restored it; a failed restore keeps it.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace koedit {

inline constexpr DWORD kDefaultUndoCount = 100;

class UndoHistory {
public:
    using Snapshot = std::vector<BYTE>;
    // Throws to refuse: the snapshot stays where it was.
    using Restorer = std::function<void(const Snapshot&)>;

    // A limit of 0 counts as 1.
    explicit UndoHistory(DWORD limit = kDefaultUndoCount) : limit_(limit ? limit : 1) {}

    // Before an edit: the redo list emptied, the present state appended.
    void SaveUndo(Snapshot present);
    // The edit changed nothing after all.
    void DropLastUndo();
    void ClearUndo() { undo_.clear(); }
    void ClearRedo() { redo_.clear(); }
    // present is the state now; restore loads the earlier (later) state.
    // False when the list is empty. When restore throws, both lists are
    // put back as they were and the exception goes on.
    bool Undo(Snapshot present, const Restorer& restore);
    bool Redo(Snapshot present, const Restorer& restore);

    std::size_t UndoCount() const { return undo_.size(); }
    std::size_t RedoCount() const { return redo_.size(); }
    bool Restoring() const { return restoring_; }

private:
    using List = std::deque<Snapshot>;
    void Append(List& list, Snapshot snapshot);
    bool Step(List& from, List& to, Snapshot present, const Restorer& restore);

    DWORD limit_;
    List undo_, redo_;
    bool restoring_ = false;
};

} // namespace koedit
