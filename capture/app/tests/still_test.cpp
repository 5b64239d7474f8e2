// Save as still image on a private board service: frames of a loaded clip
// and of the paused deck saved through the settings dialog in each size,
// field rule and file type, and compared with ffmpeg's decode of the same
// frames (scaled, or passed through the same field rule).
#include "kovideotest.h"

#include "avitest.h"
#include "kovideo/commandids.h"
#include "media/enginemessages.h"
#include "platform/ui/commandids.h"
#include "stillcapturedialog.h"
#include "videodoc.h"

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>
#include <map>

using namespace kovideo;
using kova::test::PumpUntil;
using kovideo::test::KoVideoTest;
using namespace std::chrono_literals;

namespace {

using Picture = std::vector<std::uint32_t>; // 0xRRGGBB, rows top to bottom

class StillTest : public KoVideoTest {
protected:
    void SetUp() override
    {
        KoVideoTest::SetUp();
        // The command saves at once into the test's folder.
        for (const auto& [key, value] : {std::pair{"StillCapOpenDialog", "0"}, {"StillCapChkOverwrite", "0"}})
            WritePrivateProfileString("Config", key, value, KoVideoProfile());
        WritePrivateProfileString("Config", "StillCapOpenDir", Folders().Base().c_str(), KoVideoProfile());
    }

    // A clip of 30 frames from a tape of three pictures; opened in the view
    // on frame 12.
    void OpenClip(bool pal, bool wide)
    {
        BuildAviHeader();
        std::vector<std::string> options{"--scenes", "3"};
        if (wide)
            options.push_back("--wide");
        frames_ = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("source.dv"), pal, 1, options),
                                        pal ? 144000 : 120000);
        const std::string path = Folders().Path("Clip0001.avi");
        ASSERT_NE(mediatest::WriteClipFile(path, frames_), 0u);
        ASSERT_TRUE(app_->Document()->OnOpenDocument(path));
        view_->Engine().SetCurrentFrame(12);
    }

    // The settings dialog (ID_OPTIONS_STILL_SETTINGS): the name typed, the buttons clicked, OK.
    void Configure(const std::string& name, std::vector<int> buttons,
                   const std::function<void(StillCaptureDialog&)>& inspect = {})
    {
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<StillCaptureDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (inspect)
                inspect(*dialog);
            for (int id : buttons)
                QTest::mouseClick(dialog->ItemAs<QAbstractButton>(id), Qt::LeftButton);
            dialog->ItemAs<QLineEdit>(StillCaptureDialog::IDC_FILE)->setText(QString::fromStdString(name));
            QTest::mouseClick(dialog->ItemAs<QAbstractButton>(IDOK), Qt::LeftButton);
        });
        ASSERT_TRUE(frame_->RunCommand(ID_OPTIONS_STILL_SETTINGS));
    }

    void SaveStill(const std::string& expected)
    {
        std::filesystem::remove(expected);
        // The command is ignored while the preview waits to take the board
        // back, and disabled until the board's DV stream runs.
        ASSERT_TRUE(PumpUntil(
            [&] { return !view_->RestartPending() && frame_->Commands().Update(ID_FILE_SAVE_STILL).enabled; }, 30s));
        ASSERT_TRUE(frame_->RunCommand(ID_FILE_SAVE_STILL));
        ASSERT_TRUE(std::filesystem::exists(expected)) << expected;
    }

    static Picture Read(const std::string& path, QSize* size)
    {
        QImage image(QString::fromStdString(path));
        *size = image.size();
        image = image.convertToFormat(QImage::Format_RGB32);
        Picture pixels;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
        return pixels;
    }

    // ffmpeg's decode of a DV file through the video filter, as raw pixels
    // (each decode made once: ffmpeg's start is slow on a loaded machine).
    std::string FfmpegRaw(const std::string& dv, const std::string& filter, const char* format)
    {
        const std::string key = dv + "|" + filter + "|" + format;
        if (auto found = decoded_.find(key); found != decoded_.end())
            return found->second;
        const std::string raw = Folders().Path("decoded.raw");
        std::vector<std::string> args{"-v", "error", "-y", "-f", "dv", "-i", dv};
        if (!filter.empty())
            args.insert(args.end(), {"-vf", filter});
        args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", format, raw});
        EXPECT_EQ(mediatest::Run("ffmpeg", args), 0);
        return decoded_[key] = kova::test::ReadFileBytes(raw);
    }

    std::string FrameFile(int n)
    {
        const std::string dv = Folders().Path("frame" + std::to_string(n) + ".dv");
        kova::test::WriteFileBytes(dv, std::string(frames_[n].begin(), frames_[n].end()));
        return dv;
    }

    static Picture Rgb(const std::string& bytes, std::size_t from, std::size_t count)
    {
        Picture pixels(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = 3 * (from + i);
            pixels[i] = std::uint32_t(BYTE(bytes[at])) << 16 | std::uint32_t(BYTE(bytes[at + 1])) << 8 |
                        BYTE(bytes[at + 2]);
        }
        return pixels;
    }

    // Frame n of the clip as ffmpeg decodes it through the filter.
    Picture FfmpegPicture(int n, const std::string& filter)
    {
        const std::string bytes = FfmpegRaw(FrameFile(n), filter, "rgb24");
        return Rgb(bytes, 0, bytes.size() / 3);
    }

    // Frames a and b as ffmpeg decodes them to YUY2, through the field filter.
    Picture Filtered(int a, int b, int field, int mode, int height)
    {
        const std::string first = FfmpegRaw(FrameFile(a), "", "yuyv422");
        const std::string second = FfmpegRaw(FrameFile(b), "", "yuyv422");
        std::vector<BYTE> rgb(static_cast<std::size_t>(kStillWidth) * 3 * height);
        FieldFilter filter(height);
        filter.Run(reinterpret_cast<const BYTE*>(first.data()), reinterpret_cast<const BYTE*>(second.data()), field,
                   mode, rgb.data());
        Picture pixels;
        for (int y = height - 1; y >= 0; --y)
            for (int x = 0; x < kStillWidth; ++x) {
                const BYTE* p = &rgb[(static_cast<std::size_t>(y) * kStillWidth + x) * 3];
                pixels.push_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
            }
        return pixels;
    }

    std::vector<mediatest::Frame> frames_;
    std::map<std::string, std::string> decoded_;
};

