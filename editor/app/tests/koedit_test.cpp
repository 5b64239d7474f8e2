// KoEdit against a private board service on Qt's offscreen platform: its
// windows built in this process (the live preview against ffmpeg's decode of
// the same frame, the board hand-over with another process, the sibling
// link with a stand-in for KoVideo), and the real program for the start lock.
#include "koedit/commonmem.h"
#include "koedit/editorport.h"
#include "koedit/timelinewindow.h"
#include "koedit/siblinglink.h"
#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "mainframe.h"
#include "projectcommands.h"
#include "timelinetest.h"
#include "media/audioplayer.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "platform/ownerword.h"
#include "platform/fs.h"
#include "platform/lasterror.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/recentfiles.h"
#include "trelmview.h"

#include "kova/picturecheck.h"
#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

using namespace koedit;
using namespace std::chrono_literals;
using kova::test::ChildProcess;
using kova::test::PumpUntil;
using kova::test::WaitUntil;

namespace {

const QString kOutput = KOEDIT_TEST_OUTPUT;

void Save(QWidget* widget, const QString& name)
{
    EXPECT_TRUE(kova::test::SaveScreenshot(widget, kOutput, name)) << name.toStdString();
}

// The windows the view reaches, as a record of what they were asked.
class RecordingPort : public EditorPort {
public:
    std::vector<std::string> calls;
    bool playing = false, output = false, busy = false, waiting = false, saveAnswer = true, openAnswer = true;
    bool consumeKeys = false;

    bool TimelinePlaying() const override { return playing; }
    bool OutputActive() const override { return output; }
    bool Stepping() const override { return false; }
    bool Paused() const override { return false; }
    DWORD NextOutputFrame() const override { return 0; }
    bool Busy() const override { return busy; }
    bool WaitingForJobStop() const override { return waiting; }
    void StopPlayback() override { Note("stop"); }
    void LineStep(bool right) override { Note(right ? "line right" : "line left"); }
    void StartScrub() override { Note("scrub"); }
    bool KeyDown(int qtKey, bool shift, bool) override
    {
        Note("key " + std::to_string(qtKey) + (shift ? " shift" : ""));
        return consumeKeys;
    }
    void AddClipToMainTrack(const std::string& path, LONG in, LONG out) override { Note("main", path, in, out); }
    void ApplyLinkUpdate(const LinkRecord& r) override
    {
        Note("link " + std::to_string(r.clipType) + " " + std::to_string(r.clipIndex), r.file, r.in, r.out);
    }
    void AddClipToBin(const std::string& path, LONG in, LONG out) override { Note("bin", path, in, out); }
    bool OpenProject(const std::string& path) override
    {
        Note("project " + path);
        return openAnswer;
    }
    bool SaveModified() override
    {
        Note("save?");
        return saveAnswer;
    }
    bool BatchCaptureRunning() const override { return false; }
    void DeckJog(int direction) override { Note("jog " + std::to_string(direction)); }
    void DeckPlayPause() override { Note("deck play/pause"); }

