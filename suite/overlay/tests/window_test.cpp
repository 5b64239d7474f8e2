// The live monitor window against a private board service on Qt's
// offscreen platform: the deck's frames in the overlay (against ffmpeg's
// decode of the same frame), letterboxed for a 16:9 tape, and the board
// handed to another process and taken back.
#include "suite/overlaypreviewwindow.h"

#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "media/corelink.h"
#include "platform/lasterror.h"
#include "platform/profile.h"
#include "platform/qtwindow.h"
#include "platform/window.h"

#include "kova/picturecheck.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <optional>

using namespace overlaywnd;
using namespace std::chrono_literals;
using kova::test::WaitUntil;

namespace {

const QString kOutput = KOVA_TEST_OUTPUT;

// Runs a board service, a host window and the monitor for each test. A test calls StartBoard
// first, and wraps it in ASSERT_NO_FATAL_FAILURE because a failed ASSERT leaves only the helper it
// stands in, not the test.
class MonitorTest : public kova::test::KovaTest {
protected:
    void StartBoard(bool wide, MonitorBuild build = MonitorBuild::Capture)
    {
        // The service makes its tape only when none is there.
        std::vector<std::string> args{"--standard", "ntsc", "--seconds", "4",
                                      "--scenes",   "4",    "--out",     Folders().Path("board-tape-ntsc.dv")};
        if (wide)
            args.push_back("--wide");
        ASSERT_EQ(kova::test::MakeDvTape(args), 0);
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = 4;
        service_.emplace(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
        ASSERT_TRUE(VPOpen(1)) << std::hex << GetLastError();
        // Set only after VPOpen has succeeded, so that TearDown does not close a board that was
        // never opened.
        opened_ = true;
        BindEngineToDeviceLibrary();
        memory_ = koedit::CommonMem(KdvGetCommonMem());
        // The deck is not taken as connected once the board is open; the connection is polled for.
        ASSERT_TRUE(WaitUntil([] { return KdvIsConnectedDV2() != 0; }));
        WritePrivateProfileString("KOVA", "SkipFrame", "0", "tirvane.ini");
        // A window that handles nothing: the tests only compare its handle with the one registered
        // for the board's notifications.
        mainWindow_ =
            RegisterWindow("MonitorHost", "MonitorHost", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
        host_ = std::make_unique<QWidget>();
        host_->resize(400, 280);
        monitor_ = new OverlayPreviewWindow(host_.get(), mainWindow_, build);
        // The navigator build gets exactly its fixed area of 260 x 195, the others a 360 x 240
        // window set 20 pixels into the host.
        ASSERT_TRUE(monitor_->Create(build == MonitorBuild::Navigator ? QRect(0, 0, 260, 195) : QRect(20, 20, 360, 240)));
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    }

    void TearDown() override
    {
        // The order is the reverse of StartBoard: the widgets go while the board is still open,
        // and the board is closed while its service still runs. Each step copes with a StartBoard
        // that stopped halfway, since TearDown runs after a failed test too.
        host_.reset();
        if (mainWindow_)
            DestroyWindow(mainWindow_);
        if (opened_)
            VPClose();
        service_.reset();
        KovaTest::TearDown();
    }

    // Ticks as the owner's device notifications would, until condition holds.
    bool TickUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s)
    {
        return WaitUntil(
            [&] {
                // Events and the tick come before the condition, so it judges the state this pass
                // has produced. The 20 ms limit keeps a busy event queue from holding up the
                // ticks.
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                monitor_->UpdateMonitor();
                return condition();
            },
            timeout);
    }

    // Plays the tape until the monitor shows a picture, then pauses the deck
    // so that the board keeps receiving one picture.
    void ShowPausedPicture()
    {
        ASSERT_TRUE(KdvDeckControl(135));
        ASSERT_TRUE(TickUntil([&] { return !monitor_->Placeholder(); }));
        // The command is sent again until it is accepted. Acceptance does not yet mean the deck
        // has paused, so its status is awaited separately.
        ASSERT_TRUE(WaitUntil([] { return KdvDeckControl(138) != 0; }));
        ASSERT_TRUE(WaitUntil([] { return KdvDeckStatus() == 10; }));
        // A few frames of the paused picture through the monitor.
        const DWORD start = ZELGetMonitoredFrame();
        // At least nine more frames must arrive. TickUntil rather than WaitUntil, because the
        // monitor has to be ticked to take them up; otherwise it could still show a frame from
        // before the pause.
        ASSERT_TRUE(TickUntil([&] { return ZELGetMonitoredFrame() > start + 8; }));
    }

    std::string SaveMonitoredFrame()
    {
        const DWORD n = ZELGetMonitoredFrame();
        // The count is one past the newest frame: at a count of 50 this reads frame 49. The deck
        // must be paused, or the saved frame could differ from the one on show.
        const BYTE* frame = ZELGetMonitoredFrameAddr(n - 1);
        const std::string path = Folders().Path("shown.dv");
        // 120000 bytes is one NTSC frame, which fits because StartBoard always makes an NTSC tape.
        kova::test::WriteFileBytes(path, std::string(reinterpret_cast<const char*>(frame), 120000));
        return path;
    }

    void Save(const QString& name)
    {
        QDir().mkpath(kOutput);
        EXPECT_TRUE(host_->grab().save(kOutput + "/" + name));
    }

    std::optional<kova::test::BoardService> service_;
    bool opened_ = false;
    koedit::CommonMem memory_{nullptr};
    HWND mainWindow_ = 0;
    std::unique_ptr<QWidget> host_;
    // Built with host_ as its parent and not deleted here, so it must not be used once host_ is
    // reset.
    OverlayPreviewWindow* monitor_ = nullptr;
};

TEST_F(MonitorTest, ShowsTheDecksFramesInTheMonitorBox)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(false));
    ASSERT_TRUE(monitor_->OverlayInUse());
    EXPECT_EQ(monitor_->Format(), kFormatUyvy);
    ASSERT_NO_FATAL_FAILURE(ShowPausedPicture());
    KovaddShown shown;
    ASSERT_TRUE(KovaddReadShown(shown));
    // The overlay shows the window's own size; the picture is the 180 x 120
    // box in its middle.
    ASSERT_EQ(shown.width, 360);
    ASSERT_EQ(shown.height, 240);
    QImage box(kMonitorBoxWidth, kMonitorBoxHeight, QImage::Format_RGB32);
    // The box starts at column (360 - 180) / 2 = 90 and row (240 - 120) / 2 = 60, so its first
    // pixel is 60 x 360 + 90 = 21690 in the row-by-row array.
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            box.setPixel(x, y, shown.pixels[static_cast<std::size_t>(60 + y) * 360 + 90 + x]);
    EXPECT_EQ(qGray(shown.pixels[0]), 0); // the black border
    // Both sides come from the same paused picture but through different decoders and scaling, so
    // the test bounds the error instead of asking for equal pixels.
    EXPECT_LT(kova::test::PictureError(box, SaveMonitoredFrame(), Folders().Path("shown.rgb")), 10.0);
    EXPECT_FALSE(monitor_->Letterboxed());
    Save("overlaywnd_monitor.png");
}