using D = StillCaptureDialog;

TEST_F(StillTest, ClipFramesInEachSizeFieldRuleAndType)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(OpenClip(false, false));
    // Tolerances: mean difference per channel (0-255). Our decoder and
    // ffmpeg share the DV decoding; their conversions to RGB, the scalers
    // (bilinear both) and JPEG's loss make the rest (0.6-0.9 measured); the
    // field filter on both sides differs only by the decoders' YUY2 (0.08).
    struct Case {
        const char* name;
        std::vector<int> buttons;
        const char* saved;
        QSize size;
        std::string reference; // ffmpeg's filter; empty: the field filter
        int field, mode;
        double tolerance;
    };
    const Case cases[] = {
        {"frame.png", {D::IDC_SQUARE, D::IDC_FRAME}, "frame.png", {640, 480}, "scale=640:480:flags=bilinear", 0, 0, 1.0},
        {"frame.bmp", {D::IDC_LARGE, D::IDC_FRAME}, "frame.bmp", {720, 480}, "null", 0, 0, 1.0},
        {"odd.jpg", {D::IDC_LARGE, D::IDC_ODD, D::IDC_NO_FILTER}, "odd.jpg", {720, 480},
         "field=top,scale=720:480:flags=bilinear", 0, 0, 1.5},
        {"even.png", {D::IDC_LARGE, D::IDC_EVEN, D::IDC_NO_FILTER}, "even.png", {720, 480},
         "field=bottom,scale=720:480:flags=bilinear", 0, 0, 1.0},
        {"full.png", {D::IDC_LARGE, D::IDC_ODD, D::IDC_FULL}, "full.png", {720, 480}, "", kStillOddField,
         kStillFullScreen, 0.3},
        {"motion.bmp", {D::IDC_LARGE, D::IDC_EVEN, D::IDC_MOTION}, "motion.bmp", {720, 480}, "", kStillEvenField,
         kStillMotionOnly, 0.3},
        // A type the image library cannot write is saved as a bitmap.
        {"other.xyz", {D::IDC_LARGE, D::IDC_FRAME}, "other.bmp", {720, 480}, "null", 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Configure(Folders().Path(c.name), c.buttons));
        ASSERT_NO_FATAL_FAILURE(SaveStill(Folders().Path(c.saved)));
        QSize size;
        const Picture saved = Read(Folders().Path(c.saved), &size);
        EXPECT_EQ(size, c.size);
        const Picture reference = c.reference.empty() ? Filtered(12, 13, c.field, c.mode, 480)
                                                      : FfmpegPicture(12, c.reference);
        EXPECT_LT(mediatest::MeanDifference(saved, reference), c.tolerance);
        // Another picture of the tape is far from it: the frame is the one shown.
        if (c.reference == "null") {
            EXPECT_GT(mediatest::MeanDifference(saved, FfmpegPicture(25, c.reference)), 4 * c.tolerance);
        }
    }
    // The last frame is saved with the one before it.
    view_->Engine().SetCurrentFrame(29);
    ASSERT_NO_FATAL_FAILURE(Configure(Folders().Path("last.png"), {D::IDC_LARGE, D::IDC_EVEN, D::IDC_MOTION}));
    ASSERT_NO_FATAL_FAILURE(SaveStill(Folders().Path("last.png")));
    QSize size;
    EXPECT_LT(mediatest::MeanDifference(Read(Folders().Path("last.png"), &size),
                                        Filtered(29, 28, kStillEvenField, kStillMotionOnly, 480)),
              0.3);
}

