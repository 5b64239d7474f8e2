// Stills and colour clips made into DV frames, read back by ffmpeg.
#include "koedit/binframes.h"
#include "koedit/colorclip.h"
#include "mediatest.h"

#include "media/avithread.h"
#include "media/packedit.h"
#include "picio.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace koedit;

TEST(StillFit, BoxesAndFramesByStandardAndAspect)
{
    // 640 x 480 in the PAL large thumbnail: 120 x 90 at y 3.
    EXPECT_EQ(FitInBox(640, 480, 120, 96), QRect(0, 3, 120, 90));
    // 120 x 1080 / 1920 is 67.5, cut to 67; half of the 13 rows left over, cut to 6, is the top
    // margin.
    EXPECT_EQ(FitInBox(1920, 1080, 120, 80), QRect(0, 6, 120, 67));
    struct Case {
        LONG w, h;
        bool pal, wide;
        QRect rect;
    };
    // The same 1024 x 576 picture fills a wide PAL frame but needs only 432 of the 576 lines in a
    // 4:3 one, leaving 72 above and below. The 320 x 480 picture is half as wide as a full one, so
    // it takes 360 of the 720 columns, starting at 180.
    const Case cases[] = {
        {640, 480, false, false, QRect(0, 0, 720, 480)},
        {1024, 576, true, true, QRect(0, 0, 720, 576)},
        {1024, 576, true, false, QRect(0, 72, 720, 432)},
        {320, 480, false, false, QRect(180, 0, 360, 480)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitStillInFrame(c.w, c.h, {c.pal, c.wide, false}), c.rect) << c.w << "x" << c.h << c.pal << c.wide;
}

// Encodes frames with the code under test and decodes them with ffmpeg, so that an error shared by
// an encoder and its own decoder cannot hide.
class BinFramesTest : public mediatest::MediaTest {
protected:
    std::vector<std::uint32_t> Decode(const mediatest::Frame& frame)
    {
        return mediatest::FfmpegPicture(Folders().Base(), frame);
    }
    // The frame's audio as ffmpeg decodes it (16-bit samples).
    std::string SilentAudio(const mediatest::Frame& frame)
    {
        // Both files are reused by each call within a test; "-y" lets ffmpeg overwrite the samples
        // of the call before.
        const std::string dv = Folders().Path("audio.dv"), raw = Folders().Path("audio.raw");
        kova::test::WriteFileBytes(dv, std::string(frame.begin(), frame.end()));
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a string.
        EXPECT_EQ(mediatest::Run("ffmpeg", {"-v", "error", "-y", "-f", "dv", "-i", dv, "-f", "s16le", raw}), 0);
        return kova::test::ReadFileBytes(raw);
    }
    // Drops the alpha byte, so that QImage pixels compare as plain 0xRRGGBB values.
    static std::uint32_t Rgb(QRgb c) { return c & 0xFFFFFF; }

    CAVIThread reader;
};

TEST_F(BinFramesTest, ColourClipFrameIsUniformSilentAndMarkedWideInWideProjects)
{
    for (bool pal : {false, true})
        for (bool wide : {false, true}) {
            mediatest::UseStandard(pal);
            const FrameFormat format{pal, wide, false};
            // Filled with 0xEE so that bytes the encoder leaves unwritten do not pass for silence.
            mediatest::Frame frame(format.FrameSize(), 0xEE);
            // A COLORREF has red in its low byte: 0x3070D0 is red D0, green 70, blue 30, which is
            // the 0xD07030 expected from ffmpeg below.
            ColorClipSettings s{1, {0x3070D0}};
            ASSERT_TRUE(EncodeColorFrame(FormatColorClipName(s), frame.data(), format, reader));
            const std::vector<std::uint32_t> pixels = Decode(frame);
            ASSERT_EQ(pixels.size(), std::size_t(720) * format.Lines());
            // The limits start crossed over, so the first pixel sets both.
            std::uint32_t lo = 0xFFFFFF, hi = 0;
            for (std::uint32_t p : pixels) {
                lo = std::min(lo, p & 0xFF);
                hi = std::max(hi, p & 0xFF);
            }
            EXPECT_LE(hi - lo, 4u) << pal << wide; // blue channel flat
            // DV compression is lossy, so the colour is compared by its mean difference and not
            // exactly.
            EXPECT_LT(mediatest::MeanDifference(pixels, std::vector<std::uint32_t>(pixels.size(), 0xD07030)), 6.0);
            EXPECT_EQ(IsFrameWide(frame.data()) != 0, wide) << pal << wide;
            const std::string audio = SilentAudio(frame);
            // The size is checked as well, because an empty string would also pass the search for
            // a non-zero sample.
            EXPECT_GT(audio.size(), 3000u) << pal << wide;
            EXPECT_EQ(audio.find_first_not_of('\0'), std::string::npos) << pal << wide;
        }
    mediatest::Frame frame(120000);
    // A count of 5 is more than the four colour slots, so the name is refused and nothing is
    // encoded.
    EXPECT_FALSE(EncodeColorFrame("05000FFFFFF000000000000000000000000.clr", frame.data(), {}, reader));
}

TEST_F(BinFramesTest, StillFrameIsTheImageScaledWithTheAspectFactors)
{
    // Left half red, right half blue, a green band across the middle.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(220, 30, 30));
    // Each temporary painter ends with its statement, which matters because an image can have only
    // one active painter. The green band is painted last and so crosses both halves.
    QPainter(&image).fillRect(160, 0, 160, 240, QColor(30, 30, 220));
    QPainter(&image).fillRect(0, 100, 320, 40, QColor(30, 200, 30));
    // The upper-case ending checks that the file is accepted whatever the case of its extension.
    const std::string png = Folders().Path("still.png"), bmp = Folders().Path("still.BMP");
    const std::string bmp8 = Folders().Path("still8.bmp");
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    ASSERT_TRUE(image.save(QString::fromStdString(bmp)));
    // The 8-bit copy stores indexes into a colour table, so it takes another reading path than the
    // true-colour files.
    ASSERT_TRUE(image.convertToFormat(QImage::Format_Indexed8).save(QString::fromStdString(bmp8)));

    struct Case {
        std::string path;
        bool pal, wide;
    };
    // Together the cases cover both standards, a wide frame and each of the three files.
    const Case cases[] = {{png, false, false}, {bmp, true, false}, {png, true, true}, {bmp8, false, false}};
    for (const Case& c : cases) {
        mediatest::UseStandard(c.pal);
        const FrameFormat format{c.pal, c.wide, false};
        mediatest::Frame frame(format.FrameSize());
        std::string error;
        ASSERT_TRUE(EncodeStillFrame(c.path, frame.data(), format, reader, error)) << error;
        EXPECT_EQ(IsFrameWide(frame.data()) != 0, c.wide);
        // The expected frame: black, the image scaled into its place.
        const QRect r = FitStillInFrame(320, 240, format);
        QImage expected(720, format.Lines(), QImage::Format_RGB32);
        expected.fill(Qt::black);
        QPainter(&expected).drawImage(r, image);
        // Collected row by row from the top, the order in which the decoded pixels are compared.
        std::vector<std::uint32_t> want;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < 720; ++x)
                want.push_back(Rgb(expected.pixel(x, y)));
        // The limit leaves room for DV loss and for blurring where the colours meet.
        EXPECT_LT(mediatest::MeanDifference(Decode(frame), want), 8.0) << c.path << c.pal << c.wide;
    }
}

TEST_F(BinFramesTest, MissingAndUnreadableStillsAreReportedAndLeaveTheFrame)
{
    const std::string junk = Folders().Path("junk.png");
    // This file exists but holds no image, so it must fail when read and not when looked for.
    kova::test::WriteFileBytes(junk, "not a picture");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {{Folders().Path("none.bmp"), "Can't Find "}, {junk, "Can't Read "}};
    for (const auto& c : cases) {
        // The known fill shows below whether a failed call wrote anything into the frame.
        mediatest::Frame frame(120000, 0x5A);
        std::string error;
        EXPECT_FALSE(EncodeStillFrame(c.path, frame.data(), {}, reader, error));
        EXPECT_EQ(error, c.message + c.path);
        EXPECT_EQ(frame, mediatest::Frame(120000, 0x5A));
    }
}
