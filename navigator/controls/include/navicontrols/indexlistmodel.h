// The index list's rows and selection without a display: one row per index
// entry in display order, the rows selected in the order they were
// selected, the current row and the anchor of a Shift range. The list
// window draws this model; the main frame's edits change it.
#pragma once

#include "media/indexdata.h"

#include <memory>
#include <vector>

namespace navi {

struct IndexListItem {
    CIndexData* entry = nullptr; // the bound entry (not owned)
    bool selected = false;
    bool fetched = false; // cached drawing data is valid
    int index = 0, top = 0;
};

class IndexListModel {
public:
    int Count() const { return static_cast<int>(rows_.size()); }
    IndexListItem* RowAt(int index) const;
    // -1 when the row is not in the list.
    int IndexOf(const IndexListItem* row) const;
    IndexListItem* LastRow() const { return rows_.empty() ? nullptr : rows_.back().get(); }

    IndexListItem* AppendRow(CIndexData* entry);
    // In front of the row at index; appended when there is none.
    IndexListItem* InsertRowBefore(int index, CIndexData* entry);
    // Also from the selection; the current row when it was it.
    void RemoveRow(IndexListItem* row);
    void Clear();
    void Refresh(IndexListItem* row) { row->fetched = false; }
    // Moves a row in front of the row at index (the end for Count()).
    void MoveRow(IndexListItem* row, int beforeIndex);

    // The current row only while at most one row is selected.
    IndexListItem* Current() const;
    bool IsMultiSelected() const { return selection_.size() > 1; }
    const std::vector<IndexListItem*>& Selection() const { return selection_; }
    void SetAnchor(IndexListItem* row) { anchor_ = row; }

    // The row becomes the only selection and current; null clears both.
    void SetCurrent(IndexListItem* row);
    void SelectAll();
    // Ctrl: the row leaves or joins the selection and becomes the anchor.
    void ToggleSelect(IndexListItem* row);
    // Shift: every row from the anchor to row, inclusive, in list order.
    void SelectRange(IndexListItem* row);

private:
    void Deselect(IndexListItem* row);
    void Renumber();

    std::vector<std::unique_ptr<IndexListItem>> rows_;
    std::vector<IndexListItem*> selection_;
    IndexListItem* current_ = nullptr;
    IndexListItem* anchor_ = nullptr;
};

// The positions a stepped scroll passes from `from` to `to`: each step a
// divisor-th of the distance left, at least one pixel; the last is `to`.
std::vector<int> ScrollSteps(int from, int to, int divisor);

} // namespace navi
