// The placeholder pictures: bitmaps read into YUY2 pairs, drawn centred with
// their borders repeated, and the pictures the build draws for the module.
#include "placeholder.h"

#include "geometry.h"

#include "kova/testsupport.h"
#include "platform/fs.h"

#include <cstdint>

namespace {

struct Rgb {
    BYTE r, g, b;
};

// A bitmap file of the given depth (8: a palette of the pixels' colours),
// rows bottom-up unless topDown.
std::string Bitmap(int width, int height, int bits, bool topDown, Rgb (*pixel)(int x, int y), DWORD compression = 0)
{
    // Builds the file front to back: a 14-byte file header, a 40-byte info header, the palette if
    // there is one, then the rows.
    std::string f;
    // Appends the low n bytes of v, lowest first. A negative height converts to its two's
    // complement, so le(-20, 4) writes EC FF FF FF.
    const auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            f.push_back(static_cast<char>(v >> (8 * i)));
    };
    // Rows in a bitmap file are padded to a multiple of four bytes: 30 pixels at 24 bits take 90
    // bytes and are stored in 92.
    const int row = (width * (bits / 8) + 3) & ~3;
    const int palette = bits == 8 ? 1024 : 0;
    f += "BM";
    le(54 + palette + row * height, 4);
    le(0, 4);
    le(54 + palette, 4);
    le(40, 4);
    le(width, 4);
    // A negative height is how the format marks rows stored from the top down.
    le(topDown ? -height : height, 4);
    le(1, 2);
    le(bits, 2);
    le(compression, 4);
    // The five header fields left at zero include the count of palette colours, where zero stands
    // for the full 256 that an 8-bit file carries here.
    for (int i = 0; i < 5; ++i)
        le(0, 4);
    std::vector<Rgb> colours;
    if (bits == 8) {
        for (int i = 0; i < 256; ++i) {
            const Rgb c{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2)};
            // A palette entry lies in the file as blue, green, red and a zero byte, hence red in
            // the third byte of the little-endian word.
            le(c.b | c.g << 8 | c.r << 16, 4);
        }
    }
    for (int r = 0; r < height; ++r) {
        // r counts rows in file order and y in picture order; with 20 rows stored bottom-up, the
        // first one written is y = 19.
        const int y = topDown ? r : height - 1 - r;
        std::string line;
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            if (bits == 8) {
                line.push_back(static_cast<char>(c.r)); // index: the palette maps i to (i, 255 - i, i / 2)
                continue;
            }
            line.push_back(static_cast<char>(c.b));
            line.push_back(static_cast<char>(c.g));
            line.push_back(static_cast<char>(c.r));
            if (bits == 32)
                line.push_back('\xff');
        }
        line.resize(row, '\0');
        f += line;
    }
    return f;
}

// Within 32 by 20 pixels nothing wraps (31 * 8 = 248, 19 * 12 = 228), so neighbouring rows and
// columns differ and a flipped or shifted picture shows.
Rgb Pattern(int x, int y) { return {static_cast<BYTE>(x * 8), static_cast<BYTE>(y * 12), static_cast<BYTE>(x ^ y)}; }
Rgb Palette(int x, int y)
{
    // The index wraps past 255: x = 31, y = 8 gives 256 and so 0. Green and blue are taken from
    // the wrapped index, so the colour still equals the palette entry that Bitmap writes for it.
    const auto i = static_cast<BYTE>(x * 8 + y);
    return {i, static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2)};
}

class PlaceholderTest : public kova::test::KovaTest {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = Folders().Path(name);
        kova::test::WriteFileBytes(path, bytes);
        return path;
    }
};

TEST_F(PlaceholderTest, PixelPairsBecomeYuy2)
{
    const std::string path =
        Write("pair.bmp", Bitmap(4, 1, 24, false, [](int x, int) {
                  static const Rgb kPixels[] = {{255, 0, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}};
                  return kPixels[x];
              }));
    Yuy2Picture picture;
    ASSERT_TRUE(LoadBitmapAsYuy2(path, picture));
    ASSERT_EQ(picture.width, 4);
    ASSERT_EQ(picture.height, 1);
    // Red: Y 76, U (-43 - 43 + 257) / 2, V limited to 255; white and black
    // share U and V 128.
    EXPECT_EQ(picture.pixels, (std::vector<BYTE>{76, 85, 76, 255, 255, 128, 0, 128}));
}

