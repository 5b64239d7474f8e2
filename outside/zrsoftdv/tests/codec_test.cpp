/*
 * Tests the codec through its flat entries and, where a frame size or an error text matters,
 * through the encoder and decoder classes. Most tests build a synthetic picture for a bitmap
 * header, encode it to a DV frame, decode that into some output form and compare the result with
 * the source by PSNR, since the coding is lossy. The Standard tests run once with 480 lines and
 * once with 576. The others cover refused headers and frames, use from several threads, and the
 * driver entry.
 */
#include "zrsoftdv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

#include "platform/lasterror.h"

namespace {

// Components on the 0 to 255 scale, kept as doubles so that averages and differences are not
// rounded.
struct Rgb {
    double r, g, b;
};

// A smooth picture with a different colour at every corner, so that a flip
// or a mirror shows at once: red grows to the right, green downwards.
Rgb source_pixel(int x, int y, int w, int h)
{
    // Red and green span 0 to 255 over the picture, so w and h must be more than 1. Blue waves
    // between 38 and 218 and is 128 at the top left.
    return {255.0 * x / (w - 1), 255.0 * y / (h - 1), 128 + 90 * std::sin(x / 60.0) * std::cos(y / 45.0)};
}

// Builds a header for the tests. A negative h asks for a top-down RGB bitmap. Values are not
// checked, so the refusal tests can ask for broken ones.
BITMAPINFOHEADER header(int w, int h, int bits, DWORD compression, DWORD size = 40)
{
    BITMAPINFOHEADER bi{};
    bi.biSize = size;
    bi.biWidth = w;
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = static_cast<WORD>(bits);
    bi.biCompression = compression;
    const int stride = (w * (bits / 8) + 3) / 4 * 4;
    // This is the size of the whole image. Tests using ZRSOFTDV_SURFACE_HEADER must replace it
    // with the bytes per row, which is how stride_of and the decoder read it.
    bi.biSizeImage = static_cast<DWORD>(std::abs(h) * stride);
    return bi;
}

int stride_of(const BITMAPINFOHEADER& bi)
{
    // Repeats the codec's stride rule on its own, so that a wrong stride in the codec shows up as
    // a bad picture.
    return bi.biSize == ZRSOFTDV_SURFACE_HEADER ? static_cast<int>(bi.biSizeImage)
                                                : (bi.biWidth * (bi.biBitCount / 8) + 3) / 4 * 4;
}

std::size_t buffer_size(const BITMAPINFOHEADER& bi) { return static_cast<std::size_t>(stride_of(bi)) * std::abs(bi.biHeight); }

// Memory row of picture row y.
int memory_row(const BITMAPINFOHEADER& bi, int y)
{
    // Only BI_RGB with a positive height is flipped: with 480 lines, picture row 0 is memory row
    // 479. FourCC bitmaps such as ZRSOFTDV_RGBQ stay top-down whatever their height's sign.
    const bool bottom_up = bi.biCompression == BI_RGB && bi.biHeight > 0;
    return bottom_up ? bi.biHeight - 1 - y : y;
}

// Reads picture pixel (x, y) of an RGB buffer as 8-bit components.
Rgb read_rgb(const std::vector<std::uint8_t>& buf, const BITMAPINFOHEADER& bi, int x, int y)
{
    const std::uint8_t* row = buf.data() + static_cast<std::size_t>(memory_row(bi, y)) * stride_of(bi);
    switch (bi.biBitCount) {
    case 16: {
        // Two little-endian bytes with red in bits 10 to 14, green in 5 to 9 and blue in 0 to 4.
        // YUY2 buffers are 16 bits too but must not be read here.
        const int v = row[2 * x] | (row[2 * x + 1] << 8);
        // Repeats the top bits at the bottom so that the full range is reached: 31 becomes 248 | 7
        // = 255 and 16 becomes 128 | 4 = 132.
        auto expand = [](int c) { return (c << 3) | (c >> 2); };
        return {double(expand((v >> 10) & 31)), double(expand((v >> 5) & 31)), double(expand(v & 31))};
    }
    case 24: return {double(row[3 * x + 2]), double(row[3 * x + 1]), double(row[3 * x])};
    default: return {double(row[4 * x + 2]), double(row[4 * x + 1]), double(row[4 * x])};
    }
}

// Writes blue, green and red in that order. It works for 24 and 32 bits only, as three bytes would
// spill out of a 16-bit pixel. A fourth byte is left as it was.
void write_rgb(std::vector<std::uint8_t>& buf, const BITMAPINFOHEADER& bi, int x, int y, Rgb c)
{
    std::uint8_t* row = buf.data() + static_cast<std::size_t>(memory_row(bi, y)) * stride_of(bi);
    const int bytes = bi.biBitCount / 8;
    row[bytes * x] = static_cast<std::uint8_t>(std::lround(c.b));
    row[bytes * x + 1] = static_cast<std::uint8_t>(std::lround(c.g));
    row[bytes * x + 2] = static_cast<std::uint8_t>(std::lround(c.r));
}

std::vector<std::uint8_t> make_rgb(const BITMAPINFOHEADER& bi)
{
    // The buffer starts at zero, so row padding and the fourth byte of 32-bit pixels are 0.
    std::vector<std::uint8_t> buf(buffer_size(bi));
    const int h = std::abs(bi.biHeight);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < bi.biWidth; ++x)
            write_rgb(buf, bi, x, y, source_pixel(x, y, bi.biWidth, h));
    return buf;
}

