// KoEdit against a private board service on Qt's offscreen platform: its
// windows built in this process (the live preview against ffmpeg's decode of
// the same frame, the board hand-over with another process, the sibling
// link with a stand-in for KoVideo), and the real program for the start lock.
#include "koedit/commonmem.h"
#include "koedit/siblinglink.h"
#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "mainframe.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "platform/ownerword.h"
#include "platform/lasterror.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "trelmview.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

using namespace koedit;
using namespace std::chrono_literals;
using kova::test::ChildProcess;
using kova::test::WaitUntil;

namespace {

const QString kOutput = KOEDIT_TEST_OUTPUT;

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s)
{
    return WaitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        timeout);
}

void Save(QWidget* widget, const QString& name)
{
    QDir().mkpath(kOutput);
    EXPECT_TRUE(widget->grab().save(kOutput + "/" + name));
}

class KoEditTest : public kova::test::KovaTest {
protected:
    void StartBoard(const std::string& standard, const std::vector<std::string>& tapeOptions = {})
    {
        kova::test::BoardServiceOptions options;
        options.standard = standard;
        options.tapeSeconds = 3;
        if (!tapeOptions.empty()) {
            // The service makes its tape only when none is there.
            std::vector<std::string> args{"--standard", standard, "--seconds", "3", "--out",
                                          Folders().Path("board-tape-" + standard + ".dv")};
            args.insert(args.end(), tapeOptions.begin(), tapeOptions.end());
            ChildProcess maker = ChildProcess::Spawn("mkdvtape", args);
            int code = -1;
            ASSERT_TRUE(maker.Wait(60s, &code));
            ASSERT_EQ(code, 0);
        }
        service_.emplace(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
        ASSERT_TRUE(VPOpen(1)) << std::hex << GetLastError();
        opened_ = true;
        memory_ = CommonMem(KdvGetCommonMem());
        ASSERT_TRUE(memory_.Valid());
        ASSERT_TRUE(WaitUntil([] { return KdvIsConnectedDV2() != 0; }));
    }

    // The editor's windows as its start makes them, after the lock.
    void OpenEditor()
    {
        BindEngineToDeviceLibrary();
        SelectDvStandard();
        ASSERT_TRUE(OwnerWordClaim(memory_.Word(KOVA_START_LOCK_FLAG)));
        frame_ = CreateMainWindow(memory_, "");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        view_ = frame_->View();
        ASSERT_TRUE(PumpUntil([&] { return view_->FirstPaintDone(); }));
        EXPECT_FALSE(OwnerWordIsSet(memory_.Word(KOVA_START_LOCK_FLAG)));
    }

    void TearDown() override
    {
        frame_.reset();
        if (opened_)
            VPClose();
        service_.reset();
        KovaTest::TearDown();
    }

    std::vector<std::string> ProbeLog()
    {
        std::vector<std::string> lines;
        std::ifstream in(Folders().Path("probe.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::optional<kova::test::BoardService> service_;
    bool opened_ = false;
    CommonMem memory_{nullptr};
    std::unique_ptr<CMainFrame> frame_;
    CTrelmView* view_ = nullptr;
};

// The mean absolute difference per channel between the preview's pixels and
// ffmpeg's decode of the same DV frame scaled to the preview's size.
double PreviewError(const QImage& preview, const std::string& dvPath, const std::string& rawPath)
{
    const std::string size = std::to_string(preview.width()) + "x" + std::to_string(preview.height());
    const std::string command = "ffmpeg -v error -y -f dv -i '" + dvPath + "' -frames:v 1 -s " + size +
                                " -sws_flags bilinear -f rawvideo -pix_fmt rgb24 '" + rawPath + "'";
    if (std::system(command.c_str()) != 0)
        return 1e9;
    const std::string raw = kova::test::ReadFileBytes(rawPath);
    if (raw.size() != static_cast<std::size_t>(preview.width() * preview.height() * 3))
        return 1e9;
    double sum = 0;
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x) {
            const QRgb p = preview.pixel(x, y);
            const auto* r = reinterpret_cast<const unsigned char*>(raw.data()) + 3 * (y * preview.width() + x);
            sum += std::abs(qRed(p) - r[0]) + std::abs(qGreen(p) - r[1]) + std::abs(qBlue(p) - r[2]);
        }
    return sum / (3.0 * preview.width() * preview.height());
}

// Plays the tape, waits until the preview shows a frame, and stops the
// device notifications so that the frame stays in the board's ring. The
// frame shown, as the board delivered it.
std::string CatchShownFrame(CTrelmView* view, bool pal)
{
    EXPECT_TRUE(KdvDeckControl(135)); // play
    EXPECT_TRUE(PumpUntil([&] { return !view->Preview()->NoSignal(); }));
    SetCallbackWindowHandle(0);
    const DWORD n = view->LastInputFrame();
    const BYTE* frame = ZELGetMonitoredFrameAddr(n - 1);
    return frame ? std::string(reinterpret_cast<const char*>(frame), pal ? 144000 : 120000) : std::string();
}

bool TapeHoldsFrame(const std::string& tapePath, const std::string& frame)
{
    const std::string tape = kova::test::ReadFileBytes(tapePath);
    for (std::size_t at = 0; !frame.empty() && at + frame.size() <= tape.size(); at += frame.size())
        if (tape.compare(at, frame.size(), frame) == 0)
            return true;
    return false;
}

TEST_F(KoEditTest, PaintsItsMainWindowAndThePreviewShowsTheDecksFramesAt4By3)
{
    StartBoard("ntsc");
    OpenEditor();
    EXPECT_EQ(memory_.Load(KOVA_USER_COUNT), 1u);
    EXPECT_EQ(memory_.Load(KOVA_BOARD_RELEASED_FLAG), 0u);
    EXPECT_EQ(memory_.TargetWindow(), frame_->Hwnd());
    EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
    EXPECT_EQ(view_->SplitPoint(), QPoint(363, 243));
    EXPECT_EQ(frame_->PaneCount(), 8);
    EXPECT_EQ(frame_->PaneText(2), "STOP");
    Save(frame_.get(), "koedit_main_empty.png");

    const std::string shown = CatchShownFrame(view_, false);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(TapeHoldsFrame(service_->TapePath(), shown));
    EXPECT_FALSE(view_->Wide());
    kova::test::WriteFileBytes(Folders().Path("shown.dv"), shown);
    // The overlay shows the frame over the pane, which paints the key.
    ASSERT_TRUE(view_->Overlay().Active());
    EXPECT_EQ(view_->Overlay().Kind(), 2);
    EXPECT_EQ(KdvGetAdjustment(258), 1);
    KovaddShown overlay;
    ASSERT_TRUE(KovaddReadShown(overlay));
    EXPECT_EQ(overlay.colorKey, 0x000001u); // the probed key 0x010000 as 0xRRGGBB
    const QRect pane = view_->Preview()->ScreenRect();
    EXPECT_EQ(QRect(overlay.destination.left, overlay.destination.top,
                    overlay.destination.right - overlay.destination.left,
                    overlay.destination.bottom - overlay.destination.top),
              pane);
    const QImage shownImage(reinterpret_cast<const uchar*>(overlay.pixels.data()), overlay.width, overlay.height,
                            QImage::Format_ARGB32);
    EXPECT_EQ(shownImage.size(), QSize(360, 240));
    EXPECT_LT(PreviewError(shownImage, Folders().Path("shown.dv"), Folders().Path("shown.rgb")), 6.0);
    QApplication::processEvents();
    Save(frame_.get(), "koedit_main_preview.png");

    // The About box, answered by a timer once it shows.
    QTimer::singleShot(100, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "AboutBox" && w->isVisible()) {
                Save(w, "koedit_about.png");
                static_cast<QDialog*>(w)->done(IDOK);
            }
    });
    EXPECT_TRUE(frame_->RunCommand(57664));
}

TEST_F(KoEditTest, WidePalPicturesShowInTheSoftwarePreviewWhenThePaneIsSmallerThanTheOverlay)
{
    StartBoard("pal", {"--wide"});
    // Full-size decoding does not fit the half-size pane, and the overlay
    // may not shrink the picture: the software preview shows it.
    ASSERT_TRUE(WritePrivateProfileString("KOVA", "HalfDecode", "0", "tirvane.ini"));
    OpenEditor();
    EXPECT_FALSE(view_->Overlay().Active());
    EXPECT_EQ(view_->SplitPoint(), QPoint(363, 291));
    const std::string shown = CatchShownFrame(view_, true);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(view_->Wide());
    EXPECT_TRUE(frame_->RunCommand(32775));
    EXPECT_EQ(view_->SplitPoint(), QPoint(515, 291));
    kova::test::WriteFileBytes(Folders().Path("shown.dv"), shown);
    QApplication::processEvents();
    const QImage preview = view_->Preview()->grab().toImage();
    EXPECT_EQ(preview.size(), QSize(512, 288));
    EXPECT_LT(PreviewError(preview, Folders().Path("shown.dv"), Folders().Path("shown.rgb")), 6.0);
    Save(frame_.get(), "koedit_main_preview_wide.png");
}

TEST_F(KoEditTest, TheBoardIsHandedOverAndTakenBack)
{
    StartBoard("ntsc");
    OpenEditor();
    const auto holder = [&](const char* releaseMs) {
        std::vector<std::string> env{"KOVA_PROBE_MODE=hold-board", "KOVA_PROBE_LOG=" + Folders().Path("probe.log")};
        if (releaseMs)
            env.push_back(std::string("KOVA_PROBE_RELEASE_MS=") + releaseMs);
        return ChildProcess::Spawn(kova::test::BinDir() + "/../test-bin/koedit_sibling_probe", {}, env);
    };

    // Deactivated, the editor gives the board up; another program takes it
    // and gives it back, and the board wait takes it again.
    PostMessage(frame_->Hwnd(), WM_ACTIVATEAPP, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return view_->Released(); }));
    EXPECT_EQ(memory_.Load(KOVA_BOARD_RELEASED_FLAG), 1u);
    EXPECT_EQ(GetCallbackWindowHandle(), 0u);
    {
        ChildProcess other = holder("1500");
        ASSERT_TRUE(WaitUntil([&] { return memory_.Load(KOVA_USER_COUNT) == 2 && ProbeLog().size() == 1; }));
        PostMessage(frame_->Hwnd(), WM_ACTIVATEAPP, 1, 0);
        ASSERT_TRUE(PumpUntil([&] { return view_->BoardWaitRunning(); }));
        EXPECT_EQ(memory_.Load(KOVA_BOARD_RELEASED_FLAG), 0u); // the other holds it
        ASSERT_TRUE(PumpUntil([&] { return !view_->BoardWaitRunning(); }, 4s));
        EXPECT_EQ(ProbeLog().back(), "released");
        EXPECT_EQ(memory_.Load(KOVA_BOARD_RELEASED_FLAG), 0u);
        EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
        other.Kill();
    }
    memory_.RemoveUser(); // the killed holder's share

    // A holder that never lets go: the board wait takes the board after its
    // 50 ticks (stepped here rather than waited for) and leaves the flag.
    PostMessage(frame_->Hwnd(), WM_ACTIVATEAPP, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return view_->Released(); }));
    ChildProcess other = holder(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return memory_.Load(KOVA_USER_COUNT) == 2; }));
    PostMessage(frame_->Hwnd(), WM_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return view_->BoardWaitRunning(); }));
    for (int i = 0; i < 49 && view_->BoardWaitRunning(); ++i) {
        view_->BoardWaitTick();
        EXPECT_TRUE(view_->BoardWaitRunning()) << i;
    }
    view_->BoardWaitTick();
    EXPECT_FALSE(view_->BoardWaitRunning());
    EXPECT_EQ(memory_.Load(KOVA_BOARD_RELEASED_FLAG), 0u);
    EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
    other.Kill();
    memory_.RemoveUser();
}