TEST_F(StillTest, NamesCountOnAndExistingFilesAreAskedAbout)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(OpenClip(false, false));
    // Automatic names: Clip0000 and Clip0001 exist, so Clip0002 is written.
    for (const char* taken : {"Clip0000.png", "Clip0001.png"})
        kova::test::WriteFileBytes(Folders().Path(taken), "x");
    ASSERT_NO_FATAL_FAILURE(Configure(Folders().Path("Clip0000.png"), {D::IDC_AUTO_NAME, D::IDC_CONFIRM}));
    ASSERT_NO_FATAL_FAILURE(SaveStill(Folders().Path("Clip0002.png")));
    EXPECT_EQ(kova::test::ReadFileBytes(Folders().Path("Clip0000.png")), "x");
    // Every name the count reaches is taken: the command ends, nothing is
    // asked and nothing written over.
    const auto eightDigits = [this](int n) { return Folders().Path("9999999" + std::to_string(n) + ".png"); };
    for (int n = 0; n <= 9; ++n)
        kova::test::WriteFileBytes(eightDigits(n), "x");
    ASSERT_NO_FATAL_FAILURE(Configure(eightDigits(9), {}));
    TakeDialogs();
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_SAVE_STILL));
    EXPECT_TRUE(TakeDialogs().empty());
    for (int n = 0; n <= 9; ++n)
        EXPECT_EQ(kova::test::ReadFileBytes(eightDigits(n)), "x") << n;
    // Asked before an existing file is replaced: No, then a cancelled file
    // dialog, leaves it alone; Yes writes it.
    ASSERT_NO_FATAL_FAILURE(Configure(Folders().Path("Clip0000.png"), {D::IDC_AUTO_NAME}));
    AnswerDialogs({{IDNO, {}}, {IDCANCEL, {}}});
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_SAVE_STILL));
    const std::vector<DialogRecord> asked = TakeDialogs();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, Folders().Path("Clip0000.png") + "\nThis file already exists.\n\nOverwrite existing file?");
    EXPECT_EQ(asked[1].kind, DialogKind::FileDialog);
    EXPECT_EQ(kova::test::ReadFileBytes(Folders().Path("Clip0000.png")), "x");
    AnswerDialogs({{IDYES, {}}});
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_SAVE_STILL));
    TakeDialogs();
    QSize size;
    Read(Folders().Path("Clip0000.png"), &size);
    EXPECT_EQ(size, QSize(640, 480));
    // A folder that does not exist: the failure is shown, nothing written.
    ASSERT_NO_FATAL_FAILURE(Configure(Folders().Path("missing/still.png"), {D::IDC_CONFIRM}));
    AnswerDialogs({{IDOK, {}}});
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_SAVE_STILL));
    const std::vector<DialogRecord> failed = TakeDialogs();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].text, StillCaptureDialog::kWriteFailed);
    // A clip cut short under the view: the frame it cannot read is told of,
    // and no still is taken.
    const std::string clip = Folders().Path("Clip0001.avi");
    std::filesystem::resize_file(clip, 65536);
    ASSERT_NO_FATAL_FAILURE(Configure(Folders().Path("cut.png"), {}));
    AnswerDialogs({{IDOK, {}}});
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_SAVE_STILL));
    const std::vector<DialogRecord> cut = TakeDialogs();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].text, std::string(kTextUnusableAvi) + "\n\n" + clip);
    EXPECT_FALSE(std::filesystem::exists(Folders().Path("cut.png")));
}