    bool Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

private:
    void Note(const std::string& call) { calls.push_back(call); }
    void Note(const std::string& what, const std::string& path, LONG in, LONG out)
    {
        Note(what + " " + path + " " + std::to_string(in) + " " + std::to_string(out));
    }
};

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
    void OpenEditor(const std::string& pendingPath = "")
    {
        BindEngineToDeviceLibrary();
        SelectDvStandard();
        ASSERT_TRUE(OwnerWordClaim(memory_.Word(KOVA_START_LOCK_FLAG)));
        frame_ = CreateMainWindow(memory_, pendingPath);
        view_ = frame_->View();
        port_ = RecordingPort();
        view_->SetPort(&port_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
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
    RecordingPort port_;
};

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
    // The deck plays a stream with time code: its sound goes to the PC.
    EXPECT_TRUE(view_->InputLive());
    EXPECT_TRUE(DvAudioOutIsOpen());
    EXPECT_GT(DvAudioOutQueuedCount(), 0u);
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
    EXPECT_LT(kova::test::PictureError(shownImage, Folders().Path("shown.dv"), Folders().Path("shown.rgb")), 6.0);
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
    ASSERT_TRUE(WritePrivateProfileString("Config", "PlaySampleRate", "44100", "KoEdit.ini"));
    // A temporary file a crashed run left behind goes at the first paint.
    const std::string stale = GetTempPath() + "/Kova1a.tmp";
    kova::test::WriteFileBytes(stale, "x");
    OpenEditor();
    EXPECT_EQ(GetOutputAudioMode(), 44100);
    EXPECT_FALSE(std::filesystem::exists(stale));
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
    EXPECT_LT(kova::test::PictureError(preview, Folders().Path("shown.dv"), Folders().Path("shown.rgb")), 6.0);
    Save(frame_.get(), "koedit_main_preview_wide.png");
}

// A wheel turn over the view, towards the user or away.
void Wheel(QWidget* widget, bool towardsUser, Qt::MouseButtons buttons = Qt::NoButton)
{
    const QPointF at(10, 10);
    QWheelEvent turn(at, widget->mapToGlobal(at), QPoint(), QPoint(0, towardsUser ? -120 : 120), buttons,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &turn);
}

// Files dropped on the frame from a file manager.
void Drop(QWidget* frame, const std::vector<std::string>& paths)
{
    std::unique_ptr<QMimeData> mime(ui::MimeForPaths(paths));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &drop);
}

TEST_F(KoEditTest, RoutingOfWheelKeysAndTheMiddleButtonAndTheDeferredOpen)
{
    StartBoard("ntsc");
    // A file named on the command line opens once the view has painted.
    OpenEditor("/clips/Take1.AVI");
    ASSERT_TRUE(PumpUntil([&] { return port_.Has("main /clips/Take1.AVI -1 -1"); }, 5s));

    Wheel(view_, true);
    Wheel(view_->Preview(), false);
    EXPECT_TRUE(port_.Has("jog 1"));
    EXPECT_TRUE(port_.Has("jog 0"));
    port_.output = true;
    Wheel(view_, true);
    EXPECT_TRUE(port_.Has("line right"));
    // With the right button held the step runs and the next menu does not.
    port_.output = false;
    Wheel(view_, false, Qt::RightButton);
    EXPECT_TRUE(port_.Has("line left"));

    int fadeIn = 0, fadeOut = 0;
    frame_->Commands().On(32981, [&] { ++fadeIn; });
    frame_->Commands().On(32982, [&] { ++fadeOut; });
    QTest::keyClick(view_, Qt::Key_BracketLeft, Qt::ControlModifier);
    QTest::keyClick(view_, Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view_, Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(fadeIn, 1);
    EXPECT_EQ(fadeOut, 1);
    EXPECT_TRUE(frame_->Commands().Update(32783).checked);
    EXPECT_TRUE(frame_->RunCommand(32783));
    EXPECT_FALSE(frame_->Commands().Update(32783).checked);
    EXPECT_FALSE(frame_->findChild<QToolBar*>("AVI Controller")->isVisible());
    EXPECT_TRUE(frame_->Commands().Update(32863).checked);

    QTest::keyClick(view_, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(port_.Has("key " + std::to_string(Qt::Key_Left) + " shift"));

    // The scale commands go to the view's timeline window.
    TimelineWindow* timeline = view_->Timeline();
    EXPECT_EQ(view_->findChild<QWidget*>("TimelinePnl"), timeline);
    EXPECT_TRUE(frame_->RunCommand(32821));
    EXPECT_EQ(timeline->Geometry().FramesPerCell(), 10u);
    EXPECT_EQ(timeline->ScaleSliderPosition(), 2);

    QTest::mousePress(view_->Preview(), Qt::MiddleButton);
    QTest::mouseRelease(view_->Preview(), Qt::MiddleButton);
    EXPECT_TRUE(port_.Has("deck play/pause"));
    port_.output = true;
    QTest::mousePress(view_->Preview(), Qt::MiddleButton);
    QTest::mouseRelease(view_->Preview(), Qt::MiddleButton);
    EXPECT_TRUE(port_.Has("scrub"));
    port_.output = false;

    // A project dropped as the first name opens; behind a clip it does not.
    PostMessage(frame_->Hwnd(), WM_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return frame_->AppActive(); }));
    Drop(frame_.get(), {"/p/first.dvc", "/p/a.avi"});
    Drop(frame_.get(), {"/p/b.wav", "/p/second.dvc"});
    EXPECT_TRUE(port_.Has("project /p/first.dvc"));
    EXPECT_FALSE(port_.Has("project /p/second.dvc"));
    EXPECT_FALSE(port_.Has("bin /p/a.avi -1 -1"));
    EXPECT_TRUE(port_.Has("bin /p/b.wav -1 -1")); // active, with the overlay: straight to the bin
}

