// Packed DIBs: their headers, colour tables and pixels, drawn with their
// palette or without.
#include "koedit/dib.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <vector>

using namespace koedit;

namespace {

// A packed DIB, written field by field.
std::vector<BYTE> Dib(bool core, int width, int height, int bits, const std::vector<QRgb>& table, DWORD used = 0)
{
    // The header is 12 or 40 bytes, then comes the table, then rows of zeros for the caller to
    // fill in.
    std::vector<BYTE> dib;
    auto put = [&](DWORD v, int bytes) {
        // Low byte first. A negative height arrives as its two's complement, so its sign survives
        // the four bytes.
        for (int i = 0; i < bytes; ++i)
            dib.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    if (core) {
        put(12, 4), put(width, 2), put(height, 2), put(1, 2), put(bits, 2);
    } else {
        put(40, 4), put(width, 4), put(static_cast<DWORD>(height), 4), put(1, 2), put(bits, 2);
        // After the 16 bytes above, these are the fields from offset 16 on: compression first, and
        // the colour count at 32.
        put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(used, 4), put(0, 4);
    }
    for (QRgb c : table) {
        dib.push_back(static_cast<BYTE>(qBlue(c))), dib.push_back(static_cast<BYTE>(qGreen(c)));
        dib.push_back(static_cast<BYTE>(qRed(c)));
        if (!core)
            dib.push_back(0);
    }
    // Padded to whole 4-byte words: 5 pixels of 8 bits make 40 bits, so a row takes 8 bytes.
    const int stride = ((width * bits + 31) / 32) * 4;
    dib.resize(dib.size() + static_cast<std::size_t>(stride) * std::abs(height));
    return dib;
}

TEST(Dib, HeadersColourTablesAndPixels)
{
    const std::vector<QRgb> table(256, qRgb(0, 0, 0));
    struct Case {
        const char* what;
        std::vector<BYTE> dib;
        LONG width, height;
        DWORD colours, tableBytes;
    };
    // Table bytes are entries times 4, or times 3 under a core header: 16 colours give 48. The
    // second case has its own count of 4 and keeps its negative height, as the sign tells the row
    // order.
    const Case cases[] = {
        {"8-bit", Dib(false, 5, 3, 8, table), 5, 3, 256, 1024},
        {"8-bit using 4", Dib(false, 5, -3, 8, {1, 2, 3, 4}, 4), 5, -3, 4, 16},
        {"4-bit core", Dib(true, 7, 2, 4, std::vector<QRgb>(16)), 7, 2, 16, 48},
        {"1-bit", Dib(false, 9, 1, 1, {0, 0xFFFFFF}), 9, 1, 2, 8},
        {"24-bit", Dib(false, 4, 4, 24, {}), 4, 4, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DibWidth(c.dib.data()), c.width) << c.what;
        EXPECT_EQ(DibHeight(c.dib.data()), c.height) << c.what;
        EXPECT_EQ(DibNumColors(c.dib.data()), c.colours) << c.what;
        EXPECT_EQ(DibPaletteSize(c.dib.data()), c.tableBytes) << c.what;
        // The first byte is the low byte of the header size, enough to tell 40 from 12.
        EXPECT_EQ(FindDibBits(c.dib.data()), c.dib.data() + (c.dib[0] == 40 ? 40 : 12) + c.tableBytes) << c.what;
        EXPECT_EQ(CreateDibPalette(c.dib.data()).size(), c.colours) << c.what;
    }
}

TEST(Dib, DrawnBottomUpWithItsPaletteOrWithout)
{
    // 2 x 2, 8 bits: the bottom row (stored first) red, the top row blue.
    std::vector<BYTE> dib = Dib(false, 2, 2, 8, {qRgb(255, 0, 0), qRgb(0, 0, 255)}, 2);
    // The pixels follow the 40-byte header and two table entries of 4 bytes.
    BYTE* bits = dib.data() + 40 + 8;
    bits[0] = bits[1] = 0;
    // A row of 2 pixels is padded to 4 bytes, so the second stored row starts at 4.
    bits[4] = bits[5] = 1;
    EXPECT_EQ(CreateDibPalette(dib.data()), (std::vector<QRgb>{qRgb(255, 0, 0), qRgb(0, 0, 255)}));
    QImage canvas(4, 4, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Each source pixel covers 2 x 2 canvas pixels, but the result counts source rows: 2.
    EXPECT_EQ(PaintDib(painter, QRect(0, 0, 4, 4), dib.data(), QRect(0, 0, 2, 2)), 2);
    EXPECT_EQ(PaintDib(painter, QRect(0, 0, 4, 4), nullptr, QRect(0, 0, 2, 2)), 0);
    painter.end();
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(2, 3), qRgb(255, 0, 0));

    // 24 bits have no palette and draw without one.
    std::vector<BYTE> rgb = Dib(false, 1, 1, 24, {});
    // Without a table the pixel lies right behind the header, stored blue, green, red.
    rgb[40] = 0x10, rgb[41] = 0x20, rgb[42] = 0x30;
    EXPECT_TRUE(CreateDibPalette(rgb.data()).empty());
    EXPECT_EQ(DibImage(rgb.data()).pixel(0, 0), qRgb(0x30, 0x20, 0x10));
    // Compressed pixels are not drawn.
    std::vector<BYTE> rle = Dib(false, 2, 2, 8, {0, 0});
    // Offset 16 is the low byte of the compression field. DibImage returns before it reads the
    // table, which is shorter here than the depth implies.
    rle[16] = 1;
    EXPECT_TRUE(DibImage(rle.data()).isNull());
}

TEST(Dib, FitsOnlyWhenHeaderTableAndRowsLieWithin)
{
    const std::vector<QRgb> table(256, qRgb(0, 0, 0));
    // Takes the DIB by value, so the shared ones stay unchanged while one header field is
    // overwritten.
    auto word = [](std::vector<BYTE> dib, std::size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = static_cast<BYTE>(v >> (8 * i));
        return dib;
    };
    // 40 bytes and 3 rows of 16, so 88 in all.
    const std::vector<BYTE> whole = Dib(false, 5, 3, 24, {});
    const std::vector<BYTE> core = Dib(true, 7, 2, 8, table);
    struct Case {
        const char* what;
        std::vector<BYTE> dib;
        std::size_t size;
        bool fits;
    };
    // The size is given apart from the bytes, so a case can claim less than it holds. "table
    // short" ends at 777, one entry before the table's end at 780. "more colours than bytes" would
    // wrap if multiplied in 32 bits. "lowest height" has no positive counterpart in a LONG. "no
    // depth" would describe 2^30 pixels in 40 bytes. "a depth not drawn" has room for its rows and
    // fails on the depth alone.
    const Case cases[] = {
        {"every row", whole, whole.size(), true},
        {"one byte short", whole, whole.size() - 1, false},
        {"top-down", Dib(false, 5, -3, 24, {}), whole.size(), true},
        {"core header with its table", core, core.size(), true},
        {"table short", core, 12 + 255 * 3, false},
        {"header past the end", word(whole, 0, 0x7FFFFFF0), whole.size(), false},
        {"header shorter than a core header", word(whole, 0, 8), whole.size(), false},
        {"more colours than bytes", word(Dib(false, 4, 1, 8, table), 32, 0xFFFFFFFF), 40 + 1024 + 4, false},
        {"rows past the end", word(whole, 8, 0x10000), whole.size(), false},
        {"lowest height", word(whole, 8, 0x80000000), whole.size(), false},
        {"no width", word(whole, 4, 0), whole.size(), false},
        {"no height", word(whole, 8, 0), whole.size(), false},
        {"shorter than a header", whole, 11, false},
        {"no depth", Dib(false, 1 << 24, 64, 0, {}), 40, false},
        {"a depth not drawn", Dib(false, 5, 3, 16, {}), 40 + 12 * 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DibFits(c.dib.data(), c.size), c.fits) << c.what;
}

} // namespace
