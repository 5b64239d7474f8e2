// Element records and the raster's life cycle: what CreateRaster builds for
// each shape type and style, and who frees what.
#include <gtest/gtest.h>

#include "testutil.h"

using namespace zrtest;

namespace {

// A 4x-scaled 1-bit square of 8 x 8 body pixels, with two body pixels of
// margin, as a mono shape.
struct SquareShape {
    // The shape borrows this image's buffer, so a copied SquareShape would still point into the
    // original's bits; each test builds one in place and keeps it alive past CreateRaster. A line
    // of 48 pixels needs 6 bytes, which MonoImage rounds up to 8.
    MonoImage image{48, 48};
    RasterShape shape{};
    SquareShape()
    {
        // The far bounds are exclusive: 8 to 40 at scale 4 fills body pixels 2 to 9 and leaves 0,
        // 1, 10 and 11 empty.
        image.Rect(8, 8, 40, 40);
        shape.type = 0;
        shape.mono = {image.bits.data(), image.rowBytes, image.width, image.height, 4};
    }
};

// Leaving gradation at 0 is what makes typeOrColour count as a colour. The cast keeps all 32 bits,
// so a top byte such as 0x7F reaches the colour map.
GradationStyle Solid(COLORREF c)
{
    GradationStyle g{};
    g.typeOrColour = static_cast<std::int32_t>(c);
    return g;
}

} // namespace

TEST(ZrRasterRecords, ElementAllocGivesAnEmptyPowerMapAndFullOpacity)
{
    RasterElement *e = ElementAlloc(3, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->power->width, 3);
    EXPECT_EQ(e->power->height, 2);
    EXPECT_EQ(e->power->fourcc, FOURCC_PWRW);
    EXPECT_EQ(e->power->bitsPerPixel, 16);
    EXPECT_EQ(e->colour, nullptr);
    EXPECT_EQ(e->opacity, 4096);
    // Only the power map takes the requested size. The element's own position and size stay 0
    // until its creator sets them.
    EXPECT_EQ(e->x, 0);
    EXPECT_EQ(e->y, 0);
    EXPECT_EQ(e->width, 0);
    EXPECT_EQ(e->height, 0);
    for (std::uint8_t b : Bytes(e->power))
        EXPECT_EQ(b, 0);
    EXPECT_EQ(ElementFree(e), 0);
}

TEST(ZrRasterRecords, ElementFullAllocAddsAZeroedColourMap)
{
    RasterElement *e = ElementFullAlloc(5, 4);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->colour, nullptr);
    EXPECT_EQ(e->colour->fourcc, FOURCC_RSTC);
    EXPECT_EQ(e->colour->bitsPerPixel, 32);
    EXPECT_EQ(e->colour->width, 5);
    EXPECT_EQ(e->colour->height, 4);
    for (std::uint8_t b : Bytes(e->colour))
        EXPECT_EQ(b, 0);
    ElementFree(e);
}

TEST(ZrRasterRecords, FreeingNothingReturnsZero)
{
    EXPECT_EQ(ElementFree(nullptr), 0);
    DestroyRaster(nullptr);
}

// One negative dimension is enough for refusal; the two calls try the width and the height in
// turn.
TEST(ZrRasterRecords, NegativeSizesGiveNoElement)
{
    EXPECT_EQ(ElementAlloc(-1, 4), nullptr);
    EXPECT_EQ(ElementFullAlloc(4, -1), nullptr);
}

TEST(ZrRasterRecords, EmptyStyleGivesABodyWithoutColourAndNothingElse)
{
    SquareShape s;
    const RasterStyle style{nullptr, nullptr, nullptr};
    Raster *r = CreateRaster(&s.shape, &style);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->body, nullptr);
    EXPECT_EQ(r->body->colour, nullptr);
    EXPECT_EQ(r->edge, nullptr);
    EXPECT_EQ(r->shadow, nullptr);
    EXPECT_EQ(r->body->width, 12);
    EXPECT_EQ(r->body->height, 12);
    // The samples at 1 and 10 lie just outside the square and those at 2 and 9 just inside, so a
    // shift by one pixel fails here. A body pixel whose 4 x 4 source bits are all set weighs 4096.
    EXPECT_EQ(Power(r->body->power, 1, 1), 0);
    EXPECT_EQ(Power(r->body->power, 2, 2), 4096);
    EXPECT_EQ(Power(r->body->power, 9, 9), 4096);
    EXPECT_EQ(Power(r->body->power, 10, 10), 0);
    DestroyRaster(r);
}

