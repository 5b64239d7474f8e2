#include "koedit/deckicons.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <initializer_list>

namespace koedit {

namespace {

enum class Shape { Square, Bar, Right, Left, Dot };

struct Part {
    Shape shape;
    int x, y, w, h; // the box the shape fills
    bool red;
};

struct DeckIcon {
    int command;
    std::initializer_list<Part> parts;
};

// One row a button; the boxes lie in the 16 x 15 picture.
const DeckIcon kIcons[] = {
    {32789, {{Shape::Square, 4, 3, 8, 9, false}}},
    {32790, {{Shape::Right, 5, 2, 7, 11, false}}},
    {32791, {{Shape::Bar, 4, 3, 3, 9, false}, {Shape::Bar, 9, 3, 3, 9, false}}},
    {32792, {{Shape::Left, 1, 3, 7, 9, false}, {Shape::Left, 8, 3, 7, 9, false}}},
    {32793, {{Shape::Bar, 3, 3, 2, 9, false}, {Shape::Left, 6, 3, 6, 9, false}}},
    {32794, {{Shape::Right, 4, 3, 6, 9, false}, {Shape::Bar, 11, 3, 2, 9, false}}},
    {32795, {{Shape::Right, 1, 3, 7, 9, false}, {Shape::Right, 8, 3, 7, 9, false}}},
    {32813, {{Shape::Dot, 3, 2, 10, 10, true}}},
    {32812, {{Shape::Dot, 1, 3, 8, 8, true}, {Shape::Right, 10, 3, 5, 8, false}}},
};

void Draw(QPainter& p, const Part& part)
{
    p.setBrush(part.red ? QColor(Qt::red) : QColor(Qt::black));
    const QRect box(part.x, part.y, part.w, part.h);
    switch (part.shape) {
    case Shape::Square:
    case Shape::Bar: p.fillRect(box, p.brush()); break;
    case Shape::Dot: p.drawEllipse(box); break;
    case Shape::Right:
        p.drawPolygon(QPolygon({box.topLeft(), QPoint(box.right(), box.center().y()), box.bottomLeft()}));
        break;
    case Shape::Left:
        p.drawPolygon(QPolygon({box.topRight(), QPoint(box.left(), box.center().y()), box.bottomRight()}));
        break;
    }
}

} // namespace

QImage DeckButtonImage(int command)
{
    const auto icon =
        std::find_if(std::begin(kIcons), std::end(kIcons), [command](const DeckIcon& i) { return i.command == command; });
    if (icon == std::end(kIcons))
        return {};
    QImage image(kDeckIconWidth, kDeckIconHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    for (const Part& part : icon->parts)
        Draw(p, part);
    return image;
}

} // namespace koedit
