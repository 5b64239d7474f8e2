// The main frame's edits of the index list with one level of undo, without
// a display: Add, Delete (one or several rows), Cut, Copy, Paste, Comments
// and Undo over the document's entries and the list's rows, and the enable
// flags of the edit commands that they and the selection decide.
#pragma once

#include "navicontrols/indexlistmodel.h"
#include "suite/tapeindex.h"

#include <functional>
#include <memory>
#include <string>

namespace navi {

struct EditFlags {
    bool noSelection = true;
    bool undo = false, cut = false, copy = false, paste = false, del = false, deleteAll = false, comments = false;
    bool multipleDelete = false;
    // Delete is enabled by its flag or while several rows are selected.
    bool DeleteEnabled(const IndexListModel& list) const { return del || list.IsMultiSelected(); }
};

class IndexEditor {
public:
    // setModified: the document's modified flag.
    IndexEditor(tapeindex::TapeIndex& index, IndexListModel& list, std::function<void(bool)> setModified);

    EditFlags& Flags() { return flags_; }
    const EditFlags& Flags() const { return flags_; }

    // Add of a grabbed entry: result is the grab's frame number, -1 or -2.
    // The time code of the frame number becomes IN and OUT. False when the
    // entry was dropped.
    bool Add(std::unique_ptr<CIndexData> entry, LONG result, const CTimeCode& at);
    // The entry goes to the list's end, selected, with an "added" undo
    // snapshot; the document is modified.
    CIndexData* AppendAdded(std::unique_ptr<CIndexData> entry, tapeindex::DisplayBitmap display);
    // The one undo snapshot becomes a "changed" copy of the entry, and Undo is enabled.
    void SaveChangedSnapshot(const CIndexData& entry);
    void MarkModified() { setModified_(true); }
    void Delete();
    void Cut();
    void Copy();
    void Paste(std::unique_ptr<CIndexData> entry);
    // The selected entry's comment becomes text.
    void SetComment(const std::string& text);
    void Undo();
    // A list whose rows follow the document's entries again.
    void Rebuild();
    // The rows were dragged into a new order: the entries follow them.
    void RowsMoved();

    // The selection's effect on the flags (first call without a selection
    // disables Delete all, later ones enable it while rows exist).
    void SelectionChanged();

private:
    int EntryIndex(const CIndexData* entry) const;
    std::unique_ptr<CIndexData> RemoveEntry(IndexListItem* row);
    IndexListItem* CopySelected(bool removing);
    CIndexData* InsertEntry(int position, std::unique_ptr<CIndexData> entry);
    std::unique_ptr<CIndexData> Snapshot(const CIndexData& entry, int position) const;
    void SaveUndoSnapshot(const CIndexData& entry, int position, bool removed);
    void SetRowFlags(bool on);

    tapeindex::TapeIndex& index_;
    IndexListModel& list_;
    std::function<void(bool)> setModified_;
    EditFlags flags_;
    CIndexData clipboard_;
    bool deleteAllReset_ = true;
};

} // namespace navi