TEST_F(StillTest, WidePalFrameAndThePausedDeck)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2, {}, "pal"));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(OpenClip(true, true));
    ASSERT_TRUE(PumpUntil([&] {
        view_->UpdateStatus(false);
        return view_->Engine().IsWide() != 0;
    }));
    // 16:9 in PAL: 1024 x 576, the square size not offered.
    bool squareEnabled = true;
    QString largeLabel;
    ASSERT_NO_FATAL_FAILURE(Configure(Folders().Path("wide.png"), {D::IDC_FRAME}, [&](StillCaptureDialog& dialog) {
        squareEnabled = dialog.Item(D::IDC_SQUARE)->isEnabled();
        largeLabel = dialog.ItemText(D::IDC_LARGE);
        Save(&dialog, "kovideo_still.png");
    }));
    EXPECT_FALSE(squareEnabled);
    EXPECT_EQ(largeLabel, "1024 x 576(&L)");
    ASSERT_NO_FATAL_FAILURE(SaveStill(Folders().Path("wide.png")));
    QSize size;
    EXPECT_LT(mediatest::MeanDifference(Read(Folders().Path("wide.png"), &size),
                                        FfmpegPicture(12, "scale=1024:576:flags=bilinear")),
              1.0);
    EXPECT_EQ(size, QSize(1024, 576));

    // The board's input with the deck in playback pause: the frame on the
    // tape where it stands, and the deck one frame on.
    ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_NEW));
    ASSERT_NO_FATAL_FAILURE(PlayTape());
    ASSERT_NO_FATAL_FAILURE(Deck(138));
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 10; }, 10s));
    ASSERT_NO_FATAL_FAILURE(Configure(Folders().Path("paused.bmp"), {D::IDC_LARGE, D::IDC_FRAME}));
    ASSERT_NO_FATAL_FAILURE(SaveStill(Folders().Path("paused.bmp")));
    const Picture paused = Read(Folders().Path("paused.bmp"), &size);
    EXPECT_EQ(size, QSize(720, 576));
    const std::string tape = FfmpegRaw(service_->TapePath(), "", "rgb24");
    const std::size_t pixels = 720 * 576;
    double best = 255;
    for (std::size_t at = 0; at + pixels <= tape.size() / 3; at += pixels)
        best = std::min(best, mediatest::MeanDifference(paused, Rgb(tape, at, pixels)));
    EXPECT_LT(best, 1.0);
}

} // namespace
