/*
 * Keeps two sequences in step, the document's entries, which own the data, and the list's rows,
 * which only point at it. An edit first stores a copy of the entry in the index's undo copies,
 * marked with its position and the kind of change, and then alters entries and rows together. Undo
 * reads those marks to choose between removing the last row, inserting the entry again and
 * overwriting it in place; after a delete of several rows, a flag makes it unwind a stack of
 * copies instead.
 */
#include "konavi/indexedit.h"

#include <algorithm>

namespace navi {

using tapeindex::kAdded;
using tapeindex::kChanged;
using tapeindex::kPosition;
using tapeindex::kRemoved;

IndexEditor::IndexEditor(tapeindex::TapeIndex& index, IndexListModel& list, std::function<void(bool)> setModified)
    : index_(index), list_(list), setModified_(std::move(setModified))
{
}

// Compares addresses, not contents, so a pasted duplicate is told apart from its source. Gives -1
// when the document doesn't hold the entry.
int IndexEditor::EntryIndex(const CIndexData* entry) const
{
    const auto& entries = index_.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].data.get() == entry)
            return static_cast<int>(i);
    return -1;
}

std::unique_ptr<CIndexData> IndexEditor::RemoveEntry(IndexListItem* row)
{
    auto& entries = index_.Entries();
    // The index is looked up through the row, so this must come before the row is removed. The row
    // goes before the data it points at; a caller that ignores the returned pointer destroys the
    // entry.
    const int at = EntryIndex(row->entry);
    list_.RemoveRow(row);
    if (at < 0)
        return nullptr;
    std::unique_ptr<CIndexData> removed = std::move(entries[static_cast<std::size_t>(at)].data);
    entries.erase(entries.begin() + at);
    return removed;
}

CIndexData* IndexEditor::InsertEntry(int position, std::unique_ptr<CIndexData> entry)
{
    auto& entries = index_.Entries();
    // A position outside the list, including the -1 of an entry not found, means the end: with 5
    // entries, 2 stays 2, while -1 and 7 both become 5. The same index serves the entries and the
    // rows.
    const int at =
        position >= 0 && position < static_cast<int>(entries.size()) ? position : static_cast<int>(entries.size());
    CIndexData* raw = entry.get();
    entries.insert(entries.begin() + at, tapeindex::IndexEntry{std::move(entry), {}});
    list_.InsertRowBefore(at, raw);
    return raw;
}

std::unique_ptr<CIndexData> IndexEditor::Snapshot(const CIndexData& entry, int position) const
{
    auto copy = std::make_unique<CIndexData>();
    tapeindex::CopyIndexData(entry, *copy);
    copy->m_navigator[kPosition] = position;
    return copy;
}

// Replaces whatever undo held, which keeps it to one level. The removed mark tells Undo to insert
// a new entry at the position rather than overwrite the one there.
void IndexEditor::SaveUndoSnapshot(const CIndexData& entry, int position, bool removed)
{
    auto& undo = index_.UndoCopies();
    undo.clear();
    auto copy = Snapshot(entry, position);
    copy->m_navigator[kChanged] = 1;
    copy->m_navigator[kRemoved] = removed ? 1 : 0;
    undo.push_back(std::move(copy));
}

void IndexEditor::SetRowFlags(bool on) { flags_.cut = flags_.copy = flags_.del = flags_.comments = on; }

bool IndexEditor::Add(std::unique_ptr<CIndexData> entry, LONG result, const CTimeCode& at)
{
    flags_.multipleDelete = false;
    // AppendAdded doesn't touch the undo flag, so it is set here, as in Paste.
    flags_.undo = flags_.deleteAll = true;
    if (result < 0) {
        flags_.undo = flags_.cut = flags_.copy = flags_.del = false;
        flags_.deleteAll = list_.Count() > 0;
        flags_.comments = false;
        return false;
    }
    entry->m_in = at;
    entry->m_out = at;
    entry->m_comment.clear();
    AppendAdded(std::move(entry), {});
    return true;
}

