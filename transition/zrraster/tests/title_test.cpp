// A whole title: "ABC" over a line of Japanese with edge and shadow, placed
// and overlaid on a grey YUY2 frame. Kept as a PNG for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>

#include "testutil.h"
#include "titlescene.h"

using namespace zrtest;

namespace {

QImage ToRgb(const MyBmp *frame)
{
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    auto clamp = [](double v) { return std::clamp(static_cast<int>(v + 0.5), 0, 255); };
    for (int y = 0; y < frame->height; ++y) {
        const std::uint8_t *line = frame->pixels + y * frame->stride;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < frame->width; ++x) {
            const std::uint8_t *pair = line + (x / 2) * 4;
            const double yy = 1.164 * ((x % 2 ? pair[2] : pair[0]) - 16);
            const double u = pair[1] - 128, v = pair[3] - 128;
            out[x] = qRgb(clamp(yy + 1.596 * v), clamp(yy - 0.392 * u - 0.813 * v), clamp(yy + 2.017 * u));
        }
    }
    return image;
}

} // namespace

TEST(ZrRasterTitle, TextWithEdgeAndShadowOverlaysExactly)
{
    Scene s;
    ASSERT_TRUE(RenderScene(SceneOptions{}, s));

    // The flattened raster reaches past the body by the edge and the shadow.
    const RasterElement *mixed = s.mixed;
    EXPECT_EQ(mixed->width, s.bodyWidth);
    EXPECT_EQ(mixed->x, -4);
    EXPECT_EQ(mixed->y, -4);
    EXPECT_EQ(mixed->power->width, s.bodyWidth + 11); // edge from -4, shadow to +7
    // Both lines are inked: the Japanese one as much as the Latin one.
    auto inked = [mixed](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < mixed->power->width; ++x)
                n += Power(mixed->power, x, y) == 4096;
        return n;
    };
    const int firstLine = inked(4, 4 + s.lineHeight);
    const int secondLine = inked(4 + s.lineHeight, 4 + s.bodyHeight);
    EXPECT_GT(firstLine, 1500);
    EXPECT_GT(secondLine, 1500);

    // A 1:1 placement at whole pixels copies the maps.
    const RasterElement *located = s.located;
    EXPECT_EQ(located->x, kOriginX + mixed->x);
    EXPECT_EQ(located->y, kOriginY + mixed->y);
    EXPECT_EQ(Bytes(located->power), Bytes(mixed->power));
    EXPECT_EQ(Bytes(located->colour), Bytes(mixed->colour));

    // Every frame pixel: untouched where the element has no weight, the
    // element's own values where it covers fully, the weighted blend between.
    const RasterElement *t = s.transformed;
    EXPECT_EQ(t->x % 4, 0);
    int full = 0, partial = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 720; x += 2) {
            const std::uint8_t *f = Pixel(s.frame, x, y);
            const int ex = x - t->x, ey = y - t->y;
            const bool inside = ex >= 0 && ex + 1 < t->power->width && ey >= 0 && ey < t->power->height;
            const int p0 = inside ? Power(t->power, ex, ey) : 0;
            const int p1 = inside ? Power(t->power, ex + 1, ey) : 0;
            if (p0 + p1 == 0) {
                ASSERT_TRUE(f[0] == kGrey && f[1] == kGrey && f[2] == kGrey && f[3] == kGrey) << x << "," << y;
                continue;
            }
            const std::uint8_t *c = Pixel(t->colour, ex, ey);
            const int s2 = p0 + p1;
            ASSERT_EQ(f[0], ((4096 - p0) * kGrey + p0 * c[0] + 2048) >> 12) << x << "," << y;
            ASSERT_EQ(f[2], ((4096 - p1) * kGrey + p1 * c[2] + 2048) >> 12) << x << "," << y;
            ASSERT_EQ(f[1], (((8192 - s2) * kGrey + s2 * c[1] + 4096) >> 12) / 2) << x << "," << y;
            ASSERT_EQ(f[3], (((8192 - s2) * kGrey + s2 * c[3] + 4096) >> 12) / 2) << x << "," << y;
            if (p0 == 4096 && p1 == 4096) {
                ++full;
                ASSERT_EQ(f[0], c[0]);
                ASSERT_EQ(f[1], c[1]);
                ASSERT_EQ(f[2], c[2]);
                ASSERT_EQ(f[3], c[3]);
            } else {
                ++partial;
            }
        }
    }
    EXPECT_GT(full, 1500);
    EXPECT_GT(partial, 500);

    const std::filesystem::path dir = ZRRASTER_TEST_OUTPUT;
    std::filesystem::create_directories(dir);
    const QImage image = ToRgb(s.frame);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "zrraster_title.png").string()), "PNG"));
    const QImage back((dir / "zrraster_title.png").c_str());
    EXPECT_EQ(back.size(), image.size());
}
