// picio against ffmpeg: what it writes ffprobe and ffmpeg read back, and what
// ffmpeg writes it reads as ffmpeg decodes it.
#include "picio.h"

#include "kova/testsupport.h"
#include "platform/bitmapinfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Pairs one IMG_Initialize with one IMG_Terminate around each test, which leaves the library
// stopped for the test at the end that needs it so.
class PicioTest : public kova::test::KovaTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        ASSERT_TRUE(IMG_Initialize());
    }
    void TearDown() override
    {
        IMG_Terminate();
        KovaTest::TearDown();
    }

    // Returns what the command writes to standard output. The exit status is dropped, so a failed
    // command shows up as empty or unexpected text in the caller's comparison.
    static std::string Run(const std::string& command)
    {
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }
    // "codec,width,height" of the file's first stream.
    static std::string Probe(const std::string& path)
    {
        // csv=p=0 leaves out the section name, so a PNG of the gradient gives "png,61,37" and a
        // line end, which the loop below strips.
        std::string out = Run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                              "-of csv=p=0 '" +
                              path + "'");
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    // The file decoded by ffmpeg into top-down pixels of pixFmt.
    static std::string Decode(const std::string& path, const std::string& pixFmt)
    {
        // The final "-" sends the raw pixels to standard output, where Run collects them; raw rows
        // carry no padding.
        return Run("ffmpeg -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt " + pixFmt + " -");
    }
    bool Make(const std::string& path, const std::string& source, const std::string& pixFmt)
    {
        // lavfi generates the picture from the source text, so no sample files are needed. An exit
        // status of 0 counts as success.
        return std::system(("ffmpeg -v error -y -f lavfi -i '" + source + "' -frames:v 1 -pix_fmt " + pixFmt + " '" +
                            path + "'")
                               .c_str()) == 0;
    }
};

constexpr int kWidth = 61, kHeight = 37; // rows of 183 bytes, padded to 184

// Bottom-up B, G, R rows of a gradient, each row padded to 4 bytes.
std::vector<BYTE> Gradient()
{
    const int stride = (kWidth * 3 + 3) & ~3;
    // Padding is filled with 0xEE, so a reader that took it for pixels would produce visibly wrong
    // colours.
    std::vector<BYTE> rows(static_cast<std::size_t>(stride) * kHeight, 0xEE);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // y counts from the top, so y = 0 lands in the last stored row, at byte 36 * 184 =
            // 6624.
            BYTE* p = &rows[static_cast<std::size_t>((kHeight - 1 - y) * stride + x * 3)];
            p[0] = static_cast<BYTE>(x * 4);       // blue
            p[1] = static_cast<BYTE>(y * 6);       // green
            // No channel wraps: blue ends at 60 * 4 = 240, green at 36 * 6 = 216, and red falls no
            // lower than 255 - 60 - 36 = 159.
            p[2] = static_cast<BYTE>(255 - x - y); // red
        }
    return rows;
}

// The gradient as top-down R, G, B, as ffmpeg's rgb24 gives it.
std::string GradientRgb()
{
    // Must use the same formulas as Gradient; just the row order, channel order and padding
    // differ. The result is 61 * 37 * 3 = 6771 bytes.
    std::string rgb;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            rgb += static_cast<char>(255 - x - y);
            rgb += static_cast<char>(y * 6);
            rgb += static_cast<char>(x * 4);
        }
    return rgb;
}

double MeanError(const std::string& a, const std::string& b)
{
    // A size mismatch or empty data gives a huge error, so a decoder that produced nothing cannot
    // pass as a perfect match.
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    // char may be signed, so without the casts 255 and 0 would differ by 1 instead of 255.
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
    return sum / static_cast<double>(a.size());
}

TEST_F(PicioTest, SavedPicturesReadBackThroughFfmpeg)
{
    const std::vector<BYTE> rows = Gradient();
    struct Case {
        const char* name;
        const char* codec;
        double allowed; // mean error per channel
    };
    // The lossless types must match exactly; JPEG gets a mean error of 4. The upper-case "PNG"
    // also checks that the extension's case is ignored.
    const Case cases[] = {
        {"still.bmp", "bmp", 0},
        {"still.PNG", "png", 0},
        {"still.tif", "tiff", 0},
        {"still.jpg", "mjpeg", 4},
    };
    for (const Case& c : cases) {
        const std::string path = Folders().Path(c.name);
        EXPECT_NE(IMG_GetQTFileType(path.c_str(), 0), 0) << c.name;
        ASSERT_TRUE(IMG_Save_RGB(path.c_str(), rows.data(), kWidth, kHeight, 24, kWidth, kHeight)) << c.name;
        EXPECT_EQ(Probe(path), std::string(c.codec) + ",61,37") << c.name;
        EXPECT_LE(MeanError(Decode(path, "rgb24"), GradientRgb()), c.allowed) << c.name;
    }
    // Scaled on the way out, as the square-pixel still sizes are.
    const std::string scaled = Folders().Path("scaled.png");
    // 61 x 37 to 40 x 30 changes the proportions, so this also shows that the aspect ratio is not
    // kept.
    ASSERT_TRUE(IMG_Save_RGB(scaled.c_str(), rows.data(), kWidth, kHeight, 24, 40, 30));
    EXPECT_EQ(Probe(scaled), "png,40,30");
}