// The source in YUY2, BT.601 studio range.
std::vector<std::uint8_t> make_yuy2(int w, int h)
{
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(w) * 2 * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            // Each pair of pixels keeps both luma values but shares one U and one V, the mean of
            // the two pixels' values.
            double yy[2], u = 0, v = 0;
            for (int i = 0; i < 2; ++i) {
                const Rgb c = source_pixel(x + i, y, w, h);
                // The weights add up to 219, so black gives 16 and white gives 16 + 219 = 235.
                yy[i] = 16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255;
                u += (128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255) / 2;
                v += (128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255) / 2;
            }
            std::uint8_t* p = buf.data() + (static_cast<std::size_t>(y) * w + x) * 2;
            p[0] = static_cast<std::uint8_t>(std::lround(yy[0]));
            p[1] = static_cast<std::uint8_t>(std::lround(u));
            p[2] = static_cast<std::uint8_t>(std::lround(yy[1]));
            p[3] = static_cast<std::uint8_t>(std::lround(v));
        }
    return buf;
}

// Identical buffers would divide by zero, so they score 99. For scale, 37 dB is a mean squared
// error of about 13 and 33 dB about 33.
double psnr(double sum_sq, double count) { return sum_sq == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * count / sum_sq); }

// PSNR of a decoded RGB buffer against the source scaled to its size (each
// output pixel compared with the source's average over the area it covers).
double rgb_psnr(const std::vector<std::uint8_t>& buf, const BITMAPINFOHEADER& bi, int src_w, int src_h)
{
    const int w = bi.biWidth, h = std::abs(bi.biHeight);
    // Whole-number factors, so the source must be an exact multiple of the output: 720 x 480
    // against 90 x 60 gives 8 and 8, and each output pixel is compared with the mean of 64 source
    // pixels.
    const int fx = src_w / w, fy = src_h / h;
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb ref{0, 0, 0};
            for (int j = 0; j < fy; ++j)
                for (int i = 0; i < fx; ++i) {
                    const Rgb c = source_pixel(x * fx + i, y * fy + j, src_w, src_h);
                    ref.r += c.r / (fx * fy);
                    ref.g += c.g / (fx * fy);
                    ref.b += c.b / (fx * fy);
                }
            const Rgb got = read_rgb(buf, bi, x, y);
            sum += (got.r - ref.r) * (got.r - ref.r) + (got.g - ref.g) * (got.g - ref.g) +
                   (got.b - ref.b) * (got.b - ref.b);
        }
    // Three components are summed for each pixel, hence the count of 3 * w * h.
    return psnr(sum, 3.0 * w * h);
}

std::vector<std::uint8_t> encode(const BITMAPINFOHEADER& bi, const std::vector<std::uint8_t>& pixels)
{
    // A frame is 12 sequences of 12000 bytes for 576 lines and 10 for 480. The encoder is given no
    // buffer size, so the buffer must be this large beforehand.
    std::vector<std::uint8_t> frame(std::abs(bi.biHeight) == 576 ? 144000 : 120000);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_NE(SoftCodecEncodeDV(&bi, pixels.data(), frame.data()), 0);
    return frame;
}

