/*
 * Draws a fixed two-line title through the whole raster pipeline and exposes the resulting pixels
 * for comparison. RenderScene measures the text to size a drawing shape, and DrawLines later inks
 * the same kLines table as that shape's callback. The raster is flattened, placed, transformed to
 * YUY2 and overlaid on a grey frame, each stage reading the map left in the Scene by the one
 * before. The file's only shared data is constant, so separate scenes can be rendered on separate
 * threads. SceneBytes needs a Scene for which RenderScene returned true.
 */
#include "titlescene.h"

#include <algorithm>
#include <cstring>

namespace zrtest {

namespace {

constexpr int kMargin = 2; // body pixels around the text
// One pixel in 16.16 fixed point, the unit of the placement rectangles.
constexpr int kOne = 65536;

struct TextLine {
    const char *face;
    int weight;
    int pixels; // character height in body pixels
    const char *text;
};

// "ABC" in a Latin face; the Japanese line asks for the same face, so its
// characters come through the fallback.
constexpr TextLine kLines[] = {
    {"DejaVu Sans", 700, 48, "ABC"},
    {"DejaVu Sans", 400, 40, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88"
                             "\xE3\x83\xAB"}, // 日本語のタイトル
};

// Cell height of a line at the given scale.
int LineCell(const TextLine &line, int scale, int *width)
{
    RasterFont *font = RasterFontCreate(line.face, -line.pixels * scale, line.weight, 0);
    int w = 0, h = 0;
    RasterTextExtent(font, line.text, &w, &h);
    RasterFontDestroy(font);
    if (width)
        *width = w;
    return h;
}

void DrawLines(const RasterDC *dc, std::int32_t, std::int32_t, std::int32_t scaleX, std::int32_t scaleY,
               std::intptr_t)
{
    int y = kMargin * scaleY;
    for (const TextLine &line : kLines) {
        RasterFont *font = RasterFontCreate(line.face, -line.pixels * scaleY, line.weight, 0);
        RasterTextOut(dc, font, kMargin * scaleX, y, line.text);
        int h = 0;
        RasterTextExtent(font, line.text, nullptr, &h);
        // Advances by the unrounded scaled height. At scale 4 a height of 223 moves y by 223,
        // within the 56 * 4 = 224 that RenderScene reserves, so the lines stay inside the body.
        y += h;
        RasterFontDestroy(font);
    }
}

GradationStyle SolidFill(COLORREF c)
{
    GradationStyle g{};
    g.typeOrColour = static_cast<std::int32_t>(c);
    return g;
}

} // namespace

// The scene owns its maps, so when RenderScene returns early, whatever it had already stored is
// released here.
Scene::~Scene()
{
    ElementFree(transformed);
    ElementFree(located);
    ElementFree(mixed);
    MyBmpFree(frame);
}

bool RenderScene(const SceneOptions &options, Scene &s)
{
    // The body's size from the text measured at the drawing scale.
    int widest = 0, height = 0;
    for (const TextLine &line : kLines) {
        int w = 0;
        const int h = LineCell(line, 4, &w);
        // Rounds up to whole body pixels: a width of 101 at scale 4 gives 26, where truncating to
        // 25 would leave the body one scaled pixel short.
        widest = std::max(widest, (w + 3) / 4);
        height += (h + 3) / 4;
        // The address comparison picks out the first line. Its height includes the top margin,
        // making it the body row where the second line begins.
        if (&line == &kLines[0])
            s.lineHeight = kMargin + (h + 3) / 4;
    }
    s.bodyWidth = widest + 2 * kMargin;
    s.bodyHeight = height + 2 * kMargin;

    GradationStyle face{};
    face.gradation = 2;
    face.fitCount = 1;
    face.stopCount = 2;
    face.stops[0] = RGB(255, 240, 60);
    face.stops[1] = RGB(255, 110, 0);
    face.directionY = 10;
    const EmbossStyle emboss{1, 2, 3, 1, 2, -3};
    const GradationStyle edgeFill = SolidFill(RGB(20, 40, 160));
    const GradationStyle shadowFill = SolidFill(RGB(0, 0, 0));
    const RasterFace faceStyle{&face, options.emboss ? &emboss : nullptr};
    const RasterEdge edge{&edgeFill, 3, 1};
    const RasterShadow shadow{&shadowFill, options.shadowKind, 0, 2, s.bodyHeight, s.bodyHeight / 2, 40, 60, 5, 5};
    const RasterStyle style{&faceStyle, &edge, &shadow};

    RasterShape shape{};
    shape.type = RASTER_SHAPE_DRAWING;
    shape.drawing = {DrawLines, s.bodyWidth, s.bodyHeight, 0};
    Raster *raster = CreateRaster(&shape, &style);
    if (!raster || !raster->edge || !raster->shadow)
        return false;
    // Must be set before MixRaster, which flattens the shadow together with the face and edge.
    raster->shadow->opacity = 2048;
    s.mixed = MixRaster(raster);
    DestroyRaster(raster);
    if (!s.mixed)
        return false;

    const int pw = s.mixed->power->width, ph = s.mixed->power->height;
    if (options.scaled) {
        // Maps the whole element to a rectangle 5/4 as large, starting about 0.32 and 0.61 of a
        // pixel off the grid. Multiplying by 5 before dividing fits a 32-bit int up to a size of
        // 6553.
        const RasterMapping m{0,
                              0,
                              pw * kOne,
                              ph * kOne,
                              (kOriginX + s.mixed->x) * kOne + 21000,
                              (kOriginY + s.mixed->y) * kOne + 40000,
                              pw * kOne * 5 / 4,
                              ph * kOne * 5 / 4};
        s.located = ttLocateElement(s.mixed, 720, 480, m, m, 1);
    } else {
        s.located = ElementLocate(s.mixed, 720, 480, (kOriginX + s.mixed->x) * kOne, (kOriginY + s.mixed->y) * kOne,
                                  pw * kOne, ph * kOne, 0, 0, pw * kOne, ph * kOne, 0, 0);
    }
    if (!s.located)
        return false;
    s.transformed = ElementTransform(s.located, 0, 0, 0);
    s.frame = MyBmpAlloc(720, 480, 16, FOURCC_YUY2, 0);
    if (!s.transformed || !s.frame)
        return false;
    // 128 in every byte is neutral chroma as well as mid luma, hence grey. Filling by stride also
    // sets any row padding, which SceneBytes copies.
    std::memset(s.frame->pixels, kGrey, static_cast<std::size_t>(s.frame->stride) * s.frame->height);
    ElementOverlay(s.frame, s.transformed, 0, 0, 720 * kOne, 480 * kOne, 4096, 0, 0);
    return true;
}

std::vector<std::uint8_t> SceneBytes(const Scene &s)
{
    std::vector<std::uint8_t> out;
    auto add = [&out](const MyBmp *map) {
        const std::uint8_t *p = map->pixels;
        out.insert(out.end(), p, p + static_cast<std::size_t>(map->stride) * map->height);
    };
    add(s.frame);
    add(s.mixed->power);
    add(s.mixed->colour);
    add(s.located->power);
    add(s.located->colour);
    add(s.transformed->power);
    add(s.transformed->colour);
    return out;
}

} // namespace zrtest
