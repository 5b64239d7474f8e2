#include "navicontrols/indexlistmodel.h"

#include <algorithm>

namespace navi {

IndexListItem* IndexListModel::RowAt(int index) const
{
    return index >= 0 && index < Count() ? rows_[static_cast<std::size_t>(index)].get() : nullptr;
}

int IndexListModel::IndexOf(const IndexListItem* row) const
{
    for (int i = 0; i < Count(); ++i)
        if (rows_[static_cast<std::size_t>(i)].get() == row)
            return i;
    return -1;
}

IndexListItem* IndexListModel::AppendRow(CIndexData* entry) { return InsertRowBefore(Count(), entry); }

IndexListItem* IndexListModel::InsertRowBefore(int index, CIndexData* entry)
{
    auto row = std::make_unique<IndexListItem>();
    row->entry = entry;
    IndexListItem* raw = row.get();
    const int at = index >= 0 && index < Count() ? index : Count();
    rows_.insert(rows_.begin() + at, std::move(row));
    Renumber();
    return raw;
}

void IndexListModel::RemoveRow(IndexListItem* row)
{
    const int index = IndexOf(row);
    if (index < 0)
        return;
    Deselect(row);
    if (current_ == row)
        current_ = nullptr;
    if (anchor_ == row)
        anchor_ = nullptr;
    rows_.erase(rows_.begin() + index);
    Renumber();
}

void IndexListModel::Clear()
{
    rows_.clear();
    selection_.clear();
    current_ = anchor_ = nullptr;
}

void IndexListModel::MoveRow(IndexListItem* row, int beforeIndex)
{
    const int from = IndexOf(row);
    if (from < 0)
        return;
    std::unique_ptr<IndexListItem> moving = std::move(rows_[static_cast<std::size_t>(from)]);
    rows_.erase(rows_.begin() + from);
    const int to = std::clamp(beforeIndex > from ? beforeIndex - 1 : beforeIndex, 0, Count());
    rows_.insert(rows_.begin() + to, std::move(moving));
    Renumber();
}

IndexListItem* IndexListModel::Current() const { return selection_.size() <= 1 ? current_ : nullptr; }

void IndexListModel::SetCurrent(IndexListItem* row)
{
    for (IndexListItem* s : selection_)
        s->selected = false;
    selection_.clear();
    current_ = row;
    if (row) {
        row->selected = true;
        selection_.push_back(row);
    }
}

void IndexListModel::SelectAll()
{
    selection_.clear();
    for (auto& row : rows_) {
        row->selected = true;
        selection_.push_back(row.get());
    }
}

void IndexListModel::ToggleSelect(IndexListItem* row)
{
    if (row->selected)
        Deselect(row);
    else {
        row->selected = true;
        selection_.push_back(row);
    }
    anchor_ = row;
}

void IndexListModel::SelectRange(IndexListItem* row)
{
    for (IndexListItem* s : selection_)
        s->selected = false;
    selection_.clear();
    const int a = anchor_ ? IndexOf(anchor_) : 0;
    const int b = IndexOf(row);
    if (b < 0)
        return;
    for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
        IndexListItem* r = rows_[static_cast<std::size_t>(i)].get();
        r->selected = true;
        selection_.push_back(r);
    }
}

void IndexListModel::Deselect(IndexListItem* row)
{
    row->selected = false;
    selection_.erase(std::remove(selection_.begin(), selection_.end(), row), selection_.end());
}

void IndexListModel::Renumber()
{
    for (int i = 0; i < Count(); ++i)
        rows_[static_cast<std::size_t>(i)]->index = i;
}

std::vector<int> ScrollSteps(int from, int to, int divisor)
{
    std::vector<int> steps;
    for (int at = from; at != to;) {
        const int step = (to - at) / divisor;
        at += step != 0 ? step : (to > at ? 1 : -1);
        steps.push_back(at);
    }
    return steps;
}

} // namespace navi
