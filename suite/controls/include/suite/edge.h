// The one-pixel 3-D edge the programs' windows draw around boxes, buttons
// and swatches: light over dark for a raised one, dark over light for a
// sunken one.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace suite {

// The top and left lines in topLeft, then the bottom and right lines in
// bottomRight, so that the top-right and bottom-left corners take bottomRight.
void DrawEdge(QPainter& p, const QRect& r, QColor topLeft, QColor bottomRight);

} // namespace suite