TEST(ZrRasterRecords, EdgeOfSizeAndSoftnessZeroIsLeftOut)
{
    SquareShape s;
    const GradationStyle white = Solid(0xFFFFFF);
    const RasterFace face{&white, nullptr};
    // The edge pointer is set and has a colour, so its two zeros alone must suppress the element.
    const RasterEdge edge{&white, 0, 0};
    const RasterStyle style{&face, &edge, nullptr};
    Raster *r = CreateRaster(&s.shape, &style);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->edge, nullptr);
    DestroyRaster(r);
}

TEST(ZrRasterRecords, FaceFillColoursTheWholeBodyMap)
{
    SquareShape s;
    const GradationStyle fill = Solid(0x7F102030);
    const RasterFace face{&fill, nullptr};
    const RasterStyle style{&face, nullptr, nullptr};
    Raster *r = CreateRaster(&s.shape, &style);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->body->colour, nullptr);
    EXPECT_EQ(r->body->colour->width, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // In a COLORREF red is the low byte, so 0x7F102030 is stored as 0x10 (blue), 0x20
            // (green), 0x30 (red), 0x7F. The loop includes the margin, because the fill does not
            // depend on the power map.
            const std::uint8_t *p = Pixel(r->body->colour, x, y);
            ASSERT_EQ(p[0], 0x10);
            ASSERT_EQ(p[1], 0x20);
            ASSERT_EQ(p[2], 0x30);
            ASSERT_EQ(p[3], 0x7F);
        }
    DestroyRaster(r);
}

TEST(ZrRasterRecords, NullFillLeavesTheColourMapBlack)
{
    SquareShape s;
    // A face without a fill still gets a colour map, whereas a style without a face gets none.
    const RasterFace face{nullptr, nullptr};
    const RasterStyle style{&face, nullptr, nullptr};
    Raster *r = CreateRaster(&s.shape, &style);
    ASSERT_NE(r->body->colour, nullptr);
    for (std::uint8_t b : Bytes(r->body->colour))
        ASSERT_EQ(b, 0);
    DestroyRaster(r);
}

TEST(ZrRasterRecords, GradationFaceIsFilledAtTwoByTwoSamples)
{
    SquareShape s;
    GradationStyle fill{};
    fill.gradation = 2;
    fill.fitCount = 1;
    fill.stopCount = 2;
    fill.stops[0] = 0x0000FF;
    fill.stops[1] = 0xFF0000;
    fill.directionY = 10;
    const RasterFace face{&fill, nullptr};
    const RasterStyle style{&face, nullptr, nullptr};
    Raster *r = CreateRaster(&s.shape, &style);
    MyBmp *expected = MyBmpAlloc(12, 12, 32, FOURCC_RSTC, 0);
    // The last argument selects the sampling: 1 stands for two by two samples a pixel, 0 for one.
    // It must match what CreateRaster uses, or the byte comparison below fails.
    SetGradationColor(expected, &fill, 1);
    EXPECT_EQ(Bytes(r->body->colour), Bytes(expected));
    // A flat fill would let the comparison above pass without showing any gradation, so the top
    // and bottom rows must differ.
    EXPECT_NE(Bgr(expected, 0, 0), Bgr(expected, 0, 11));
    MyBmpFree(expected);
    DestroyRaster(r);
}

