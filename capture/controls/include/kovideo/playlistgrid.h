// The play list window's arithmetic without a display: the grid of clip
// cells for a width, where a drop goes beside a cell, the smooth scroll's
// steps, the wheel's target, and the process-wide list of cells that keep
// a thumbnail.
#pragma once

#include <QPoint>
#include <QRect>

#include <list>

namespace kovideo {

inline constexpr int kCellWidth = 210;
inline constexpr int kCellHeight = 76;
inline constexpr int kMaxThumbnails = 64;

struct PlayListGrid {
    int columns = 1;
    int rows = 0;
    bool singleColumn = true;
};

// A column more when what is left of the width exceeds a quarter cell.
PlayListGrid ComputeGrid(int clientWidth, int count);
// Cell index's top-left in content coordinates.
QPoint CellOrigin(int index, const PlayListGrid& grid);
// The cell under a content point, -1 for none.
int CellAt(QPoint content, const PlayListGrid& grid, int count);

// The point lies in the half of the cell a drop goes before: the upper half
// in one column, else the left half.
bool InLeadingHalf(QPoint content, QPoint cellOrigin, bool singleColumn);
// The 2-pixel insertion bar along that edge, inside the cell.
QRect DropMarkRect(QPoint cellOrigin, bool singleColumn, bool leading);

// One step of a smooth scroll: a sixteenth of the way, at least a pixel.
int SmoothScrollStep(int position, int target);
// The vertical target of a wheel turn: position - 76 x sign(n) x n^4, n
// the turn in notches.
int WheelScrollTarget(int position, int delta);

// The cells (by any key) whose thumbnails are kept, most recently drawn
// first; at most kMaxThumbnails.
template <class Cell> class ThumbnailList {
public:
    // The cell to the front; the one that falls off the end (or null).
    Cell* Touch(Cell* cell)
    {
        cells_.remove(cell);
        cells_.push_front(cell);
        if (static_cast<int>(cells_.size()) <= kMaxThumbnails)
            return nullptr;
        Cell* dropped = cells_.back();
        cells_.pop_back();
        return dropped;
    }
    void Remove(Cell* cell) { cells_.remove(cell); }
    int Count() const { return static_cast<int>(cells_.size()); }

private:
    std::list<Cell*> cells_;
};

} // namespace kovideo