// The parameter is the number of picture lines, 480 or 576.
class Standard : public ::testing::TestWithParam<int> {
protected:
    int lines() const { return GetParam(); }
    std::vector<std::uint8_t> rgb_frame()
    {
        const BITMAPINFOHEADER src = header(720, lines(), 24, BI_RGB);
        return encode(src, make_rgb(src));
    }
};

} // namespace

// Decodes one frame into full, half and eighth size. The limit is lower for rgb555, which keeps
// just 5 bits per component.
TEST_P(Standard, RgbDecodeIsCloseInEveryFormatAndOrientation)
{
    const std::vector<std::uint8_t> frame = rgb_frame();
    const int h = lines();
    struct Case {
        const char* name;
        BITMAPINFOHEADER bi;
        double min_psnr;
    } cases[] = {
        {"rgb24 bottom-up", header(720, h, 24, BI_RGB), 37},
        {"rgb24 top-down", header(720, -h, 24, BI_RGB), 37},
        {"rgb32 bottom-up", header(720, h, 32, BI_RGB), 37},
        {"rgb32 top-down", header(720, -h, 32, BI_RGB), 37},
        {"RGBQ", header(720, h, 32, ZRSOFTDV_RGBQ), 37},
        {"RGBT", header(720, h, 24, MakeFourCC('R', 'G', 'B', 'T')), 37},
        {"rgb555 bottom-up", header(720, h, 16, BI_RGB), 32},
        {"half rgb32", header(360, h / 2, 32, BI_RGB), 38},
        {"eighth rgb24", header(90, h / 8, 24, BI_RGB), 35},
        {"eighth rgb32 top-down", header(90, -h / 8, 32, BI_RGB), 35},
    };
    // The case name is printed with a failure, since all cases run inside one test.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(buffer_size(c.bi));
        ASSERT_EQ(SoftCodecDecodeDV(frame.data(), &c.bi, out.data()), 0) << c.name;
        EXPECT_GT(rgb_psnr(out, c.bi, 720, h), c.min_psnr) << c.name;
    }
}

// Encodes the same picture from several bitmap forms and decodes each to the same plain 24-bit
// bitmap. A form read with wrong row order or byte order falls far below the limit.
TEST_P(Standard, EncodeReadsEveryInputForm)
{
    const int h = lines();
    const BITMAPINFOHEADER out_bi = header(720, h, 24, BI_RGB);
    for (const BITMAPINFOHEADER& in : {header(720, h, 24, BI_RGB), header(720, -h, 24, BI_RGB),
                                       header(720, h, 32, BI_RGB), header(720, h, 32, ZRSOFTDV_RGBQ),
                                       header(720, h, 24, MakeFourCC('1', '5', '0', 'T'))}) {
        const std::vector<std::uint8_t> frame = encode(in, make_rgb(in));
        std::vector<std::uint8_t> out(buffer_size(out_bi));
        ASSERT_EQ(SoftCodecDecodeDV(frame.data(), &out_bi, out.data()), 0);
        EXPECT_GT(rgb_psnr(out, out_bi, 720, h), 37) << in.biBitCount << " bits, height " << in.biHeight;
    }
}

// Compares YUV bytes directly, with no RGB conversion on either side to add its own error.
TEST_P(Standard, YuvRoundTripIsClose)
{
    const int h = lines();
    const std::vector<std::uint8_t> src = make_yuy2(720, h);
    const std::vector<std::uint8_t> frame = encode(header(720, h, 16, ZRSOFTDV_YUY2), src);
    for (DWORD fourcc : {ZRSOFTDV_YUY2, ZRSOFTDV_UYVY}) {
        const BITMAPINFOHEADER bi = header(720, h, 16, fourcc);
        std::vector<std::uint8_t> out(buffer_size(bi));
        ASSERT_EQ(SoftCodecDecodeDV(frame.data(), &bi, out.data()), 0);
        double sum = 0;
        for (std::size_t i = 0; i < src.size(); ++i) {
            // UYVY holds the same bytes with luma and chroma swapped in each pair.
            const std::size_t j = fourcc == ZRSOFTDV_UYVY ? (i ^ 1) : i;
            // i ^ 1 swaps the two bytes of a pair: the first luma byte, at index 0 in YUY2, is
            // found at index 1 in UYVY.
            const double d = double(out[j]) - src[i];
            sum += d * d;
        }
        EXPECT_GT(psnr(sum, double(src.size())), 35) << (fourcc == ZRSOFTDV_UYVY ? "UYVY" : "YUY2");
    }
}

