// The clip bin's geometry without a window: cell sizes by thumbnail mode and
// standard, the columns, visible rows and scroll maximum of a client size,
// the cells' rectangles, hit tests, label colours and texts, and the list
// move of a drop.
#pragma once

#include "platform/wintypes.h"

#include <QRect>

#include <string>
#include <vector>

namespace koedit {

struct BinMetrics {
    int imageWidth = 120, imageHeight = 80, spacing = 10;
    int largeHeight = 80, smallHeight = 40; // of the two thumbnail bitmaps

    static BinMetrics For(bool small, bool pal);
    int CellWidth() const { return imageWidth + spacing + 13; }
    int CellHeight() const { return imageHeight + spacing + 33; }
    // The parts of the item whose cell starts at (x, y).
    QRect FrameRect(int x, int y) const
    {
        return QRect(QPoint(x, y), QPoint(x + imageWidth + 12, y + imageHeight + 32));
    }
    QRect PictureRect(int x, int y) const
    {
        return QRect(QPoint(x + 5, y + 5), QPoint(x + imageWidth + 7, y + imageHeight + 7));
    }
    QRect LabelRect(int x, int y) const
    {
        return QRect(QPoint(x + 5, y + imageHeight + 11), QPoint(x + imageWidth + 7, y + imageHeight + 27));
    }
};

struct BinLayout {
    int columns = 1;
    int visibleRows = 1;
    int maxFirstRow = 0;
    int firstRow = 0;
};

// The layout of count items in a client area (the scroll bar's width taken
// off); toEnd, or a first row past the maximum, scrolls to the maximum.
BinLayout LayoutBin(const BinMetrics& m, int clientWidth, int clientHeight, int scrollBarWidth, int count, int firstRow,
                    bool toEnd);

// The cell of the position-th visible item (0 = the first visible one).
QPoint CellOrigin(const BinMetrics& m, const BinLayout& layout, int position);
// The item index under a point, -1 for none; cell gets its cell rectangle.
int BinHitTest(const BinMetrics& m, const BinLayout& layout, int count, QPoint point, int clientHeight,
               QRect* cell = nullptr);

// The label's colour (COLORREF) of an AVI or WAV item by its audio rate;
// other kinds take the button face.
COLORREF LabelColor(int kind, DWORD audioRate, COLORREF buttonFace);
// The label's text: the name without its extension, "Color Clip" for a
// colour clip.
std::string LabelText(int kind, const std::string& name);

// Moves the pressed item before the item now at the target index (after
// the removal; at the end when none). False when nothing moves: fewer than
// two items, no target, or the target is the pressed item.
template <typename T> bool MoveBinItem(std::vector<T>& items, int pressed, int target)
{
    const int n = static_cast<int>(items.size());
    if (n < 2 || target < 0 || target >= n || pressed < 0 || pressed >= n || target == pressed)
        return false;
    T item = std::move(items[pressed]);
    items.erase(items.begin() + pressed);
    items.insert(items.begin() + std::min(target, n - 1), std::move(item));
    return true;
}

} // namespace koedit