TEST_F(KoEditTest, TheCloseWaitsForTheEngineAsksToSaveAndRemembersThePlacement)
{
    StartBoard("ntsc");
    ASSERT_TRUE(WritePrivateProfileString("Config", "WindowLeft", "40", "KoEdit.ini"));
    ASSERT_TRUE(WritePrivateProfileString("Config", "WindowTop", "30", "KoEdit.ini"));
    OpenEditor();
    EXPECT_EQ(frame_->pos(), QPoint(40, 30));
    {
        // A second copy's window while the first exists: the default place.
        CMainFrame second(memory_);
        EXPECT_NE(second.pos(), QPoint(40, 30));
    }

    ui::RecentFileList recent("KoEdit.ini", 4);
    frame_->SetRecentFiles(&recent);
    EXPECT_TRUE(frame_->OpenDocumentFile("/p/x.dvc"));
    EXPECT_TRUE(frame_->OpenDocumentFile("/p/y.dvc"));
    port_.openAnswer = false;
    EXPECT_TRUE(frame_->RunCommand(57617)); // x no longer opens: it leaves the list
    EXPECT_FALSE(frame_->RunCommand(57617));
    EXPECT_EQ(recent.Entries(), std::vector<std::string>{"/p/y.dvc"});

    // The end of the session asks like a close.
    port_.busy = true;
    EXPECT_FALSE(frame_->QueryEndSession());
    port_.busy = false;
    port_.saveAnswer = false;
    EXPECT_FALSE(frame_->QueryEndSession());
    EXPECT_FALSE(port_.Has("stop"));
    port_.saveAnswer = true;
    EXPECT_TRUE(frame_->QueryEndSession());
    EXPECT_TRUE(port_.Has("stop"));
    port_.calls.clear();

    // Nothing while the view is busy or the timeline plays.
    port_.busy = true;
    frame_->close();
    port_.busy = false;
    port_.playing = true;
    frame_->close();
    port_.playing = false;
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_FALSE(port_.Has("stop"));
    // The save question cancelled: the window stays and releases the board again.
    port_.saveAnswer = false;
    frame_->close();
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_TRUE(port_.Has("save?"));
    EXPECT_EQ(view_->ReleaseSetting(), 1);
    // While the engine's job stops the close waits, and comes again after.
    port_.saveAnswer = true;
    port_.waiting = true;
    port_.calls.clear();
    frame_->close();
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_FALSE(port_.Has("save?"));
    port_.waiting = false;
    frame_->JobStopWaitEnded();
    ASSERT_TRUE(PumpUntil([&] { return !frame_->isVisible(); }, 5s));
    EXPECT_TRUE(port_.Has("stop"));
    EXPECT_EQ(memory_.Load(KOVA_USER_COUNT), 0u);

    char text[64] = {};
    GetPrivateProfileString("Recent File List", "File1", "", text, sizeof text, "KoEdit.ini");
    EXPECT_STREQ(text, "/p/y.dvc");
    EXPECT_EQ(GetPrivateProfileInt("Config", "WindowLeft", 0, "KoEdit.ini"), 40u);
    EXPECT_EQ(GetPrivateProfileInt("Config", "Maximize", 9, "KoEdit.ini"), 0u);
    frame_.reset();
    // The close set the restore-position flag again: the next window takes the place.
    CMainFrame next(memory_);
    EXPECT_EQ(next.pos(), QPoint(40, 30));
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
    // Files and a folder dropped meanwhile wait for the board.
    const std::string folder = Folders().Path("drop");
    std::filesystem::create_directories(folder + "/inner");
    for (const char* name : {"/c.avi", "/inner/d.wav", "/notes.txt"})
        kova::test::WriteFileBytes(folder + name, "x");
    Drop(frame_.get(), {"/p/a.avi", folder, "/p/b.wav"});
    EXPECT_TRUE(port_.calls.empty());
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
    EXPECT_EQ(port_.calls, (std::vector<std::string>{"bin /p/a.avi -1 -1", "bin " + folder + "/c.avi -1 -1",
                                                     "bin " + folder + "/inner/d.wav -1 -1", "bin /p/b.wav -1 -1"}));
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
    EXPECT_TRUE(port_.Has("link 2 7 /clips/a.avi 101 199")) << port_.calls.size();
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

// The timeline's transition commands run from the frame's commands with
// the edit defaults of the moment, each one undo step.
TEST_F(KoEditTest, TransitionCommandsRunFromTheFrameWithTheEditDefaults)
{
    mediatest::ResetEngine();
    const auto tape = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("clips.dv"), false, 2), 120000);
    ASSERT_GE(tape.size(), 60u);
    const std::string a = Folders().Path("a.avi"), b = Folders().Path("b.avi");
    ASSERT_NE(mediatest::WriteClipFile(a, {tape.begin(), tape.begin() + 30}), 0u);
    ASSERT_NE(mediatest::WriteClipFile(b, {tape.begin() + 30, tape.begin() + 60}), 0u);
    StartBoard("ntsc");
    OpenEditor();
    view_->SetPort(nullptr);
    CMltAvi& engine = view_->Timeline()->Sequence();
    ASSERT_TRUE(engine.LoadMainEntry(a, 0, 29, FALSE));
    ASSERT_TRUE(engine.LoadMainEntry(b, 0, 29, FALSE));
    EXPECT_FALSE(frame_->Commands().Update(32997).enabled); // nothing copied yet
    // "Set all clips" with the default duration.
    ASSERT_TRUE(frame_->RunCommand(33026));
    ASSERT_EQ(engine.GetTransitionCount(), 1);
    EXPECT_EQ(engine.GetTransitionLength(0),
              static_cast<DWORD>(view_->Project().Defaults().values.transitionDuration));
    EXPECT_TRUE(frame_->Commands().Update(57643).enabled);
    ASSERT_TRUE(frame_->RunCommand(57643));
    EXPECT_EQ(engine.GetTransitionCount(), 0);
    // A one-second transition at the cut nearest the position.
    engine.GoToFrame(40);
    ASSERT_TRUE(frame_->RunCommand(32966));
    ASSERT_EQ(engine.GetTransitionCount(), 1);
    EXPECT_EQ(engine.GetTransitionLength(0), 30u);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// The engine's tracks and effects as the project stores them, and every