CIndexData* IndexEditor::AppendAdded(std::unique_ptr<CIndexData> entry, tapeindex::DisplayBitmap display)
{
    CIndexData* added = InsertEntry(static_cast<int>(index_.Entries().size()), std::move(entry));
    index_.Entries().back().display = std::move(display);
    auto& undo = index_.UndoCopies();
    undo.clear();
    // An addition needs no position, since Undo takes away the last row; hence -1.
    auto copy = Snapshot(*added, -1);
    copy->m_navigator[kAdded] = 1;
    undo.push_back(std::move(copy));
    // The new row must be current before SelectionChanged, which derives the flags from the
    // current row.
    list_.SetCurrent(list_.LastRow());
    SelectionChanged();
    setModified_(true);
    return added;
}

// Must be called before the entry is altered, since the copy is what Undo writes back. For an
// entry outside the document the position is -1, and Undo then finds no target.
void IndexEditor::SaveChangedSnapshot(const CIndexData& entry)
{
    flags_.undo = true;
    SaveUndoSnapshot(entry, EntryIndex(&entry), false);
}

void IndexEditor::Delete()
{
    if (list_.Selection().empty())
        return;
    if (!list_.IsMultiSelected()) {
        flags_.multipleDelete = false;
        IndexListItem* row = list_.Selection().front();
        // The snapshot has to come first: RemoveEntry's result is dropped here, which frees the
        // entry.
        SaveUndoSnapshot(*row->entry, EntryIndex(row->entry), true);
        RemoveEntry(row);
    } else {
        flags_.multipleDelete = true;
        auto& undo = index_.UndoCopies();
        undo.clear();
        // Each position is taken after the removals before it.
        const std::vector<IndexListItem*> rows = list_.Selection();
        // Deleting rows 1, 2 and 3 in that order records position 1 three times, because each
        // removal moves the next entry up. Undo inserts the third, second and first at 1, which
        // restores their order.
        for (IndexListItem* row : rows) {
            undo.push_back(Snapshot(*row->entry, EntryIndex(row->entry)));
            RemoveEntry(row);
        }
    }
    flags_.undo = true;
    flags_.cut = flags_.copy = flags_.del = flags_.comments = false;
    if (list_.Count() == 0)
        flags_.deleteAll = false;
    // An emptied list is a change too: saving it must not be skipped.
    setModified_(true);
    flags_.noSelection = true;
}

// Cut and Copy act on a single selected entry: it goes to the clipboard,
// and undo brings it back (as removed for a cut).
IndexListItem* IndexEditor::CopySelected(bool removing)
{
    if (list_.Selection().size() != 1)
        return nullptr;
    flags_.multipleDelete = false;
    flags_.undo = flags_.paste = true;
    IndexListItem* row = list_.Selection().front();
    // Copies rather than pointers go to undo and the clipboard, so both outlive the entry that Cut
    // then destroys.
    SaveUndoSnapshot(*row->entry, EntryIndex(row->entry), removing);
    tapeindex::CopyIndexData(*row->entry, clipboard_);
    return row;
}

void IndexEditor::Cut()
{
    IndexListItem* row = CopySelected(true);
    if (!row)
        return;
    RemoveEntry(row);
    flags_.noSelection = true;
    flags_.cut = flags_.copy = flags_.del = flags_.comments = false;
    flags_.deleteAll = list_.Count() > 0;
    // Like Delete: cutting the last entry is a change to save.
    setModified_(true);
}

void IndexEditor::Copy()
{
    if (CopySelected(false))
        setModified_(true);
}

void IndexEditor::Paste(std::unique_ptr<CIndexData> entry)
{
    flags_.multipleDelete = false;
    flags_.undo = flags_.deleteAll = true;
    // The caller supplies the entry to fill. The clipboard keeps its content, so the same entry
    // can be pasted again.
    tapeindex::CopyIndexData(clipboard_, *entry);
    AppendAdded(std::move(entry), {});
}

void IndexEditor::SetComment(const std::string& text)
{
    flags_.multipleDelete = false;
    if (list_.Selection().size() != 1)
        return;
    flags_.undo = true;
    IndexListItem* row = list_.Selection().front();
    SaveUndoSnapshot(*row->entry, EntryIndex(row->entry), false);
    row->entry->m_comment = text;
    list_.Refresh(row);
    setModified_(true);
}