// Looks at raw memory instead of using memory_row, so a mistake shared by that helper and the
// codec would still show.
TEST_P(Standard, OrientationFollowsTheHeader)
{
    const std::vector<std::uint8_t> frame = rgb_frame();
    const int h = lines();
    // The source's top rows have no green and its bottom rows full green.
    for (int sign : {1, -1}) {
        const BITMAPINFOHEADER bi = header(720, sign * h, 24, BI_RGB);
        std::vector<std::uint8_t> out(buffer_size(bi));
        ASSERT_EQ(SoftCodecDecodeDV(frame.data(), &bi, out.data()), 0);
        // The green byte of pixel 360, the middle of the first row in memory.
        const std::uint8_t first_row_green = out[360 * 3 + 1];
        if (sign > 0)
            EXPECT_GT(first_row_green, 220) << "bottom-up: the bottom row comes first";
        else
            EXPECT_LT(first_row_green, 35) << "top-down: the top row comes first";
    }
}

TEST_P(Standard, EncodeWritesConsumerOrDvcproFrames)
{
    const int h = lines();
    const std::vector<std::uint8_t> frame = rgb_frame();
    // Each sequence is 12000 bytes, so 12 or 10 of them fill the frame exactly.
    const int sequences = h == 576 ? 12 : 10;
    for (int s = 0; s < sequences; ++s) {
        const std::uint8_t* seq = frame.data() + 12000 * s;
        EXPECT_EQ(seq[3], h == 576 ? 0xBF : 0x3F);
        EXPECT_EQ(seq[4], 0x68) << "track application 000";
        EXPECT_EQ(seq[5], 0x78);
        // The position checked depends on the sequence's parity: byte 453 in even ones and 248 in
        // odd ones. The byte 0x60 is expected five bytes before it.
        const std::size_t control = s % 2 ? 248 : 453;
        EXPECT_EQ(seq[control], 0x61) << s;
        EXPECT_EQ(seq[control - 5], 0x60) << s;
    }
    // No track number: the third byte of the first sync block group is 0xFF.
    EXPECT_EQ(((frame[99] & 0x0F) << 4) | (frame[100] >> 4), 0xFF);

    // The header size alone selects DVCPRO form. biSizeImage is 0 here because the pitch is taken
    // from that field only for surface headers; the rows are laid out as in a plain bitmap, so the
    // pixels come from a plain header.
    BITMAPINFOHEADER bi = header(720, h, 24, BI_RGB, ZRSOFTDV_DVCPRO_HEADER);
    bi.biSizeImage = 0;
    const std::vector<std::uint8_t> dvcpro = encode(bi, make_rgb(header(720, h, 24, BI_RGB)));
    EXPECT_EQ(dvcpro[4] & 0x07, 1) << "SMPTE 314M marks its frames with application 001";
    // Decoding needs a plain header, as the DVCPRO header size is accepted for encoding only.
    const BITMAPINFOHEADER out_bi = header(720, h, 24, BI_RGB);
    std::vector<std::uint8_t> out(buffer_size(out_bi));
    ASSERT_EQ(SoftCodecDecodeDV(dvcpro.data(), &out_bi, out.data()), 0);
    // The limit is lower than the 37 asked of the consumer frames.
    EXPECT_GT(rgb_psnr(out, out_bi, 720, h), 33);
}

