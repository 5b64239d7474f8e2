// The 3-D edge every program draws, read back pixel by pixel.
#include "suite/edge.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

TEST(Edge, TopAndLeftTakeOneColourBottomAndRightTheOtherInsideStays)
{
    const QColor light(255, 255, 255), dark(128, 128, 128), ground(10, 20, 30);
    QImage image(10, 8, QImage::Format_RGB32);
    image.fill(ground);
    {
        QPainter p(&image);
        suite::DrawEdge(p, QRect(2, 1, 6, 5), light, dark);
    }
    const struct {
        int x, y;
        QColor colour;
    } cases[] = {
        {2, 1, light},  {5, 1, light},  {2, 3, light},  // top and left
        {7, 1, dark},   {2, 5, dark},                   // the corners the second pen takes
        {7, 5, dark},   {4, 5, dark},   {7, 3, dark},   // bottom and right
        {4, 3, ground}, {1, 1, ground}, {8, 5, ground}, // inside and outside the box
        {2, 0, ground}, {2, 6, ground},
    };
    for (const auto& c : cases)
        EXPECT_EQ(image.pixelColor(c.x, c.y), c.colour) << c.x << "," << c.y;
}

} // namespace