void IndexEditor::Undo()
{
    auto& undo = index_.UndoCopies();
    if (undo.empty())
        return;
    // Provisional flags for a list about to get rows back; the branches below correct them from
    // the current row and the row count.
    if (list_.Count() == 0) {
        SetRowFlags(true);
        flags_.deleteAll = true;
    }
    if (flags_.multipleDelete) {
        // The last removal first, so that every entry finds the neighbours
        // its position was taken among.
        while (!undo.empty()) {
            std::unique_ptr<CIndexData> snapshot = std::move(undo.back());
            undo.pop_back();
            auto entry = std::make_unique<CIndexData>();
            tapeindex::CopyIndexData(*snapshot, *entry);
            InsertEntry(snapshot->m_navigator[kPosition], std::move(entry));
        }
        SetRowFlags(list_.Current() != nullptr);
        if (list_.Count() == 0)
            flags_.deleteAll = false;
        flags_.multipleDelete = false;
    } else {
        std::unique_ptr<CIndexData> snapshot = std::move(undo.front());
        undo.clear();
        if (snapshot->m_navigator[kAdded] == 1) {
            if (IndexListItem* last = list_.LastRow())
                RemoveEntry(last);
            if (list_.Count() == 0) {
                SetRowFlags(false);
                flags_.deleteAll = false;
            }
        } else if (snapshot->m_navigator[kChanged] == 1) {
            const int position = snapshot->m_navigator[kPosition];
            CIndexData* target = nullptr;
            // A removed entry comes back as an empty one at its old place and is filled below, by
            // the same copy that restores a changed entry. Overwriting in place keeps the row's
            // pointer valid.
            if (snapshot->m_navigator[kRemoved] == 1)
                target = InsertEntry(position, std::make_unique<CIndexData>());
            else if (position >= 0 && position < static_cast<int>(index_.Entries().size()))
                target = index_.Entries()[static_cast<std::size_t>(position)].data.get();
            if (target) {
                tapeindex::CopyIndexData(*snapshot, *target);
                // The display bitmap belonged to the data just overwritten, so it is cleared
                // before the row is refreshed.
                index_.Entries()[static_cast<std::size_t>(EntryIndex(target))].display = {};
                if (IndexListItem* row = list_.RowAt(EntryIndex(target)))
                    list_.Refresh(row);
            }
        }
        SetRowFlags(list_.Current() != nullptr);
    }
    flags_.undo = false;
    setModified_(true);
}

void IndexEditor::Rebuild()
{
    list_.Clear();
    for (const tapeindex::IndexEntry& entry : index_.Entries())
        list_.AppendRow(entry.data.get());
}

void IndexEditor::RowsMoved()
{
    auto& entries = index_.Entries();
    std::vector<tapeindex::IndexEntry> ordered;
    ordered.reserve(entries.size());
    for (int i = 0; i < list_.Count(); ++i) {
        // Rows in the order C, A, B pick entries 2, 0 and 1. An entry already moved out has a null
        // data pointer and can't match a later row. An entry without a row is not carried over.
        const int at = EntryIndex(list_.RowAt(i)->entry);
        if (at >= 0)
            ordered.push_back(std::move(entries[static_cast<std::size_t>(at)]));
    }
    entries = std::move(ordered);
    // A snapshot's position refers to the order before the drag, so Undo is disabled.
    flags_.undo = false;
    setModified_(true);
}

void IndexEditor::SelectionChanged()
{
    if (list_.Current()) {
        flags_.noSelection = false;
        SetRowFlags(true);
        flags_.deleteAll = true;
        return;
    }
    flags_.noSelection = true;
    flags_.cut = flags_.copy = flags_.del = false;
    // Only a call without a current row uses up this first-time reset. Later, an empty list leaves
    // the Delete all flag as it was.
    if (deleteAllReset_) {
        flags_.deleteAll = false;
        deleteAllReset_ = false;
    } else if (list_.Count() > 0) {
        flags_.deleteAll = true;
    }
    flags_.comments = false;
}

} // namespace navi