// Emboss type 1 grows the body by the depth first and shades the grown
// colours from the ungrown shape.
TEST(ZrRasterRecords, EmbossTypeOneGrowsTheBodyAndShadesFromTheUngrownShape)
{
    SquareShape s;
    const GradationStyle fill = Solid(RGB(100, 120, 140));
    // In order: type, depth, strength divisor and the three components of the light direction.
    const EmbossStyle emboss{1, 3, 3, 1, 2, -3};
    const RasterFace face{&fill, &emboss};
    const RasterStyle style{&face, nullptr, nullptr};
    Raster *r = CreateRaster(&s.shape, &style);
    ASSERT_NE(r, nullptr);
    const RasterElement *body = r->body;
    // Depth 3 is added on both sides: 12 + 2 * 3 = 18, with the origin moved to -3 so that the
    // shape stays in place. The element's width still holds the ungrown 12, so it must not be used
    // as the map's width.
    EXPECT_EQ(body->power->width, 18);
    EXPECT_EQ(body->x, -3);
    EXPECT_EQ(body->y, -3);
    EXPECT_EQ(body->width, 12);

    // The same steps by hand.
    RasterElement *plain = CreateBodyFromMonoBmp(s.image.bits.data(), s.image.rowBytes, 48, 48, 4);
    // The size is passed multiplied by 65536, here depth 3 with softness 0.
    MyBmp *kernel = CreateEdgeShape(3 * 65536, 0, 1, 1, 1);
    MyBmp *grown = MyBmpAlloc(18, 18, 16, FOURCC_PWRW, 0);
    CalculateEdge(grown, plain->power, kernel);
    MyBmp *colour = MyBmpAlloc(18, 18, 32, FOURCC_RSTC, 0);
    SetSolidColor(colour, RGB(100, 120, 140));
    // The 12 x 12 power map is smaller than the 18 x 18 colour map, and Emboss centres it. It
    // changes colours already in the map, so the solid fill has to come first.
    Emboss(colour, plain->power, &emboss);
    EXPECT_EQ(Bytes(body->power), Bytes(grown));
    EXPECT_EQ(Bytes(body->colour), Bytes(colour));
    // The bevel shows: the lit upper-left side differs from the far side.
    EXPECT_NE(Bgr(body->colour, 3, 9), Bgr(body->colour, 14, 9));
    MyBmpFree(colour);
    MyBmpFree(grown);
    MyBmpFree(kernel);
    ElementFree(plain);
    DestroyRaster(r);
}

TEST(ZrRasterRecords, EdgeIsTheRingOutsideTheBody)
{
    SquareShape s;
    const GradationStyle white = Solid(0xFFFFFF);
    const GradationStyle red = Solid(RGB(255, 0, 0));
    const RasterFace face{&white, nullptr};
    const RasterEdge edge{&red, 2, 1};
    const RasterStyle style{&face, &edge, nullptr};
    Raster *r = CreateRaster(&s.shape, &style);
    ASSERT_NE(r->edge, nullptr);
    const RasterElement *ring = r->edge;
    // Size 2 and softness 1 together push the ring out by 3 pixels, giving an 18-pixel map for a
    // 12-pixel body.
    EXPECT_EQ(ring->x, -3);
    EXPECT_EQ(ring->y, -3);
    EXPECT_EQ(ring->width, 12);
    EXPECT_EQ(ring->height, 12);
    ASSERT_EQ(ring->power->width, 18);

    MyBmp *kernel = CreateEdgeShape(2 * 65536, 65536, 1, 1, 1);
    MyBmp *grown = MyBmpAlloc(18, 18, 16, FOURCC_PWRW, 0);
    CalculateEdge(grown, r->body->power, kernel);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
            // The body map starts at (3, 3) of the ring's map. Ring and body must add up to the
            // grown shape at every pixel, so the ring is the grown weight minus the body's.
            const bool inBody = x >= 3 && x < 15 && y >= 3 && y < 15;
            const int body = inBody ? Power(r->body->power, x - 3, y - 3) : 0;
            ASSERT_EQ(Power(ring->power, x, y) + body, Power(grown, x, y)) << x << "," << y;
        }
    // Ring pixel (8, 8) is body pixel (5, 5), well inside the square, while (4, 8) is the column
    // directly left of it.
    EXPECT_EQ(Power(ring->power, 8, 8), 0);
    EXPECT_GT(Power(ring->power, 4, 8), 0);
    EXPECT_EQ(Bgr(ring->colour, 0, 0), RGB(255, 0, 0));
    MyBmpFree(grown);
    MyBmpFree(kernel);
    DestroyRaster(r);
}

