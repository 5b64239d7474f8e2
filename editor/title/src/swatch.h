// Small pictures of a style for the title editor's pages: the swatch (a
// letter drawn with the object's whole style) and the fill previews.
#pragma once

#include <QColor>
#include <QImage>

class CTextObj;
struct GradationStyle;
struct RasterElement;

namespace koedit {

// The letter "A" in the object's style, centred on back.
QImage SampleImage(const CTextObj& object, int width, int height, QColor back);
// A fill over a whole width x height picture, as the title renderer fills.
QImage FillImage(const GradationStyle* fill, int width, int height);
// An element's colours over back by its weights, the element at (x, y).
void DrawElement(QImage& target, const RasterElement* element, int x, int y);

} // namespace koedit
