// A DV frame into the picture the windows paint: rows top down in 32-bit RGB
// at full, half and quarter size, and the refusals.
#include "suite/dvpicture.h"

#include "zrsoftdv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The left half red, the right half blue, over a top half that is brighter
// than the bottom: each quarter tells whether rows or columns came out turned.
QRgb Source(int x, int y, int width, int height)
{
    // Works from proportions, so the same function paints the full-size source and gives the
    // expected colour at any decoded size.
    const int level = y < height / 2 ? 200 : 90;
    return x < width / 2 ? qRgb(level, 30, 30) : qRgb(30, 30, level);
}

std::vector<BYTE> EncodedFrame(int lines)
{
    QImage source(720, lines, QImage::Format_RGB32);
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < 720; ++x)
            source.setPixel(x, y, Source(x, y, 720, lines));
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 720;
    header.biHeight = -lines;
    header.biPlanes = 1;
    header.biBitCount = 32;
    std::vector<BYTE> frame(lines == 576 ? 144000 : 120000);
    // The encoder reports success with a nonzero value, while the decoder reports it with 0.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_NE(SoftCodecEncodeDV(&header, source.constBits(), frame.data()), 0);
    return frame;
}

// DV is lossy, so each channel may be off by 12. That cannot confuse two quarters: the bright and
// dark levels are 110 apart, and red and blue differ by at least 60.
bool Near(QRgb got, QRgb want)
{
    return std::abs(qRed(got) - qRed(want)) <= 12 && std::abs(qGreen(got) - qGreen(want)) <= 12 &&
           std::abs(qBlue(got) - qBlue(want)) <= 12;
}

TEST(DvPicture, EachQuarterLandsWhereItWasAtEverySize)
{
    struct Case {
        int lines;
        QSize size;
    };
    const Case cases[] = {
        {480, {720, 480}}, {480, {360, 240}}, {480, {180, 120}}, {576, {720, 576}}, {576, {360, 288}},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> frame = EncodedFrame(c.lines);
        QImage picture;
        ASSERT_TRUE(suite::FitPicture(picture, c.size));
        ASSERT_TRUE(suite::DecodeDvPicture(frame.data(), picture)) << c.size.width();
        EXPECT_EQ(picture.size(), c.size);
        const int w = c.size.width(), h = c.size.height();
        // The points are the centres of the quarters, far from the colour edges that scaling and
        // compression blur. At 720 x 480 the first is (180, 120), where red 200, green 30, blue 30
        // is expected.
        for (const QPoint at : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4),
                                QPoint(3 * w / 4, 3 * h / 4)}) {
            const QRgb want = Source(at.x(), at.y(), w, h);
            EXPECT_TRUE(Near(picture.pixel(at), want))
                << w << "x" << h << " at " << at.x() << "," << at.y() << ": " << std::hex << picture.pixel(at)
                << " for " << want;
        }
    }
}

TEST(DvPicture, FitKeepsAPictureOfTheSizeAndRemakesAnother)
{
    QImage picture(360, 240, QImage::Format_RGB32);
    const uchar* bits = picture.constBits();
    ASSERT_TRUE(suite::FitPicture(picture, {360, 240}));
    // The same address proves that the pixels were kept; constBits is used because bits could
    // detach the image and move them.
    EXPECT_EQ(picture.constBits(), bits);
    ASSERT_TRUE(suite::FitPicture(picture, {720, 480}));
    EXPECT_EQ(picture.size(), QSize(720, 480));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
}

TEST(DvPicture, RefusesWhatItCannotDecode)
{
    // A frame that decodes, so that the last two refusals can only be due to the picture passed
    // in.
    const std::vector<BYTE> frame = EncodedFrame(480);
    const std::vector<BYTE> zeros(120000, 0);
    QImage picture(720, 480, QImage::Format_RGB32);
    EXPECT_FALSE(suite::DecodeDvPicture(zeros.data(), picture));
    QImage none;
    EXPECT_FALSE(suite::DecodeDvPicture(frame.data(), none));
    QImage otherFormat(720, 480, QImage::Format_RGB888);
    EXPECT_FALSE(suite::DecodeDvPicture(frame.data(), otherFormat));
}

} // namespace
