/*
 * Places clip cells in a grid, row by row from the top left, and works out drop marks and scroll
 * steps from plain numbers, without any window state.
 */
#include "kovideo/playlistgrid.h"

#include <algorithm>
#include <cstdlib>

namespace kovideo {

// With 10 clips, a width of 480 holds 2 cells with 60 pixels left, and 60 x 4 > 210 makes it 3
// columns.
PlayListGrid ComputeGrid(int clientWidth, int count)
{
    PlayListGrid g;
    const int width = std::max(clientWidth, 0);
    int columns = width / kCellWidth;
    // More than a quarter of a cell left over (52.5 pixels) gives a column more.
    if ((width % kCellWidth) * 4 > kCellWidth)
        ++columns;
    // No clips gives 0 here; the clamp below makes it 1, so CellOrigin and CellAt never divide by
    // zero.
    if (count < std::max(columns, 1))
        columns = count;
    g.columns = std::clamp(columns, 1, std::max(count, 1));
    g.rows = count == 0 ? 0 : (count + g.columns - 1) / g.columns;
    g.singleColumn = g.columns == 1;
    return g;
}

QPoint CellOrigin(int index, const PlayListGrid& grid)
{
    return {kCellWidth * (index % grid.columns), kCellHeight * (index / grid.columns)};
}

int CellAt(QPoint content, const PlayListGrid& grid, int count)
{
    // Tested first because division truncates toward zero: -5 / 210 would be column 0.
    if (content.x() < 0 || content.y() < 0)
        return -1;
    const int column = content.x() / kCellWidth, row = content.y() / kCellHeight;
    if (column >= grid.columns)
        return -1;
    const int index = row * grid.columns + column;
    return index < count ? index : -1;
}

bool InLeadingHalf(QPoint content, QPoint cellOrigin, bool singleColumn)
{
    if (singleColumn)
        return content.y() - cellOrigin.y() < kCellHeight / 2;
    return content.x() - cellOrigin.x() < kCellWidth / 2;
}

QRect DropMarkRect(QPoint cellOrigin, bool singleColumn, bool leading)
{
    if (singleColumn)
        return {cellOrigin.x(), cellOrigin.y() + (leading ? 0 : kCellHeight - 2), kCellWidth, 2};
    return {cellOrigin.x() + (leading ? 0 : kCellWidth - 2), cellOrigin.y(), 2, kCellHeight};
}

int SmoothScrollStep(int position, int target)
{
    // Zero within 15 pixels of the target, where the scroll goes on pixel by pixel.
    const int step = (target - position) / 16;
    if (step != 0)
        return step;
    return target > position ? 1 : target < position ? -1 : 0;
}

int WheelScrollTarget(int position, int delta)
{
    // Two notches up (delta 240) move 76 x 16 = 1216 pixels.
    const int n = delta / 120;
    const int sign = n > 0 ? 1 : n < 0 ? -1 : 0;
    return position - kCellHeight * sign * n * n * n * n;
}

} // namespace kovideo