TEST_F(PicioTest, TypesItCannotWriteAreRefusedAndWriteNothing)
{
    const std::vector<BYTE> rows = Gradient();
    // Unknown extensions, no extension at all, and Targa, which is in the format table but has no
    // writer in Qt.
    for (const char* name : {"still.psd", "still", "still.avi", "still.tga"}) {
        const std::string path = Folders().Path(name);
        EXPECT_EQ(IMG_GetQTFileType(path.c_str(), 0), 0) << name;
        EXPECT_FALSE(IMG_Save_RGB(path.c_str(), rows.data(), kWidth, kHeight, 24, kWidth, kHeight)) << name;
        EXPECT_NE(access(path.c_str(), F_OK), 0) << name;
    }
    const std::string png = Folders().Path("bad.png");
    // Each of these calls breaks one condition: the bit count, the width, and the folder. The last
    // has valid arguments, so its failure comes from the file writer.
    EXPECT_FALSE(IMG_Save_RGB(png.c_str(), rows.data(), kWidth, kHeight, 32, kWidth, kHeight));
    EXPECT_FALSE(IMG_Save_RGB(png.c_str(), rows.data(), 0, kHeight, 24, kWidth, kHeight));
    EXPECT_FALSE(IMG_Save_RGB(Folders().Path("missing/x.png").c_str(), rows.data(), kWidth, kHeight, 24, 1, 1));
}

TEST_F(PicioTest, FilesLoadAsPackedDibsAsFfmpegDecodesThem)
{
    struct Case {
        const char* name;
        double allowed;
    };
    for (const Case c : {Case{"made.png", 0}, Case{"made.bmp", 0}, Case{"made.tif", 0}, Case{"made.jpg", 3}}) {
        const std::string path = Folders().Path(c.name);
        // The JPEG is made with full-resolution colour, so the two decoders cannot differ in how
        // they enlarge subsampled chroma.
        ASSERT_TRUE(Make(path, "testsrc=size=75x41", std::string(c.name).ends_with(".jpg") ? "yuvj444p" : "rgb24"));
        BYTE* dib = IMG_Load_DIB(path.c_str(), 24);
        ASSERT_NE(dib, nullptr) << c.name;
        BITMAPINFOHEADER header;
        // Copied out rather than cast, since dib is a plain byte array.
        std::memcpy(&header, dib, sizeof header);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, 75);
        EXPECT_EQ(header.biHeight, 41);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, 24);
        // 75 * 3 = 225 bytes a row, padded to 228.
        EXPECT_EQ(header.biSizeImage, 228u * 41);
        std::string rgb;
        // Stored row 40 is the top of the picture, so counting down yields top-down rows; the swap
        // to R, G, B then matches rgb24.
        for (int y = 40; y >= 0; --y)
            for (int x = 0; x < 75; ++x) {
                const BYTE* p = dib + 40 + y * 228 + x * 3;
                rgb += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
            }
        EXPECT_LE(MeanError(rgb, Decode(path, "rgb24")), c.allowed) << c.name;
        IMG_FreeDIB(dib);
    }
    const std::string junk = Folders().Path("junk.png");
    kova::test::WriteFileBytes(junk, "not a picture");
    EXPECT_EQ(IMG_Load_DIB(junk.c_str(), 24), nullptr);
    EXPECT_EQ(IMG_Load_DIB(Folders().Path("none.png").c_str(), 24), nullptr);
    // made.png was written by the loop above and is readable, so the refusal is due to the bit
    // count alone.
    EXPECT_EQ(IMG_Load_DIB(Folders().Path("made.png").c_str(), 32), nullptr);
}