TEST_F(MonitorTest, WideTapeLetterboxesTheOverlay)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(true));
    ASSERT_NO_FATAL_FAILURE(ShowPausedPicture());
    // Wideness is read from a received frame, so a picture has to be there before Reposition can
    // letterbox by it.
    ASSERT_TRUE(monitor_->IsWideFrame());
    ASSERT_TRUE(monitor_->Reposition(false));
    EXPECT_TRUE(monitor_->Letterboxed());
    KovaddShown shown;
    ASSERT_TRUE(KovaddReadShown(shown));
    EXPECT_EQ(shown.destination.bottom - shown.destination.top, 198); // (360 / 16) x 9
    Save("overlaywnd_monitor_wide.png");
}

TEST_F(MonitorTest, NavigatorBuildShowsItsFixedAreaAndSwitchesModes)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(false, MonitorBuild::Navigator));
    ASSERT_TRUE(monitor_->OverlayInUse());
    ASSERT_TRUE(monitor_->StartMonitor());
    EXPECT_EQ(GetCallbackWindowHandle(), mainWindow_); // the notification goes to the main window
    ASSERT_NO_FATAL_FAILURE(ShowPausedPicture());
    KovaddShown shown;
    ASSERT_TRUE(KovaddReadShown(shown));
    ASSERT_EQ(shown.width, kNavigatorAreaWidth);
    ASSERT_EQ(shown.height, kNavigatorAreaHeight);
    // One black row above the picture, two below.
    QImage picture(kNavigatorAreaWidth, 192, QImage::Format_RGB32);
    // Starts at row 1 to leave out the black row on top. The picture fills rows 1 to 192, and 193
    // and 194 are black.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, shown.pixels[static_cast<std::size_t>(1 + y) * kNavigatorAreaWidth + x]);
    EXPECT_EQ(qGray(shown.pixels[10]), 0);
    EXPECT_EQ(qGray(shown.pixels[static_cast<std::size_t>(194) * kNavigatorAreaWidth + 10]), 0);
    EXPECT_LT(kova::test::PictureError(picture, SaveMonitoredFrame(), Folders().Path("shown.rgb")), 10.0);
    Save("overlaywnd_navigator.png");

    // The index search's mode: one eighth, silent; then back.
    ASSERT_TRUE(monitor_->SetDisplayMode(2, true));
    EXPECT_TRUE(monitor_->Muted());
    ASSERT_TRUE(KovaddReadShown(shown));
    // 720 / 8 by 480 / 8, the same size DecodeSize gives for NTSC and 2.
    EXPECT_EQ(shown.width, 90);
    EXPECT_EQ(shown.height, 60);
    ASSERT_TRUE(monitor_->SetDisplayMode(1, false));
    EXPECT_FALSE(monitor_->Muted());
    ASSERT_TRUE(KovaddReadShown(shown));
    // Going back restores the navigator's fixed area, not the plain half size of 360 x 240.
    EXPECT_EQ(shown.width, kNavigatorAreaWidth);

    ASSERT_TRUE(monitor_->StopMonitor());
    EXPECT_EQ(GetCallbackWindowHandle(), HWND(0));
}

