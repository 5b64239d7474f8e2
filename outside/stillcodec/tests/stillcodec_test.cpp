// The codec through its two entries and the callbacks, as the programs
// call it: round trips within a stated error, sizes, and refusals.
#include "stillcodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A top-down B, G, R picture with gradients and sharp edges.
struct Picture {
    int width, height;
    std::vector<BYTE> bgr;
};

// Horizontal, vertical and diagonal ramps fill the three channels, and a box in the second quarter
// each way adds hard edges to blue and green. The ramps stay below 255: at width 720 the last
// column is 719 * 255 / 720 = 254.
Picture TestPicture(int width, int height)
{
    Picture p{width, height, std::vector<BYTE>(static_cast<std::size_t>(width * height * 3))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE* px = &p.bgr[static_cast<std::size_t>((y * width + x) * 3)];
            // Both bounds are exclusive: at 720 x 480 the box covers columns 181 to 359 and rows
            // 121 to 239.
            const bool box = x > width / 4 && x < width / 2 && y > height / 4 && y < height / 2;
            px[0] = box ? 240 : static_cast<BYTE>(x * 255 / width);
            px[1] = box ? 30 : static_cast<BYTE>(y * 255 / height);
            px[2] = static_cast<BYTE>((x + y) * 255 / (width + height));
        }
    return p;
}

// The context behind all four callbacks. Encoding reads source and appends to stream; decoding
// reads stream from readPos and fills decoded. source is borrowed, so the picture must outlive the
// Io.
struct Io {
    const Picture* source = nullptr;
    std::vector<BYTE> stream;
    std::size_t readPos = 0;
    Picture decoded{0, 0, {}};
    int writerLimit = -1; // takes at most this many bytes when set
};

int Writer(const BYTE* data, int length, void* context)
{
    auto* io = static_cast<Io*>(context);
    // A set limit makes the answer smaller than the offer, which is how the codec learns of a
    // failed write.
    const int taken = io->writerLimit >= 0 ? std::min(length, io->writerLimit) : length;
    io->stream.insert(io->stream.end(), data, data + taken);
    return taken;
}

int RowReader(BYTE* destination, int stride, int x, int y, int width, int count, void* context)
{
    const Picture& p = *static_cast<Io*>(context)->source;
    // x and y are already in the picture's own coordinates, with the rectangle's offset included,
    // while the destination starts at the batch's first row.
    for (int r = 0; r < count; ++r)
        std::memcpy(destination + r * stride, &p.bgr[static_cast<std::size_t>(((y + r) * p.width + x) * 3)],
                    static_cast<std::size_t>(width * 3));
    return 0;
}

int ByteReader(BYTE* destination, int length, void* context)
{
    auto* io = static_cast<Io*>(context);
    // Hands out what is left, at most length bytes; once readPos reaches the end this gives 0,
    // which ends the codec's reading loop.
    const int n =
        static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(length), io->stream.size() - io->readPos));
    if (n == 0)
        return 0;
    std::memcpy(destination, io->stream.data() + io->readPos, static_cast<std::size_t>(n));
    io->readPos += static_cast<std::size_t>(n);
    return n;
}

int RowWriter(const BYTE* source, int stride, int x, int y, int width, int count, void* context)
{
    // decoded must already have its full size, since rows are copied into place and nothing here
    // grows the vector.
    Picture& p = static_cast<Io*>(context)->decoded;
    for (int r = 0; r < count; ++r)
        std::memcpy(&p.bgr[static_cast<std::size_t>(((y + r) * p.width + x) * 3)], source + r * stride,
                    static_cast<std::size_t>(width * 3));
    return 0;
}