TEST_F(KoEditTest, TheSiblingLinkStartsAStandInAndItsTrimComesBack)
{
    StartBoard("ntsc");
    OpenEditor();
    setenv("KOVA_PROBE_LOG", Folders().Path("probe.log").c_str(), 1);
    SiblingLink& link = view_->Link();
    const JobRequest job{kClipBin, 7, "/clips/a.avi", 100, 200, 130};
    ASSERT_EQ(link.StartJob("koedit_sibling_probe", job), JobStart::Started);
    EXPECT_EQ(memory_.Record(0).state, kRecordStarting);
    EXPECT_EQ(link.StartJob("koedit_sibling_probe", job), JobStart::StillStarting);

    // The stand-in attaches, writes the trim and posts 32765: the editor's
    // re-read flag waits for the next board wait, whose end applies it.
    ASSERT_TRUE(PumpUntil([&] { return memory_.Record(0).Attached(); }));
    const LinkRecord attached = memory_.Record(0);
    EXPECT_TRUE(IsWindow(attached.state));
    ASSERT_TRUE(PumpUntil([&] { return memory_.Record(0).changed == 1; }));
    EXPECT_EQ(ProbeLog().front(), "args /335 130");
    PostMessage(frame_->Hwnd(), WM_ACTIVATEAPP, 0, 0);
    PostMessage(frame_->Hwnd(), WM_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return memory_.Record(0).changed == 0; }, 10s));
    EXPECT_EQ(frame_->PaneText(0), "/clips/a.avi 101-199");
    EXPECT_EQ(link.StartJob("koedit_sibling_probe", job), JobStart::AlreadyServed);

    // A trim the editor sends reaches the stand-in before the call returns.
    EXPECT_TRUE(link.SendTrim(kClipBin, 7, "/clips/a.avi", 110, 190));
    EXPECT_TRUE(WaitUntil([&] { return ProbeLog().back() == "reread 110 190"; }, 5s));

    // A stand-in that ends before it attaches frees its record.
    setenv("KOVA_PROBE_MODE", "exit", 1);
    ASSERT_EQ(link.StartJob("koedit_sibling_probe", {kClipMainAV, 0, "/clips/b.avi", 0, 50, -1}), JobStart::Started);
    unsetenv("KOVA_PROBE_MODE");
    EXPECT_EQ(memory_.Record(1).state, kRecordStarting);
    ASSERT_TRUE(WaitUntil([&] {
        link.ReapStarts();
        return memory_.Record(1).state == 0;
    }));

    // At the end the editor closes its attached siblings.
    frame_.reset();
    EXPECT_TRUE(WaitUntil([&] { return memory_.Record(0).state == 0; }, 5s));
    EXPECT_EQ(ProbeLog().back(), "closed");
    EXPECT_EQ(memory_.Load(KOVA_USER_COUNT), 0u);
    EXPECT_EQ(memory_.Load(KOVA_BOARD_RELEASED_FLAG), 1u);
    unsetenv("KOVA_PROBE_LOG");
}