// frame the timeline sends to the board.
struct TimelineState {
    TimelineSection timeline;
    std::vector<BYTE> effects;
    std::vector<std::string> frames;
    bool operator==(const TimelineState&) const = default;
};

TimelineState StateOf(CMltAvi& engine)
{
    TimelineState s{CaptureTimeline(engine), CaptureEffects(engine).bytes, {}};
    engine.PrepareSequenceRun();
    std::vector<BYTE> frame(120000);
    for (LONG f = 0; f < engine.GetFrameCount(); ++f) {
        EXPECT_TRUE(engine.ReadTimelineFrame(f, frame.data())) << f;
        s.frames.emplace_back(frame.begin(), frame.end());
    }
    return s;
}

} // namespace

// The editor's own document: a timeline with transitions, a title and
// levels saved, a new project, the file opened again with the same entries
// and frames, then edits undone and redone through the menu commands.
TEST_F(KoEditTest, TheProjectSavesOpensAndUndoesThroughTheEditorsCommands)
{
    // The clips are written by the engine on its own, before the editor
    // binds it to the board.
    mediatest::ResetEngine();
    const auto tape = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("clips.dv"), false, 2), 120000);
    ASSERT_GE(tape.size(), 50u);
    const std::string a = Folders().Path("a.avi"), b = Folders().Path("b.avi"), wave = Folders().Path("w.wav");
    ASSERT_NE(mediatest::WriteClipFile(a, {tape.begin(), tape.begin() + 20}), 0u);
    ASSERT_NE(mediatest::WriteClipFile(b, {tape.begin() + 20, tape.begin() + 50}), 0u);
    timelinetest::WriteWaveFile(wave, 48000, 1000, -1000);
    StartBoard("ntsc");
    OpenEditor();
    view_->SetPort(nullptr); // the view's own document answers

    ProjectCommands& project = view_->Project();
    CMltAvi& engine = view_->Timeline()->Sequence();
    ASSERT_TRUE(engine.LoadMainEntry(a, 0, 19, FALSE));
    ASSERT_TRUE(engine.LoadMainEntry(b, 0, 29, FALSE));
    ASSERT_TRUE(engine.LoadInsertEntry(b, 3, 8, 25));
    ASSERT_TRUE(engine.LoadExAudioEntry(0, wave, 0, 30, 4));
    ASSERT_EQ(engine.AddTransition(0, -1, 5, nullptr), 0);
    ASSERT_EQ(engine.AddTitle(2, 0, "", {}, 6, 0, "", {}, std::make_unique<CTitleObj>()), 0);
    ASSERT_GE(engine.SetMainLevelAtFrame(10, 40), 0);
    const TimelineState saved = StateOf(engine);
    const std::string path = Folders().Path("show.dvc");
    ASSERT_TRUE(project.Document().OnSaveDocument(path));

    ASSERT_TRUE(frame_->RunCommand(57600)); // New
    EXPECT_EQ(engine.GetMainCount(), 0u);
    EXPECT_EQ(project.Document().Title(), "Untitled");
    ASSERT_TRUE(frame_->OpenDocumentFile(path));
    EXPECT_EQ(StateOf(engine), saved);
    EXPECT_EQ(project.Document().Title(), "show.dvc");
    // Saved again, the file is the same, byte for byte.
    const std::string bytes = kova::test::ReadFileBytes(path);
    ASSERT_TRUE(frame_->RunCommand(57603));
    EXPECT_EQ(kova::test::ReadFileBytes(path), bytes);

    // Edits of several kinds, each after its snapshot; undo walks back to
    // the opened state and redo forward again.
    std::vector<TimelineState> states{saved};
    const std::vector<std::function<void()>> edits = {
        [&] { ASSERT_TRUE(engine.RemoveMainEntry(1)); },
        [&] { ASSERT_TRUE(engine.LoadMainEntry(b, 5, 9, FALSE)); },
        [&] { ASSERT_TRUE(engine.SetInsertEntryTrim(0, 0, 2, 3, TRUE)); },
    };
    for (const auto& edit : edits) {
        project.SaveUndo();
        edit();
        states.push_back(StateOf(engine));
    }
    EXPECT_TRUE(frame_->Commands().Update(57643).enabled);
    EXPECT_FALSE(frame_->Commands().Update(57644).enabled);
    for (std::size_t at = states.size() - 1; at > 0; --at) {
        ASSERT_TRUE(frame_->RunCommand(57643));
        EXPECT_EQ(StateOf(engine), states[at - 1]) << at;
    }
    EXPECT_FALSE(frame_->Commands().Update(57643).enabled);
    for (std::size_t at = 1; at < states.size(); ++at) {
        ASSERT_TRUE(frame_->RunCommand(57644));
        EXPECT_EQ(StateOf(engine), states[at]) << at;
    }
    EXPECT_TRUE(project.Document().IsModified());
}
