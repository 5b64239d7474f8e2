// A user's journey through the exports in the real koedit program: a saved
// project of three clips opened from the command line; then the MPEG, ASF
// and QuickTime files, each from the File menu by its keys, through the
// converter's dialog, with its progress window shown while it works; each
// file read back by ffprobe with every frame, and its pictures' colours
// compared with the clips'. The program runs on Qt's VNC platform and is
// seen and driven through it; every step's screen is kept.
#include "avitest.h"
#include "editorapptest.h"
#include "koedit/timelinewindow.h"
#include "media/mltavi.h"
#include "mediatest.h"
#include "probe.h"
#include "projectcommands.h"
#include "rfbclient.h"

#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace koedit;
using namespace std::chrono_literals;
using kova::test::ChildProcess;
using kova::test::PumpUntil;

namespace {

constexpr std::uint32_t kAlt = 0xFFE9, kReturn = 0xFF0D;
constexpr int kClipIn = 2, kClipOut = 26, kClipFrames = 30;

void Keep(const rfbtest::RfbClient& screen, const std::string& name)
{
    // Run alone, the test may be the first to keep anything.
    std::filesystem::create_directories(KOEDIT_TEST_OUTPUT);
    const QImage shot(reinterpret_cast<const uchar*>(screen.Pixels().data()), screen.Width(), screen.Height(),
                      QImage::Format_RGB32);
    EXPECT_TRUE(shot.save(QString(KOEDIT_TEST_OUTPUT) + "/" + QString::fromStdString(name))) << name;
}

// The share of the pixels of the screen's middle that differ between two
// screens: a window opened or closed over the main window changes most of
// them, the main window's own redraws few.
double MiddleChange(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width, int height)
{
    if (a.size() != b.size() || a.empty())
        return 1.0;
    long changed = 0, all = 0;
    for (int y = height / 2 - 40; y < height / 2 + 40; ++y)
        for (int x = width / 2 - 160; x < width / 2 + 160; ++x, ++all)
            changed += a[static_cast<std::size_t>(y) * width + x] != b[static_cast<std::size_t>(y) * width + x];
    return static_cast<double>(changed) / static_cast<double>(all);
}

// Whether the start-up splash still stands on the screen: its sky runs from
// (16, 32, 96) down to (0, 0, 24), colours nothing else on the screen has.
// On a slow machine it outlasts the first quiet screens, and a screen taken
// with it is not the main window the exports return to.
bool SplashShows(const std::vector<std::uint32_t>& pixels)
{
    long sky = 0;
    for (const std::uint32_t pixel : pixels) {
        const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        sky += r <= 16 && g <= 32 && std::abs(g - 2 * r) <= 2 && std::abs(4 * b - 96 - 9 * g) <= 12;
    }
    return sky > 10000;
}

// Mean differences of luma and of chroma between two YUY2 pictures.
std::pair<double, double> ColourDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return {255, 255};
    double luma = 0, chroma = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        (i % 2 == 0 ? luma : chroma) += std::abs(int(a[i]) - int(b[i]));
    return {luma / static_cast<double>(a.size() / 2), chroma / static_cast<double>(a.size() / 2)};
}

class ExportJourneyTest : public EditorAppTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        mediatest::ResetEngine();
        tape_ =
            mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("clips.dv"), false, 3, {"--scenes", "3"}), 120000);
        ASSERT_EQ(tape_.size(), 90u);
        std::filesystem::create_directory(Folders().Path("work"));
        for (int c = 0; c < 3; ++c) {
            clips_.push_back(Folders().Path("work/clip" + std::to_string(c) + ".avi"));
            ASSERT_NE(mediatest::WriteClipFile(
                          clips_.back(), {tape_.begin() + kClipFrames * c, tape_.begin() + kClipFrames * (c + 1)}),
                      0u);
        }
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = 3;
        ASSERT_NO_FATAL_FAILURE(StartBoard(options));
    }

    // The tape frame that timeline frame n shows, as ffmpeg decodes it.
    std::vector<std::uint8_t> SourcePicture(long n)
    {
        const long perClip = kClipOut - kClipIn + 1;
        const mediatest::Frame& frame =
            tape_[static_cast<std::size_t>(kClipFrames * (n / perClip) + kClipIn + n % perClip)];
        const std::string dv = Folders().Path("source.dv");
        kova::test::WriteFileBytes(dv, std::string(frame.begin(), frame.end()));
        return probe::DecodeFrame(dv, 0, 720, 480);
    }

    std::vector<mediatest::Frame> tape_;
    std::vector<std::string> clips_;
};

