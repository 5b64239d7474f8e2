/*
 * Draws a rectangle's outline in two colours; bottomRight is painted last and so takes the
 * top-right and bottom-left corners.
 */
#include "suite/edge.h"

#include <QPainter>

namespace suite {

void DrawEdge(QPainter& p, const QRect& r, QColor topLeft, QColor bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace suite