TEST_F(PlaceholderTest, DepthsAndRowOrdersLoadTheSamePictureUpright)
{
    Yuy2Picture reference;
    ASSERT_TRUE(LoadBitmapAsYuy2(Write("24.bmp", Bitmap(32, 20, 24, false, Pattern)), reference));
    // Takes two loads in a row, so the second comparison also needs the load to replace the pixels
    // of the first.
    Yuy2Picture other;
    ASSERT_TRUE(LoadBitmapAsYuy2(Write("td.bmp", Bitmap(32, 20, 24, true, Pattern)), other));
    EXPECT_EQ(other.pixels, reference.pixels);
    ASSERT_TRUE(LoadBitmapAsYuy2(Write("32.bmp", Bitmap(32, 20, 32, false, Pattern)), other));
    EXPECT_EQ(other.pixels, reference.pixels);
    Yuy2Picture viaPalette;
    Yuy2Picture direct;
    ASSERT_TRUE(LoadBitmapAsYuy2(Write("8.bmp", Bitmap(32, 20, 8, false, Palette)), viaPalette));
    // The same colours written directly at 24 bits: a palette lookup has to end in identical
    // pairs.
    ASSERT_TRUE(LoadBitmapAsYuy2(Write("8as24.bmp", Bitmap(32, 20, 24, false, Palette)), direct));
    EXPECT_EQ(viaPalette.pixels, direct.pixels);
}

TEST_F(PlaceholderTest, UnreadableBitmapsAreRefused)
{
    const std::string good = Bitmap(32, 20, 24, false, Pattern);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"compressed", Bitmap(32, 20, 24, false, Pattern, 1)},
        {"16 bits",
         [&] {
             std::string b = good;
             // Byte 28 is the low byte of the bit depth, after the 14-byte file header and 14
             // bytes of the info header. The rows keep their 24-bit size, so just the header field
             // differs from a good file.
             b[28] = 16;
             return b;
         }()},
        {"width 30", Bitmap(30, 20, 24, false, Pattern)},
        {"short last row", good.substr(0, good.size() - 5)},
        {"not BM", "XM" + good.substr(2)},
        {"header cut", good.substr(0, 40)},
        {"palette cut", Bitmap(32, 20, 8, false, Palette).substr(0, 300)},
    };
    // Each case gets a fresh picture, which must still be empty after the refusal. The cut files
    // end in different parts: 40 bytes inside the 54 of the headers, 300 inside the palette that
    // ends at 1078, and five bytes short inside the last row's pixels.
    for (const Case& c : cases) {
        Yuy2Picture picture;
        EXPECT_FALSE(LoadBitmapAsYuy2(Write("bad.bmp", c.bytes), picture)) << c.what;
        EXPECT_TRUE(picture.pixels.empty()) << c.what;
    }
    Yuy2Picture picture;
    EXPECT_FALSE(LoadBitmapAsYuy2(Folders().Path("missing.bmp"), picture));
}

TEST_F(PlaceholderTest, SmallPictureSitsInTheMiddleWithItsEdgesRepeated)
{
    Yuy2Picture small;
    ASSERT_TRUE(LoadBitmapAsYuy2(Write("small.bmp", Bitmap(32, 20, 24, false, Pattern)), small));
    std::vector<BYTE> frame(720 * 480 * 2);
    DrawPlaceholder(frame.data(), &small, 720, 480);
    // The four bytes of two neighbouring pixels. x has to be even, since the pair shares its U and
    // V.
    const auto pair = [](const BYTE* picture, int width, int x, int y) {
        return std::vector<BYTE>(picture + (y * width + x) * 2, picture + (y * width + x) * 2 + 4);
    };
    const int top = (480 - 20) / 2;
    // Halving and doubling again keeps the left edge on an even column, so the picture's pairs
    // fall on the frame's pairs: (360 - 16) / 2 * 2 = 344.
    const int left = 2 * ((720 / 2 - 32 / 2) / 2);
    // Every seventh row is enough to meet both borders and the picture itself, which covers rows
    // 230 to 249 and is hit at 231, 238 and 245.
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 720; x += 2) {
            const int sy = std::clamp(y - top, 0, 19);
            // Columns outside the picture repeat its outermost pair: x = 0 reads column 0, and x =
            // 400 gives 56, limited to 30, the start of the last pair.
            const int sx = std::clamp(x - left, 0, 30) & ~1;
            ASSERT_EQ(pair(frame.data(), 720, x, y), pair(small.pixels.data(), 32, sx, sy)) << x << "," << y;
        }
    // Without a picture: black.
    DrawPlaceholder(frame.data(), nullptr, 720, 480);
    // The frame still holds the picture drawn before, so the black has to cover all of it. Each
    // pair is Y 16 with U and V at 128.
    for (std::size_t i = 0; i < frame.size(); i += 4)
        ASSERT_EQ(std::vector<BYTE>(frame.begin() + i, frame.begin() + i + 4),
                  (std::vector<BYTE>{0x10, 0x80, 0x10, 0x80}));
}

TEST_F(PlaceholderTest, TheBuildDrawsBothPictures)
{
    for (const char* name : {"PRNYR.BMP", "PRERR.BMP"}) {
        Yuy2Picture picture;
        // Reads the files from the VP folder under the program's own, so the build must have drawn
        // them there before this test runs.
        ASSERT_TRUE(LoadBitmapAsYuy2(ProgramFolder() + "VP/" + name, picture)) << name;
        EXPECT_EQ(picture.width, 240);
        EXPECT_EQ(picture.height, 120);
    }
}

} // namespace