TEST_F(PicioTest, PicturesKeepTheirAlphaThroughCopiesAndResampling)
{
    const std::string path = Folders().Path("alpha.png");
    // One colour at half opacity throughout, so any pixel can stand for the whole picture in the
    // comparisons below.
    ASSERT_TRUE(Make(path, "color=c=0x3366CC@0.5:size=16x8,format=rgba", "rgba"));
    const std::string rgba = Decode(path, "rgba");
    ASSERT_EQ(rgba.size(), 16u * 8 * 4);

    IMG_Image* picture = IMG_Create();
    ASSERT_NE(picture, nullptr);
    // A failed load must leave the new picture at 0 x 0.
    EXPECT_FALSE(IMG_Load(picture, Folders().Path("none.png").c_str()));
    EXPECT_EQ(picture->width, 0);
    ASSERT_TRUE(IMG_Load(picture, path.c_str()));
    ASSERT_EQ(picture->width, 16);
    ASSERT_EQ(picture->height, 8);
    EXPECT_EQ(picture->pitch, 64);
    // Column 7 of row 5, at byte 5 * 64 + 28 = 348. It is compared with ffmpeg's first pixel,
    // which holds the same colour in R, G, B, A order.
    const BYTE* p = picture->pixels + 5 * picture->pitch + 7 * 4;
    EXPECT_EQ(p[0], static_cast<BYTE>(rgba[2])); // blue
    EXPECT_EQ(p[1], static_cast<BYTE>(rgba[1]));
    EXPECT_EQ(p[2], static_cast<BYTE>(rgba[0]));
    EXPECT_EQ(p[3], static_cast<BYTE>(rgba[3]));
    EXPECT_NEAR(p[3], 128, 1);

    IMG_Image* copy = IMG_Duplicate(picture);
    ASSERT_NE(copy, nullptr);
    // Different addresses with equal bytes show a real copy rather than a shared buffer.
    EXPECT_NE(copy->pixels, picture->pixels);
    EXPECT_EQ(std::memcmp(copy->pixels, picture->pixels, 16 * 8 * 4), 0);

    IMG_Image* small = IMG_Create();
    ASSERT_TRUE(IMG_SetSize(small, 6, 3));
    EXPECT_EQ(small->pixels[3], 0); // transparent until drawn
    ASSERT_TRUE(IMG_StretchARGB(small, copy));
    EXPECT_EQ(small->width, 6);
    // Column 4 of row 2 in a picture 6 wide starts at byte (12 + 4) * 4 = 64. Resampling a single
    // colour should return it, give or take 2 for rounding.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(small->pixels[(2 * 6 + 4) * 4 + i], p[i], 2) << i;
    EXPECT_FALSE(IMG_SetSize(small, -1, 3));
    IMG_Destroy(small);
    IMG_Destroy(copy);
    // p points into this picture, so it has to outlive the comparisons above.
    IMG_Destroy(picture);
}

// Uses no fixture, because the first check needs a library that has not been started.
TEST(Picio, ExtensionListsExistOnlyWhileStarted)
{
    EXPECT_EQ(IMG_GetExtensionList(1), nullptr);
    ASSERT_TRUE(IMG_Initialize());
    struct Case {
        int kind;
        const char* prefix;
        const char* holds;
    };
    // The text sought for kind 14 spans the joint between the combined pair and the first
    // single-format pair, so it checks that the two parts follow on correctly.
    const Case cases[] = {
        {1, "*.bmp;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.tga;", "*.gif"},
        {10, "Windows Bitmap (*.bmp)|*.bmp|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|", "Targa (*.tga)|*.tga|"},
        {14, "Image Files (*.bmp;*.jpg;",
         ")|*.bmp;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.tga;*.gif|Windows Bitmap (*.bmp)|"},
        {30, "Windows Bitmap (*.bmp)|*.bmp|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG (*.png)|*.png|TIFF (*.tif;*.tiff)|",
         "TIFF"},
    };
    for (const Case& c : cases) {
        const char* list = IMG_GetExtensionList(c.kind);
        ASSERT_NE(list, nullptr) << c.kind;
        const std::string text = list;
        // rfind with position 0 can match just at the start, which makes this a prefix test.
        EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << c.kind << ": " << text;
        EXPECT_NE(text.find(c.holds), std::string::npos) << c.kind << ": " << text;
    }
    // Targa is read, not written.
    EXPECT_EQ(std::string(IMG_GetExtensionList(30)).find("tga"), std::string::npos);
    // Fourth after BMP, JPEG and PNG, and found despite the capitals.
    EXPECT_EQ(IMG_GetQTFileType("a.TIFF", 0), 4);
    EXPECT_EQ(IMG_GetExtensionList(2), nullptr);
    IMG_Terminate();
    // The count is back at 0, so the lists are gone and list pointers obtained earlier are
    // dangling.
    EXPECT_EQ(IMG_GetExtensionList(1), nullptr);
}

} // namespace