TEST_F(MonitorTest, GivesTheBoardUpAndTakesItBackOnceTheOtherUserFreesIt)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(false));
    // Cleared first, so that the 1 read below can only come from StopMonitor.
    memory_.Store(koedit::KOVA_BOARD_RELEASED_FLAG, 0);
    ASSERT_TRUE(monitor_->StopMonitor());
    EXPECT_EQ(memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG), 1u);
    EXPECT_FALSE(monitor_->OverlayInUse());
    EXPECT_EQ(DDGetOpenStatus(), 0);

    // Another process joins and holds the board: the monitor waits for it.
    memory_.AddUser();
    memory_.AddUser();
    // No second process runs: the test plays its part through the shared memory, by adding users
    // and keeping the flag at 0.
    memory_.Store(koedit::KOVA_BOARD_RELEASED_FLAG, 0);
    ASSERT_TRUE(monitor_->StartMonitor());
    EXPECT_TRUE(monitor_->RetryRunning());
    // qWait keeps the event loop running, so the retry gets its chances during these 400 ms and
    // must still not take the board.
    QTest::qWait(400);
    EXPECT_TRUE(monitor_->RetryRunning());
    EXPECT_FALSE(monitor_->OverlayInUse());
    memory_.Store(koedit::KOVA_BOARD_RELEASED_FLAG, 1);
    // UpdateMonitor is not called here: handling events alone has to let the retry find the flag
    // and finish.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return !monitor_->RetryRunning();
        },
        5s));
    // Back at 0, which shows that the monitor has claimed the board for itself.
    EXPECT_EQ(memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG), 0u);
    EXPECT_TRUE(monitor_->OverlayInUse());
    EXPECT_TRUE(monitor_->Monitoring());
}

// The deck dialog's build opens nothing until its start timer takes the
// board; an overlay another part of the process shows stays that part's,
// and the monitor draws the picture itself, letterboxed when it is 16:9.
TEST_F(MonitorTest, DeckControlBuildLeavesAHeldOverlayAndLetterboxesWhatItDraws)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(true, MonitorBuild::DeckControl));
    EXPECT_FALSE(monitor_->Monitoring());
    EXPECT_FALSE(monitor_->OverlayInUse());
    EXPECT_EQ(DDGetOpenStatus(), 0);
    QWidget other;
    other.resize(100, 100);
    auto* otherWindow = new QtWindowBinding(&other, "OtherOverlay", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
    // The other overlay must exist before StartMonitor, so that the monitor finds it already
    // taken.
    ASSERT_TRUE(DDOpen(0));
    ASSERT_TRUE(DDCreateOverlay(otherWindow->hwnd(), 720, 480, 2));
    // The board itself is marked free, which leaves the overlay as the only thing the monitor
    // cannot have.
    memory_.Store(koedit::KOVA_BOARD_RELEASED_FLAG, 1);
    ASSERT_TRUE(monitor_->StartMonitor());
    ASSERT_TRUE(WaitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return !monitor_->RetryRunning();
        },
        5s));
    EXPECT_TRUE(monitor_->Monitoring());
    EXPECT_FALSE(monitor_->OverlayInUse());
    EXPECT_NE(DDGetOpenStatus(), 0); // the other overlay is still there
    EXPECT_EQ(GetCallbackWindowHandle(), mainWindow_);

    ASSERT_NO_FATAL_FAILURE(ShowPausedPicture());
    // Without an overlay there is nothing of the monitor's for KovaddReadShown to read, so its own
    // picture is compared.
    EXPECT_LT(kova::test::PictureError(monitor_->Picture(), SaveMonitoredFrame(), Folders().Path("shown.rgb")), 10.0);
    ASSERT_TRUE(monitor_->IsWideFrame());
    ASSERT_TRUE(monitor_->Reposition(false));
    EXPECT_TRUE(monitor_->Letterboxed());
    QApplication::processEvents();
    const QImage shot = monitor_->grab().toImage();
    // 360 x 9 / 16 is 202 in whole numbers and already even, so top is (240 - 202) / 2 = 19. The
    // lines checked for black are 0, 18, 221 and 239, the outer and inner edges of both bars.
    const int band = (360 * 9 / 16) & ~1, top = (240 - band) / 2;
    for (int y : {0, top - 1, top + band, 239})
        EXPECT_EQ(shot.pixel(180, y) & 0xFFFFFF, 0u) << "line " << y;
    // Two points on the middle line are added up, so one dark spot in the picture does not fail
    // the test.
    EXPECT_GT(qGray(shot.pixel(180, top + band / 2)) + qGray(shot.pixel(90, top + band / 2)), 0);
    Save("overlaywnd_deckcontrol_wide.png");

    ASSERT_TRUE(monitor_->StopMonitor());
    EXPECT_EQ(GetCallbackWindowHandle(), HWND(0));
    // This test opened the device and the overlay itself, so it closes them itself, before
    // TearDown closes the board.
    DDDestroyOverlay(0);
    DDClose(0);
}

} // namespace