// ffmpeg's own reader takes DVCPRO frames as DVCPRO25: 4:1:1 in PAL too.
TEST_P(Standard, FfprobeReadsDvcproFramesAsDvcpro25)
{
    // Needs ffprobe on the path and a writable /tmp.
    const int h = lines();
    BITMAPINFOHEADER bi = header(720, h, 24, BI_RGB, ZRSOFTDV_DVCPRO_HEADER);
    const std::vector<std::uint8_t> frame = encode(bi, make_rgb(header(720, h, 24, BI_RGB)));
    // A writable array, because mkstemp replaces the X characters with the name it chose.
    char path[] = "/tmp/zrsoftdv-dvcpro-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Three copies of the frame make a raw DV stream in which ffprobe must count 3 frames.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    close(fd);
    const std::string probe = std::string("ffprobe -v error -f dv -count_frames -select_streams v:0 -show_entries "
                                          "stream=codec_name,height,pix_fmt,nb_read_frames -of csv=p=0 ") +
                              path;
    std::FILE* pipe = popen(probe.c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    // Removed before the result is checked, so that a silent ffprobe does not leave the file
    // behind.
    unlink(path);
    ASSERT_TRUE(read);
    // fgets keeps the line's end, so the expected text ends in a newline as well.
    EXPECT_EQ(std::string(line), "dvvideo," + std::to_string(h) + ",yuv411p,3\n");
}

// Fills the output with 0xAB before decoding and then looks for changes where no pixels belong.
TEST_P(Standard, NothingPastTheRowsIsTouched)
{
    const std::vector<std::uint8_t> frame = rgb_frame();
    // Surface form: rows of the half and eighth sizes at a pitch of 1024 bytes.
    for (int w : {360, 90}) {
        // Keeps the picture's proportions: 480 lines give 240 at width 360 and 60 at width 90.
        const int h = lines() * w / 720;
        BITMAPINFOHEADER bi = header(w, -h, 16, ZRSOFTDV_YUY2, ZRSOFTDV_SURFACE_HEADER);
        // For a surface header this is the pitch, well above the 720 or 180 bytes of pixels in a
        // row.
        bi.biSizeImage = 1024;
        std::vector<std::uint8_t> surface(1024 * h, 0xAB);
        ASSERT_EQ(SoftCodecDecodeDV(frame.data(), &bi, surface.data()), 0);
        for (int y = 0; y < h; ++y) {
            for (int i = 2 * w; i < 1024; ++i)
                ASSERT_EQ(surface[1024 * y + i], 0xAB) << w << " row " << y << " byte " << i;
            // The last four bytes hold the row's final Y U Y V group. One of them may be 0xAB by
            // chance, but all four together would mean the row was not written to its end.
            const std::uint8_t* last = &surface[1024 * y + 2 * w - 4];
            EXPECT_FALSE(last[0] == 0xAB && last[1] == 0xAB && last[2] == 0xAB && last[3] == 0xAB) << "row end " << y;
        }
        // Top row first: no green at the top means low luma on the left.
        EXPECT_LT(surface[0], 60);
    }
    // Plain bitmaps of every depth at the eighth size, with a guard behind.
    for (int bits : {16, 24, 32})
        for (int sign : {1, -1}) {
            // The height is 60 or 72 with either sign. A bottom-up picture starts at its last row
            // in memory, so a wrong start or step could run into the guard.
            const BITMAPINFOHEADER bi = header(90, sign * lines() / 8, bits, BI_RGB);
            std::vector<std::uint8_t> out(buffer_size(bi) + 256, 0xAB);
            ASSERT_EQ(SoftCodecDecodeDV(frame.data(), &bi, out.data()), 0);
            // Checks only the 256 bytes after the image, not the padding inside its rows.
            for (std::size_t i = buffer_size(bi); i < out.size(); ++i)
                ASSERT_EQ(out[i], 0xAB) << bits << " bits, byte " << i;
        }
}

// Gives the two fields opposite brightness, so that the mean of a decoded picture tells which
// field was shown.
TEST_P(Standard, OneFieldFramesShowTheFieldTheyName)
{
    // Even lines white, odd lines black.
    const int h = lines();
    const BITMAPINFOHEADER src_bi = header(720, -h, 24, BI_RGB);
    std::vector<std::uint8_t> src(buffer_size(src_bi));
    // 2160 bytes is a row of 720 pixels of 3 bytes, with no padding. The rows not filled stay at
    // zero, which is black.
    for (int y = 0; y < h; y += 2)
        std::memset(src.data() + static_cast<std::size_t>(y) * 2160, 0xFF, 2160);
    std::vector<std::uint8_t> frame = encode(src_bi, src);

    // Overwrites the flag byte, three bytes after the position tested in
    // EncodeWritesConsumerOrDvcproFrames, in each sequence and returns the mean of the decoded
    // bytes. It changes the shared frame, but each call sets the same bytes again, so the calls do
    // not affect one another.
    auto mean = [&](std::uint8_t flags) {
        for (int s = 0; s < (h == 576 ? 12 : 10); ++s)
            frame[12000 * s + (s % 2 ? 248 : 453) + 3] = flags;
        const BITMAPINFOHEADER bi = header(720, -h, 24, BI_RGB);
        std::vector<std::uint8_t> out(buffer_size(bi));
        EXPECT_EQ(SoftCodecDecodeDV(frame.data(), &bi, out.data()), 0);
        double sum = 0;
        for (std::uint8_t v : out)
            sum += v;
        return sum / double(out.size());
    };
    EXPECT_GT(mean(0x5C), 200) << "FF clear, FS set: the first field (white)";
    EXPECT_LT(mean(0x1C), 55) << "FF clear, FS clear: the second field (black)";
    // Here FF, bit 7, is set, so both fields are shown and the mean must fall near the middle of 0
    // to 255. The limits leave room for coding loss.
    const double both = mean(0xFC);
    EXPECT_GT(both, 90);
    EXPECT_LT(both, 165);
}

// The suffix makes a failure read as NTSC or PAL instead of an index.
INSTANTIATE_TEST_SUITE_P(Lines, Standard, ::testing::Values(480, 576),
                         [](const auto& info) { return info.param == 480 ? "NTSC" : "PAL"; });

// Each case breaks one property of the header, so a refusal can be traced to one check.
TEST(ZrSoftDv, BadFormatsAreRefused)
{
    std::vector<std::uint8_t> frame(120000);
    std::vector<std::uint8_t> pixels(720 * 576 * 4);
    {
        const BITMAPINFOHEADER bi = header(720, 480, 24, BI_RGB);
        // A real frame, so that a refusal comes from the header and not from the frame's contents.
        frame = encode(bi, make_rgb(bi));
    }
    struct Case {
        const char* name;
        BITMAPINFOHEADER bi;
    } cases[] = {
        {"header size", header(720, 480, 24, BI_RGB, 12)},
        {"dvcpro header on decode", header(720, 480, 24, BI_RGB, ZRSOFTDV_DVCPRO_HEADER)},
        {"8 bits", header(720, 480, 8, BI_RGB)},
        {"odd YUY2 width", header(719, 480, 16, ZRSOFTDV_YUY2)},
        {"zero width", header(0, 480, 24, BI_RGB)},
        {"huge", header(100000, 480, 24, BI_RGB)},
        {"RGBQ 24", header(720, 480, 24, ZRSOFTDV_RGBQ)},
        {"unknown fourcc", header(720, 480, 16, MakeFourCC('H', 'E', 'V', 'C'))},
    };
    for (const Case& c : cases) {
        // Cleared first so that an error left by the previous case cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(SoftCodecDecodeDV(frame.data(), &c.bi, pixels.data()), int(zrsoftdv::Result::BadFormat)) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.name;
    }
    // The surface header is accepted for decoding, so this one gets as far as the pitch check and
    // fails there.
    BITMAPINFOHEADER surface = header(720, -480, 16, ZRSOFTDV_YUY2, ZRSOFTDV_SURFACE_HEADER);
    surface.biSizeImage = 1000;  // shorter than 1440 bytes of a row
    EXPECT_EQ(SoftCodecDecodeDV(frame.data(), &surface, pixels.data()), int(zrsoftdv::Result::BadFormat));
    EXPECT_EQ(SoftCodecDecodeDV(frame.data(), nullptr, pixels.data()), int(zrsoftdv::Result::BadArgument));
    const BITMAPINFOHEADER ok = header(720, 480, 24, BI_RGB);
    EXPECT_EQ(SoftCodecDecodeDV(nullptr, &ok, pixels.data()), int(zrsoftdv::Result::BadArgument));

    zrsoftdv::DvEncoder encoder;
    // Both headers describe valid bitmaps, but neither size is a DV picture; the error text must
    // name a size that is.
    for (const BITMAPINFOHEADER& bi : {header(640, 480, 24, BI_RGB), header(720, 500, 24, BI_RGB)}) {
        EXPECT_EQ(encoder.encode(bi, pixels.data(), frame.data(), 0), zrsoftdv::Result::BadFormat);
        EXPECT_NE(encoder.error().find("720 x 480"), std::string::npos) << encoder.error();
    }
    // The format is good here and the size given for the frame buffer is too small: 100000 bytes
    // where 480 lines need 120000.
    EXPECT_EQ(encoder.encode(ok, pixels.data(), frame.data(), 100000), zrsoftdv::Result::BadArgument);
    SetLastError(0);
    // Refused whatever its pitch, because surface headers are for decoding only. The encoder entry
    // shows this as 0, with the cause in the last error.
    EXPECT_EQ(SoftCodecEncodeDV(&surface, pixels.data(), frame.data()), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Uses the class for most cases because it takes the frame's size and gives an error text; the
// flat entry passes 0 for the size.
TEST(ZrSoftDv, BadFramesGiveClearErrors)
{
    const BITMAPINFOHEADER bi = header(720, 480, 24, BI_RGB);
    const std::vector<std::uint8_t> good = encode(bi, make_rgb(bi));
    std::vector<std::uint8_t> pixels(buffer_size(bi));
    zrsoftdv::DvDecoder decoder;

    // Filled with 0x55 despite the name, so the frame is refused for its contents, not for being
    // blank.
    std::vector<std::uint8_t> zeros(120000, 0x55);
    std::vector<std::uint8_t> torn = good;
    // Byte 84000 starts sequence 7. The first sequences stay intact, so the damage is found only
    // if later headers are checked too.
    torn[12000 * 7] = 0x9F;  // a video block where sequence 7's header belongs
    std::vector<std::uint8_t> big = good;
    // The size of a 576-line frame, while the contents still announce 480 lines.
    big.resize(144000);
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* frame;
        std::size_t size;
        const char* says;
    } cases[] = {
        {"not DV", &zeros, 120000, "not a DV frame"},
        {"truncated", &good, 100000, "truncated"},
        {"tiny", &good, 10, "truncated"},
        {"wrong size", &big, 144000, "announces NTSC"},
        {"torn", &torn, 120000, "sequence 7"},
    };
    // One decoder serves all cases, which also shows that a refusal leaves it usable for the next
    // frame.
    for (const Case& c : cases) {
        EXPECT_EQ(decoder.decode(c.frame->data(), c.size, bi, pixels.data()), zrsoftdv::Result::BadFrame) << c.name;
        EXPECT_NE(decoder.error().find(c.says), std::string::npos) << c.name << ": " << decoder.error();
    }
    SetLastError(0);
    EXPECT_EQ(SoftCodecDecodeDV(zeros.data(), &bi, pixels.data()), int(zrsoftdv::Result::BadFrame));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    // The decoder still works after refusing frames.
    EXPECT_EQ(decoder.decode(good.data(), good.size(), bi, pixels.data()), zrsoftdv::Result::Ok);
    // The success must clear the text left by the last refusal.
    EXPECT_TRUE(decoder.error().empty());
}

// Four threads each alternate a 576-line RGB decode with a 480-line YUY2 encode and must match
// byte for byte what one thread gave before. State shared between threads, or left over from the
// other standard, would show as a difference.
TEST(ZrSoftDv, ThreadsDecodeAndEncodeAtOnce)
{
    const BITMAPINFOHEADER rgb = header(720, 576, 32, BI_RGB);
    const std::vector<std::uint8_t> src = make_rgb(rgb);
    const std::vector<std::uint8_t> frame = encode(rgb, src);
    std::vector<std::uint8_t> expected(buffer_size(rgb));
    ASSERT_EQ(SoftCodecDecodeDV(frame.data(), &rgb, expected.data()), 0);

    const BITMAPINFOHEADER ntsc = header(720, 480, 16, ZRSOFTDV_YUY2);
    const std::vector<std::uint8_t> yuy2 = make_yuy2(720, 480);
    std::vector<std::uint8_t> ntsc_expected(120000);
    ASSERT_NE(SoftCodecEncodeDV(&ntsc, yuy2.data(), ntsc_expected.data()), 0);

    // One element per thread, so the threads write to separate objects and need no lock; they are
    // read only after the joins.
    bool same[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Collected in a local flag and checked on the main thread after all threads have
            // ended.
            bool ok = true;
            std::vector<std::uint8_t> out(buffer_size(rgb));
            std::vector<std::uint8_t> dv(120000);
            for (int i = 0; i < 5; ++i) {
                ok &= SoftCodecDecodeDV(frame.data(), &rgb, out.data()) == 0 && out == expected;
                ok &= SoftCodecEncodeDV(&ntsc, yuy2.data(), dv.data()) != 0 && dv == ntsc_expected;
            }
            same[t] = ok;
        });
    for (std::thread& t : threads)
        t.join();
    for (bool s : same)
        EXPECT_TRUE(s);
}

TEST(ZrSoftDv, DriverProcAcceptsInstall)
{
    // 9 is DRV_INSTALL, which lies outside the accepted range of 1 to 6 and is tested for
    // separately. 0x4000 matches neither and gives 0.
    EXPECT_EQ(DriverProc(0, 0, 9, 0, 0), 1);
    EXPECT_EQ(DriverProc(0, 0, 0x4000, 0, 0), 0);
}
