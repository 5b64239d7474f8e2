/*
 * Works out the clip bin's geometry and labels from plain numbers, with no state of its own. The
 * metrics are chosen first, LayoutBin turns them and the client size into a layout, and CellOrigin
 * and BinHitTest read that layout. Positions count from the first visible cell and item indexes
 * from the start of the list; firstRow * columns is the distance between them.
 */
#include "koedit/binlayout.h"

#include "suite/clipkind.h"

#include <algorithm>

namespace koedit {

BinMetrics BinMetrics::For(bool small, bool pal)
{
    BinMetrics m;
    m.largeHeight = pal ? 96 : 80;
    m.smallHeight = pal ? 48 : 40;
    m.imageWidth = small ? 60 : 120;
    m.imageHeight = small ? m.smallHeight : m.largeHeight;
    m.spacing = small ? 6 : 10;
    return m;
}

BinLayout LayoutBin(const BinMetrics& m, int clientWidth, int clientHeight, int scrollBarWidth, int count, int firstRow,
                    bool toEnd)
{
    BinLayout l;
    const int cellWidth = m.CellWidth();
    const int usable = clientWidth - scrollBarWidth;
    l.columns = std::max(1, usable / cellWidth);
    // A last column may be cut off if over about three quarters of it shows: with 143-pixel cells
    // and 400 usable, 114 remain, more than 105, so two columns become three.
    if (cellWidth < usable && usable % cellWidth > cellWidth / 4 * 3)
        ++l.columns;
    l.visibleRows = std::max(1, (clientHeight + m.imageHeight) / m.CellHeight());
    const int needed = (count + l.columns - 1) / l.columns;
    // The last visible row may be cut off, so scrolling goes one row further than needed -
    // visibleRows: 5 rows with 3 visible give 3.
    if (needed > l.visibleRows)
        l.maxFirstRow = needed - l.visibleRows + 1;
    else
        l.maxFirstRow = needed == l.visibleRows ? 1 : 0;
    l.firstRow = toEnd || firstRow > l.maxFirstRow ? l.maxFirstRow : std::max(0, firstRow);
    return l;
}

QPoint CellOrigin(const BinMetrics& m, const BinLayout& layout, int position)
{
    return {m.spacing / 2 + position % layout.columns * m.CellWidth(),
            m.spacing / 2 + position / layout.columns * m.CellHeight()};
}

int BinHitTest(const BinMetrics& m, const BinLayout& layout, int count, QPoint point, int clientHeight, QRect* cell)
{
    const int first = layout.firstRow * layout.columns;
    for (int position = 0; first + position < count; ++position) {
        const QPoint o = CellOrigin(m, layout, position);
        if (o.y() > clientHeight)
            break;
        const QRect r(o, QSize(m.CellWidth(), m.CellHeight()));
        if (r.contains(point)) {
            if (cell)
                *cell = r;
            return first + position;
        }
    }
    return -1;
}

COLORREF LabelColor(int kind, DWORD audioRate, COLORREF buttonFace)
{
    if (kind != kClipKindAvi && kind != kClipKindWave)
        return buttonFace;
    switch (audioRate) {
    case 44100: return 0xB6DF60;
    case 48000: return 0xF3A38B;
    default: return 0x6FD0D0;
    }
}

std::string LabelText(int kind, const std::string& name)
{
    if (kind == kClipKindColor)
        return "Color Clip";
    // Four characters go, a dot and three letters: "tape.avi" gives "tape".
    return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

} // namespace koedit