TEST_F(ExportJourneyTest, EachExportFromItsMenuShowsItsProgressAndKeepsTheColours)
{
    // The user's project: three clips on Main AV, saved.
    OpenEditor(nullptr);
    CMltAvi& engine = view_->Timeline()->Sequence();
    for (const std::string& clip : clips_)
        ASSERT_TRUE(engine.LoadMainEntry(clip, kClipIn, kClipOut, FALSE)) << clip;
    const long frames = engine.GetFrameCount();
    ASSERT_EQ(frames, 75);
    const std::string project = Folders().Path("work/journey.dvc");
    ASSERT_TRUE(view_->Project().Document().OnSaveDocument(project));
    frame_.reset();

    const int port = rfbtest::FreePort();
    ASSERT_GT(port, 0);
    const std::string suppressions = Folders().Path("vnc.supp");
    std::ofstream(suppressions) << "leak:libqvnc.so\nleak:libSDL2\n";
    std::vector<std::string> env = ChildDialogEnvironment({});
    env.push_back("QT_QPA_PLATFORM=vnc:size=1024x768:port=" + std::to_string(port));
    env.push_back("LSAN_OPTIONS=suppressions=" + suppressions);
    env.push_back("KOVA_SHELL_OPEN=0");
    ChildProcess koedit = ChildProcess::Spawn("koedit", {project}, env);
    ASSERT_TRUE(koedit.Running());
    rfbtest::RfbClient screen;
    ASSERT_TRUE(screen.Connect(port, 60s));
    // Painted, the project open and the splash gone.
    ASSERT_TRUE(PumpUntil([&] { return memory_.TargetWindow() != 0; }, 60s));
    std::vector<std::uint32_t> idle;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (!screen.Refresh())
                return false;
            const bool steady = MiddleChange(idle, screen.Pixels(), screen.Width(), screen.Height()) == 0.0;
            idle = screen.Pixels();
            return steady && !SplashShows(idle);
        },
        60s));
    Keep(screen, "journey_export_project.png");

    struct Case {
        const char* kind;
        std::vector<std::uint32_t> keys; // after Alt+F
        const char* file;
        const char* codec;
    };
    const Case cases[] = {
        {"mpeg", {'m'}, "work/journey.mpg", "mpeg2video"},
        // "Save &As" comes first with the same letter: the second press moves on.
        {"asf", {'a', 'a', kReturn}, "work/journey.asf", "wmv1"},
        {"quicktime", {'t'}, "work/journey.mov", "rawvideo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = Folders().Path(c.file);
        ASSERT_TRUE(screen.Refresh());
        const std::vector<std::uint32_t> before = screen.Pixels();
        // Each key once the screen shows what the one before did.
        const auto settled = [&] {
            std::vector<std::uint32_t> last = screen.Pixels();
            return PumpUntil(
                [&] {
                    if (!screen.Refresh() || screen.Pixels() == before)
                        return false;
                    const bool same = screen.Pixels() == last;
                    last = screen.Pixels();
                    return same;
                },
                10s);
        };
        ASSERT_TRUE(screen.KeyEvent(kAlt, true));
        ASSERT_TRUE(screen.Key('f'));
        ASSERT_TRUE(screen.KeyEvent(kAlt, false));
        ASSERT_TRUE(settled()) << "the File menu did not open";
        Keep(screen, std::string("journey_export_") + c.kind + "_menu.png");
        for (const std::uint32_t key : c.keys) {
            ASSERT_TRUE(screen.Key(key));
            settled();
        }
        // The converter's dialog over the main window, confirmed with Enter.
        const bool opened = PumpUntil(
            [&] {
                return screen.Refresh() && MiddleChange(before, screen.Pixels(), screen.Width(), screen.Height()) > 0.2;
            },
            30s);
        if (!opened)
            Keep(screen, std::string("journey_export_") + c.kind + "_nodialog.png");
        ASSERT_TRUE(opened) << "no dialog";
        ASSERT_TRUE(PumpUntil([&] { return screen.Refresh() && !screen.Pixels().empty(); }, 1s));
        const std::vector<std::uint32_t> dialog = screen.Pixels();
        Keep(screen, std::string("journey_export_") + c.kind + "_dialog.png");
        ASSERT_TRUE(screen.Key(kReturn));
        // The work shows its progress in a window of its own, which goes
        // when the file is written.
        int progressScreens = 0;
        std::vector<std::uint32_t> lastProgress;
        const bool ended = PumpUntil(
            [&] {
                if (!screen.Refresh())
                    return false;
                const std::vector<std::uint32_t>& now = screen.Pixels();
                const int w = screen.Width(), h = screen.Height();
                if (MiddleChange(before, now, w, h) < 0.05)
                    return probe::Probe(path).ok;
                // The progress window stands about where the dialog stood:
                // their middles differ in nearly a fifth of the pixels (the
                // ASF one's, the closest), a redraw of either in few.
                if (MiddleChange(dialog, now, w, h) > 0.1 && MiddleChange(lastProgress, now, w, h) > 0.0) {
                    if (progressScreens++ == 0)
                        Keep(screen, std::string("journey_export_") + c.kind + "_progress.png");
                    lastProgress = now;
                }
                return false;
            },
            180s);
        if (!ended)
            Keep(screen, std::string("journey_export_") + c.kind + "_notended.png");
        ASSERT_TRUE(ended) << "the export did not end";
        // Seen at least once: a short export may end between two looks at the
        // screen, so how often it moved is the progress window's own test.
        EXPECT_GE(progressScreens, 1) << "no progress window";
        Keep(screen, std::string("journey_export_") + c.kind + "_done.png");

        // Every frame, read back by the independent reader, with the clips' colours.
        const probe::File file = probe::Probe(path);
        ASSERT_TRUE(file.ok);
        ASSERT_NE(file.First("video"), nullptr);
        EXPECT_EQ(file.First("video")->codec, c.codec);
        EXPECT_EQ(file.First("video")->frames, frames);
        for (const long n : {10L, 40L, 70L}) {
            const auto [luma, chroma] = ColourDifference(probe::DecodeFrame(path, n, 720, 480), SourcePicture(n));
            EXPECT_LT(luma, 12.0) << "frame " << n;
            EXPECT_LT(chroma, 8.0) << "frame " << n;
        }
    }
    EXPECT_TRUE(ChildDialogs().empty());
    EXPECT_TRUE(PostMessage(memory_.TargetWindow(), WM_CLOSE, 0, 0));
    int code = -1;
    ASSERT_TRUE(koedit.Wait(30s, &code));
    EXPECT_EQ(code, 0);
}

} // namespace