// Peak signal-to-noise ratio in dB over all bytes of both pictures; higher means closer. A mean
// squared error of 1 gives about 48.1 dB. b must hold at least as many bytes as a.
double Psnr(const Picture& a, const Picture& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.bgr.size(); ++i) {
        const double d = double(a.bgr[i]) - double(b.bgr[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.bgr.size());
    // Identical pictures have no error to divide by, so they get a fixed 99, above every threshold
    // used here.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Encodes the whole source picture; the stream is appended, so a second call on the same Io adds
// to what the first one left.
int Encode(Io& io, int scale)
{
    const Picture& p = *io.source;
    return JpegEncode(Writer, RowReader, p.width, p.height, 0, 0, p.width, p.height, kStillComponentsBgr,
                      kStillOptionsBaseline420, scale, 0, 0, 0, &io);
}

// Takes the two calls a program needs: the size first, to make room for the picture, then the
// rows. The first refusal is returned as it is.
int Decode(Io& io)
{
    StillSize size{};
    io.readPos = 0;
    if (const int r = JpegDecode(0, ByteReader, nullptr, &size, &io); r != STILL_OK)
        return r;
    io.decoded = {size.width, size.height, std::vector<BYTE>(static_cast<std::size_t>(size.width * size.height * 3))};
    // The size query has read the stream to its end, so without this rewind the second call would
    // find it empty and answer STILL_BAD_STREAM.
    io.readPos = 0;
    return JpegDecode(1, ByteReader, RowWriter, nullptr, &io);
}

TEST(StillCodec, RoundTripsWithinTheErrorOfItsScaleAndStrongerScalesGiveLargerStreams)
{
    // Scale: the least PSNR (dB) of the round trip of a 720 x 480 picture.
    const struct {
        int scale;
        // 22 dB allows a mean squared error of about 410, 38 dB only about 10.
        double minPsnr;
    } cases[] = {{3, 22.0}, {17, 30.0}, {31, 33.0}, {281, 38.0}};
    const Picture picture = TestPicture(720, 480);
    std::size_t previousSize = 0;
    for (const auto& c : cases) {
        // A fresh Io for each scale keeps the streams apart, so their sizes can be compared.
        Io io;
        io.source = &picture;
        ASSERT_EQ(Encode(io, c.scale), STILL_OK) << c.scale;
        ASSERT_EQ(Decode(io), STILL_OK) << c.scale;
        ASSERT_EQ(io.decoded.width, 720);
        ASSERT_EQ(io.decoded.height, 480);
        EXPECT_GE(Psnr(picture, io.decoded), c.minPsnr) << c.scale;
        // The cases must stay in rising order of scale, as each stream is compared with the one
        // before it.
        EXPECT_GT(io.stream.size(), previousSize) << c.scale;
        previousSize = io.stream.size();
    }
}

TEST(StillCodec, ScalesMapToQualities)
{
    const struct {
        int scale, quality;
    } cases[] = {{0, 1}, {3, 9}, {17, 35}, {31, 50}, {90, 74}, {281, 90}, {100000, 100}};
    // Worked by hand: 3 gives 300 / 34 = 8.8, so 9, and 90 gives 9000 / 121 = 74.4, so 74. 0 takes
    // the early return, and 100000 rounds up to 100.
    for (const auto& c : cases)
        EXPECT_EQ(StillQualityOfScale(c.scale), c.quality) << c.scale;
}

TEST(StillCodec, EncodesARectangleOfThePicture)
{
    const Picture picture = TestPicture(64, 48);
    Io io;
    io.source = &picture;
    // The rectangle starts at column 16, row 8 and ends at 48 and 32, inside the picture. Its 24
    // rows also need a second, shorter batch.
    ASSERT_EQ(JpegEncode(Writer, RowReader, 64, 48, 16, 8, 32, 24, 3, 33, 281, 0, 0, 0, &io), STILL_OK);
    ASSERT_EQ(Decode(io), STILL_OK);
    EXPECT_EQ(io.decoded.width, 32);
    EXPECT_EQ(io.decoded.height, 24);
}

TEST(StillCodec, RefusesWhatItCannotDo)
{
    const Picture picture = TestPicture(16, 16);
    Io io;
    io.source = &picture;
    EXPECT_EQ(JpegEncode(nullptr, RowReader, 16, 16, 0, 0, 16, 16, 3, 33, 3, 0, 0, 0, &io), STILL_BAD_ARGUMENT);
    // Column 8 plus a width of 16 reaches 24, past the picture's 16.
    EXPECT_EQ(JpegEncode(Writer, RowReader, 16, 16, 8, 0, 16, 16, 3, 33, 3, 0, 0, 0, &io), STILL_BAD_ARGUMENT);
    EXPECT_EQ(JpegEncode(Writer, RowReader, 16, 16, 0, 0, 16, 16, 4, 33, 3, 0, 0, 0, &io), STILL_BAD_ARGUMENT);
    EXPECT_EQ(JpegEncode(Writer, RowReader, 16, 16, 0, 0, 16, 16, 3, 34, 3, 0, 0, 0, &io), STILL_BAD_ARGUMENT);
    // Ten bytes are fewer than any JPEG stream needs, so the writer has to fall short.
    io.writerLimit = 10;
    EXPECT_EQ(Encode(io, 281), STILL_WRITE_FAILED);

    Io garbage;
    garbage.stream = {0x00, 0x11, 0x22, 0x33};
    EXPECT_EQ(Decode(garbage), STILL_BAD_STREAM);
    Io empty;
    // With no bytes at all, the refusal comes from the reading step, before TurboJPEG is involved.
    EXPECT_EQ(Decode(empty), STILL_BAD_STREAM);
    Io truncated;
    truncated.source = &picture;
    ASSERT_EQ(Encode(truncated, 281), STILL_OK);
    // Twenty bytes end before the frame header. The check below asks only for some failure, not
    // for a particular code.
    truncated.stream.resize(20);
    EXPECT_NE(Decode(truncated), STILL_OK);
    StillSize size{};
    // Every pointer is given, so the unknown mode alone causes the refusal.
    EXPECT_EQ(JpegDecode(2, ByteReader, RowWriter, &size, &empty), STILL_BAD_ARGUMENT);
}

TEST(StillCodec, AHeaderClaimingMoreThanItsLimitIsRefusedBeforeAnythingIsMade)
{
    const Picture picture = TestPicture(16, 16);
    const struct {
        int width, height;
        int result;
    } cases[] = {
        {65491, 64718, STILL_BAD_STREAM}, // 12.7 GB of picture from a few hundred bytes
        {kStillMaxPixels / 4095, 4096, STILL_BAD_STREAM},
        {4096, 4096, STILL_OK},
        {16, 16, STILL_OK},
    };
    // kStillMaxPixels / 4095 comes to 4097, so the second case is one column over the limit, while
    // 4096 x 4096 lands exactly on it and is accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Io io;
        io.source = &picture;
        ASSERT_EQ(Encode(io, 281), STILL_OK);
        // The frame header's height and width, big-endian after its marker,
        // length and precision.
        const BYTE sof[] = {0xFF, 0xC0};
        const auto at = std::search(io.stream.begin(), io.stream.end(), std::begin(sof), std::end(sof));
        ASSERT_NE(at, io.stream.end());
        // Two bytes of marker, two of length and one of precision come before the height; the
        // width follows it.
        const std::size_t h = static_cast<std::size_t>(at - io.stream.begin()) + 5;
        // The high byte goes first: 64718 is 0xFCCE, stored as 0xFC, 0xCE.
        io.stream[h] = static_cast<BYTE>(c.height >> 8);
        io.stream[h + 1] = static_cast<BYTE>(c.height);
        io.stream[h + 2] = static_cast<BYTE>(c.width >> 8);
        io.stream[h + 3] = static_cast<BYTE>(c.width);
        StillSize size{};
        EXPECT_EQ(JpegDecode(0, ByteReader, nullptr, &size, &io), c.result);
        // Accepted sizes stop at the header query, because the stream still carries the data of a
        // 16 x 16 picture only.
        if (c.result == STILL_OK) {
            EXPECT_EQ(size.width, c.width);
            EXPECT_EQ(size.height, c.height);
            continue;
        }
        // Decoding refuses it the same way, with no row delivered.
        io.readPos = 0;
        EXPECT_EQ(JpegDecode(1, ByteReader, RowWriter, nullptr, &io), c.result);
    }
}

} // namespace