TEST_F(KoEditTest, AStartLockHeldByALiveProgramEndsTheStartSilentlyAndADeadOnesDoesNot)
{
    StartBoard("ntsc");
    const std::string log = Folders().Path("probe.log");
    ChildProcess holder = ChildProcess::Spawn(kova::test::BinDir() + "/../test-bin/koedit_sibling_probe", {},
                                              {"KOVA_PROBE_MODE=hold-start-lock", "KOVA_PROBE_LOG=" + log});
    ASSERT_TRUE(WaitUntil([&] { return ProbeLog().size() == 1; }));
    EXPECT_EQ(memory_.Load(KOVA_START_LOCK_FLAG), static_cast<DWORD>(holder.Pid()));

    const std::vector<std::string> env = ChildDialogEnvironment({});
    ChildProcess refused = ChildProcess::Spawn("koedit", {}, env);
    int code = -1;
    ASSERT_TRUE(refused.Wait(20s, &code));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(ChildDialogs().empty());
    EXPECT_EQ(memory_.Load(KOVA_USER_COUNT), 0u);

    // The holder dies before its first paint: the next start succeeds.
    kill(holder.Pid(), SIGKILL);
    ASSERT_TRUE(holder.Wait(5s));
    ChildProcess editor = ChildProcess::Spawn("koedit", {}, env);
    ASSERT_TRUE(WaitUntil([&] { return memory_.TargetWindow() != 0; }));
    EXPECT_FALSE(OwnerWordIsSet(memory_.Word(KOVA_START_LOCK_FLAG)));
    EXPECT_EQ(memory_.Load(KOVA_USER_COUNT), 1u);
    EXPECT_TRUE(PostMessage(memory_.TargetWindow(), WM_CLOSE, 0, 0));
    ASSERT_TRUE(editor.Wait(20s, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(memory_.Load(KOVA_USER_COUNT), 0u);
    EXPECT_EQ(memory_.TargetWindow(), 0u);
    EXPECT_TRUE(ChildDialogs().empty());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