TEST(ZrRasterRecords, PowerMapShapeBecomesTheBodyMap)
{
    MyBmp *map = MyBmpAlloc(6, 4, 16, FOURCC_PWRW, 0);
    FillPower(map, 1, 1, 5, 3, 4096);
    RasterShape shape{};
    shape.type = RASTER_SHAPE_POWER;
    shape.map = {map, 6, 4};
    const GradationStyle fill = Solid(0x00FF00);
    const RasterFace face{&fill, nullptr};
    const RasterStyle style{&face, nullptr, nullptr};
    Raster *r = CreateRaster(&shape, &style);
    ASSERT_NE(r, nullptr);
    // The pointer itself is compared: the raster adopts the caller's map without copying it, so
    // the caller must not free it after CreateRaster succeeds.
    EXPECT_EQ(r->body->power, map);
    EXPECT_EQ(r->body->width, 6);
    EXPECT_EQ(r->body->height, 4);
    EXPECT_EQ(r->body->colour->width, 6);
    // The raster frees the map (a second free would be reported by the
    // sanitizer, a missing one as a leak).
    DestroyRaster(r);
}

namespace {

struct DrawCall {
    int calls = 0;
    int width = 0, height = 0, scaleX = 0, scaleY = 0;
    int rowBytes = 0, dcWidth = 0, dcHeight = 0;
};

// The user value carries the address of a DrawCall, which must outlive the CreateRaster call.
// Filling only the left half gives the body a vertical border that can be checked.
void RecordAndFill(const RasterDC *dc, std::int32_t width, std::int32_t height, std::int32_t sx, std::int32_t sy,
                   std::intptr_t user)
{
    auto *call = reinterpret_cast<DrawCall *>(user);
    // The count goes up before the whole record is overwritten, since the assignment below copies
    // it back in. A second call would therefore show as 2.
    ++call->calls;
    *call = {call->calls, width, height, sx, sy, dc->rowBytes, dc->width, dc->height};
    RasterFillRect(dc, 0, 0, width / 2, height);
}

} // namespace

TEST(ZrRasterRecords, DrawingShapeCallsBackAtTheChosenScale)
{
    DrawCall call;
    RasterShape shape{};
    shape.type = RASTER_SHAPE_DRAWING;
    shape.drawing = {RecordAndFill, 10, 6, reinterpret_cast<std::intptr_t>(&call)};
    const RasterStyle style{nullptr, nullptr, nullptr};
    Raster *r = CreateRaster(&shape, &style);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(call.width, 40);
    EXPECT_EQ(call.height, 24);
    EXPECT_EQ(call.scaleX, 4);
    EXPECT_EQ(call.scaleY, 4);
    EXPECT_EQ(r->body->width, 10);
    // The callback fills 20 of 40 columns, which at scale 4 are body columns 0 to 4; column 5 is
    // the first empty one.
    EXPECT_EQ(Power(r->body->power, 4, 3), 4096);
    EXPECT_EQ(Power(r->body->power, 5, 3), 0);
    DestroyRaster(r);
}

TEST(ZrRasterRecords, ShadowWithoutLinesIsLeftOut)
{
    SquareShape s;
    const GradationStyle black = Solid(0);
    RasterShadow shadow{&black, 1, 0, 0, 0, 100, 1024, 768, 10, 10};
    const RasterStyle style{nullptr, nullptr, &shadow};
    Raster *r = CreateRaster(&s.shape, &style);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->shadow, nullptr);
    DestroyRaster(r);
    // The style holds a pointer to shadow, so changing the fields here is enough for the next
    // CreateRaster to see them. The first raster is destroyed before r is reused.
    shadow.referenceHeight = 180;
    shadow.shadowHeight = 0;
    r = CreateRaster(&s.shape, &style);
    EXPECT_EQ(r->shadow, nullptr);
    DestroyRaster(r);
}
