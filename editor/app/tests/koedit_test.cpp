// KoEdit against a private board service on Qt's offscreen platform: its
// windows built in this process (the live preview against ffmpeg's decode of
// the same frame, the board hand-over with another process, the sibling
// link with a stand-in for KoVideo), and the real program for the start lock.
#include "editorapptest.h"
#include "idleport.h"
#include "koedit/clipbinwindow.h"
#include "koedit/colorclip.h"
#include "koedit/colorclipdialog.h"
#include "koedit/commandids.h"
#include "koedit/editorport.h"
#include "koedit/editorprofile.h"
#include "koedit/exportcommands.h"
#include "koedit/timelinewindow.h"
#include "koedit/titleclipfile.h"
#include "koedit_fixture.h"
#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "kovideo/commandids.h"
#include "mainframe.h"
#include "media/audioplayer.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "platform/dialogscript.h"
#include "platform/fs.h"
#include "platform/lasterror.h"
#include "platform/ownerword.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/commandids.h"
#include "platform/ui/frame.h"
#include "platform/ui/recentfiles.h"
#include "projectcommands.h"
#include "rendertest.h"
#include "rfbclient.h"
#include "suite/clipdrag.h"
#include "suite/commonmem.h"
#include "suite/jumpdialogs.h"
#include "suite/siblinglink.h"
#include "timelinetest.h"
#include "trelmview.h"
#include "viewedit.h"

#include "kova/picturecheck.h"
#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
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
    EXPECT_TRUE(frame_->RunCommand(ui::ID_APP_ABOUT));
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
    EXPECT_TRUE(frame_->RunCommand(ID_PREVIEW_HALF));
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
    frame_->Commands().On(ID_FADE_IN_DEFAULT, [&] { ++fadeIn; });
    frame_->Commands().On(ID_FADE_OUT_DEFAULT, [&] { ++fadeOut; });
    QTest::keyClick(view_, Qt::Key_BracketLeft, Qt::ControlModifier);
    QTest::keyClick(view_, Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view_, Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(fadeIn, 1);
    EXPECT_EQ(fadeOut, 1);
    EXPECT_TRUE(frame_->Commands().Update(ID_VIEW_CONTROL_BAR).checked);
    EXPECT_TRUE(frame_->RunCommand(ID_VIEW_CONTROL_BAR));
    EXPECT_FALSE(frame_->Commands().Update(ID_VIEW_CONTROL_BAR).checked);
    EXPECT_FALSE(frame_->findChild<QToolBar*>("AVI Controller")->isVisible());
    EXPECT_TRUE(frame_->Commands().Update(ID_VIEW_DECK_CONTROLLER).checked);

    QTest::keyClick(view_, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(port_.Has("key " + std::to_string(Qt::Key_Left) + " shift"));

    // The scale commands go to the view's timeline window.
    TimelineWindow* timeline = view_->Timeline();
    EXPECT_EQ(view_->findChild<QWidget*>("TimelinePnl"), timeline);
    EXPECT_TRUE(frame_->RunCommand(ID_SCALE_10_FRAMES));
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
    EXPECT_TRUE(frame_->RunCommand(ui::ID_FILE_MRU_FIRST + 1)); // x no longer opens: it leaves the list
    EXPECT_FALSE(frame_->RunCommand(ui::ID_FILE_MRU_FIRST + 1));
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

    // The stand-in attaches, writes the trim and posts KovaLinkUpdateNotify: the editor's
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

namespace {

// The processes whose parent is this one.
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = kova::test::ReadFileBytes(entry.path().string() + "/stat");
        const std::size_t name = stat.rfind(')'); // "pid (name) state parent ..."
        if (name == std::string::npos || name + 2 >= stat.size())
            continue;
        std::istringstream rest(stat.substr(name + 2));
        char state = 0;
        pid_t of = 0;
        rest >> state >> of;
        if (of == parent)
            children.push_back(std::stoi(entry.path().filename().string()));
    }
    return children;
}

} // namespace

// The running editor starts KoVideo without a job (Open KoVideo) and on its
// timeline's clip (Open KoVideo of the timeline menu); the user closes each
// KoVideo: the editor reaps it then, not when the editor itself ends.
TEST_F(KoEditTest, AKoVideoTheEditorStartedLeavesNoZombieWhenItEnds)
{
    const std::vector<std::string> clips = WriteClips(Folders(), 1, 40);
    ASSERT_EQ(clips.size(), 1u);
    StartBoard("ntsc");
    // At its close the editor asks to save the project its clip made: No.
    std::vector<std::string> env = ChildDialogEnvironment({{IDNO, {}}});
    env.push_back("QT_QPA_PLATFORM=offscreen");
    ChildProcess editor = ChildProcess::Spawn("koedit", {clips[0]}, env);
    ASSERT_TRUE(editor.Running());
    ASSERT_TRUE(WaitUntil([&] { return memory_.TargetWindow() != 0; }, 60s));
    const HWND window = memory_.TargetWindow();
    for (const int command : {ID_VIEW_OPEN_KOVIDEO, ID_CLIP_OPEN_IN_KOVIDEO}) {
        ASSERT_TRUE(PostMessage(window, WM_COMMAND, static_cast<WPARAM>(command), 0));
        HWND kovideo = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                kovideo = FindWindow("KoVideo", nullptr);
                return kovideo != 0 && !OwnerWordIsSet(memory_.Word(KOVA_START_LOCK_FLAG));
            },
            60s))
            << command;
        const std::vector<pid_t> started = ChildrenOf(editor.Pid());
        ASSERT_EQ(started.size(), 1u) << command;
        ASSERT_TRUE(PostMessage(kovideo, WM_CLOSE, 0, 0));
        // Ended and reaped: no process of that id is left, not even a zombie.
        EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(started[0])); }, 60s))
            << command;
    }
    EXPECT_TRUE(PostMessage(window, WM_CLOSE, 0, 0));
    int code = -1;
    ASSERT_TRUE(editor.Wait(60s, &code));
    EXPECT_EQ(code, 0);
}

// The real programs linked: in the running koedit a clip of three seconds
// on Main AV fades out over two seconds (the menu's command) and is opened
// in KoVideo from the timeline; KoVideo gets in 0;10 and out 1;20 from the
// link and sends them back with its update command. The project the editor
// then saves holds a 41-frame clip whose fade is no longer than the clip,
// and a film strip with no gap.
TEST_F(KoEditTest, AKoVideoTrimShorterThanTheFadeOutCutsTheFadeInTheSavedProject)
{
    const std::vector<std::string> clips = WriteClips(Folders(), 1, 90);
    ASSERT_EQ(clips.size(), 1u);
    StartBoard("ntsc");
    // The clip given on the command line goes onto Main AV; Save asks for
    // the project's name.
    const std::string project = Folders().Path("fade.dvc");
    std::vector<std::string> env = ChildDialogEnvironment({{IDOK, {project}}});
    env.push_back("QT_QPA_PLATFORM=offscreen");
    ChildProcess editor = ChildProcess::Spawn("koedit", {clips[0]}, env);
    ASSERT_TRUE(editor.Running());
    ASSERT_TRUE(WaitUntil([&] { return memory_.TargetWindow() != 0; }, 60s));
    const HWND window = memory_.TargetWindow();
    ASSERT_TRUE(PostMessage(window, WM_COMMAND, ID_FADE_OUT_2_SEC, 0)); // Fade out, 2 sec
    // The fade leaves the position on its colour clip: back to the clip.
    ASSERT_TRUE(PostMessage(window, WM_COMMAND, ID_TIMELINE_TOP_FRAME, 0)); // Top frame
    int record = -1;
    HWND kovideo = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (int i = 0; i < kLinkRecordCount && record < 0; ++i)
                if (memory_.Record(i).Attached() && memory_.Record(i).clipType == kClipMainAV)
                    record = i;
            kovideo = record >= 0 ? memory_.Record(record).state : 0;
            // Open KoVideo, again until the editor, done with the fade, takes it.
            if (record < 0 && memory_.RecordState(0) == 0 && !FindWindow("KoVideo", nullptr))
                PostMessage(window, WM_COMMAND, ID_CLIP_OPEN_IN_KOVIDEO, 0);
            return kovideo != 0 && !OwnerWordIsSet(memory_.Word(KOVA_START_LOCK_FLAG));
        },
        60s));
    EXPECT_EQ(memory_.Record(record).clipIndex, 0u);
    // KoVideo takes in and out from its link and sends them back with ⇄.
    // Both sent, not posted: ⇄ has run to its end when the call returns.
    // KoVideo then wrote the record, gave the board up, told the editor and
    // asked for the editor to come to the front, which the desktop then
    // activates. Activated on the board's release alone, the editor's board
    // wait could end before KoVideo's news, which then waits for the next one.
    memory_.SetRecordInOut(record, 10, 50);
    LRESULT answer = 0;
    ASSERT_TRUE(SendMessageTimeout(kovideo, WM_COMMAND, KovaLinkUpdateNotify, 0, 30000, &answer));
    ASSERT_TRUE(SendMessageTimeout(kovideo, WM_COMMAND, kovideo::ID_PLAY_SEND_IN_OUT, 0, 30000, &answer));
    ASSERT_NE(memory_.Record(record).changed, 0u) << "KoVideo sent nothing";
    ASSERT_NE(memory_.Load(KOVA_BOARD_RELEASED_FLAG), 0u) << "KoVideo kept the board";
    ASSERT_TRUE(PostMessage(window, WM_ACTIVATEAPP, 1, 0));
    ASSERT_TRUE(WaitUntil([&] { return memory_.Record(record).changed == 0; }, 30s)) << "the editor took nothing";
    EXPECT_EQ(memory_.Record(record).in, 10);
    EXPECT_EQ(memory_.Record(record).out, 50);
    ASSERT_TRUE(PostMessage(window, WM_COMMAND, ui::ID_FILE_SAVE, 0)); // Save
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(project); }, 30s));
    ASSERT_TRUE(PostMessage(kovideo, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessage(window, WM_CLOSE, 0, 0));
    int code = -1;
    ASSERT_TRUE(editor.Wait(60s, &code));
    EXPECT_EQ(code, 0);

    OpenEditor("", true);
    ASSERT_TRUE(frame_->OpenDocumentFile(project));
    CMltAvi& engine = view_->Timeline()->Sequence();
    ASSERT_EQ(engine.GetMainCount(), 2u) << "the clip and the fade's colour clip";
    DWORD in = 0, out = 0;
    ASSERT_TRUE(engine.GetMainEntryInfo(0, nullptr, &in, &out));
    EXPECT_EQ(in, 10u);
    EXPECT_EQ(out, 50u);
    ASSERT_EQ(engine.GetTransitionCount(), 1);
    EXPECT_LE(engine.GetTransitionLength(0), 41u) << "a fade longer than its clip";
    for (LONG f = 0; f < engine.GetFrameCount(); ++f)
        ASSERT_GE(engine.FindMainEntryAt(f, FALSE, nullptr), 0) << "a gap at frame " << f;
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
    EXPECT_FALSE(frame_->Commands().Update(ID_TRANSITION_PASTE).enabled); // nothing copied yet
    // "Set all clips" with the default duration.
    ASSERT_TRUE(frame_->RunCommand(ID_TRANSITION_ON_ALL_CUTS));
    ASSERT_EQ(engine.GetTransitionCount(), 1);
    EXPECT_EQ(engine.GetTransitionLength(0),
              static_cast<DWORD>(view_->Project().Defaults().values.transitionDuration));
    EXPECT_TRUE(frame_->Commands().Update(ui::ID_EDIT_UNDO).enabled);
    ASSERT_TRUE(frame_->RunCommand(ui::ID_EDIT_UNDO));
    EXPECT_EQ(engine.GetTransitionCount(), 0);
    // A one-second transition at the cut nearest the position.
    engine.GoToFrame(40);
    ASSERT_TRUE(frame_->RunCommand(ID_TRANSITION_1_SEC));
    ASSERT_EQ(engine.GetTransitionCount(), 1);
    EXPECT_EQ(engine.GetTransitionLength(0), 30u);
}

// Every length of the Fade in and Fade out submenus makes a fade of that
// length at the clip under the position, each enabled while the edge is free.
TEST_F(KoEditTest, FadeMenusMakeFadesOfTheirLengths)
{
    mediatest::ResetEngine();
    const auto tape = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("clips.dv"), false, 1), 120000);
    ASSERT_GE(tape.size(), 20u);
    // Longer than the longest fade, so that no length is cut to the clip's.
    const std::string clip = Folders().Path("long.avi");
    std::vector<mediatest::Frame> frames;
    for (int n = 0; n < 200; ++n)
        frames.push_back(tape[static_cast<std::size_t>(n % 20)]);
    ASSERT_NE(mediatest::WriteClipFile(clip, frames), 0u);
    StartBoard("ntsc");
    OpenEditor();
    view_->SetPort(nullptr);
    CMltAvi& engine = view_->Timeline()->Sequence();
    ASSERT_TRUE(engine.LoadMainEntry(clip, 0, 199, FALSE));
    struct Case {
        int id;
        DWORD frames;
    };
    const Case cases[] = {{ID_FADE_IN_HALF_SEC, 15},  {ID_FADE_IN_1_SEC, 30},   {ID_FADE_IN_2_SEC, 60},
                          {ID_FADE_IN_3_SEC, 90},     {ID_FADE_IN_4_SEC, 120},  {ID_FADE_IN_5_SEC, 150},
                          {ID_FADE_OUT_HALF_SEC, 15}, {ID_FADE_OUT_1_SEC, 30},  {ID_FADE_OUT_2_SEC, 60},
                          {ID_FADE_OUT_3_SEC, 90},    {ID_FADE_OUT_4_SEC, 120}, {ID_FADE_OUT_5_SEC, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The clip's middle: a fade in goes before it, a fade out after it.
        engine.GoToFrame(100);
        EXPECT_TRUE(frame_->Commands().Update(c.id).enabled);
        ASSERT_TRUE(frame_->RunCommand(c.id));
        ASSERT_EQ(engine.GetTransitionCount(), 1);
        EXPECT_EQ(engine.GetTransitionLength(0), c.frames);
        EXPECT_FALSE(frame_->Commands().Update(c.id).enabled) << "the faded edge is not free";
        ASSERT_TRUE(frame_->RunCommand(ui::ID_EDIT_UNDO));
        ASSERT_EQ(engine.GetTransitionCount(), 0);
        ASSERT_EQ(engine.GetMainCount(), 1);
    }
}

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

    ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_NEW)); // New
    EXPECT_EQ(engine.GetMainCount(), 0u);
    EXPECT_EQ(project.Document().Title(), "Untitled");
    ASSERT_TRUE(frame_->OpenDocumentFile(path));
    EXPECT_EQ(StateOf(engine), saved);
    EXPECT_EQ(project.Document().Title(), "show.dvc");
    // Saved again, the file is the same, byte for byte.
    const std::string bytes = kova::test::ReadFileBytes(path);
    ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_SAVE));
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
    EXPECT_TRUE(frame_->Commands().Update(ui::ID_EDIT_UNDO).enabled);
    EXPECT_FALSE(frame_->Commands().Update(ui::ID_EDIT_REDO).enabled);
    for (std::size_t at = states.size() - 1; at > 0; --at) {
        ASSERT_TRUE(frame_->RunCommand(ui::ID_EDIT_UNDO));
        EXPECT_EQ(StateOf(engine), states[at - 1]) << at;
    }
    EXPECT_FALSE(frame_->Commands().Update(ui::ID_EDIT_UNDO).enabled);
    for (std::size_t at = 1; at < states.size(); ++at) {
        ASSERT_TRUE(frame_->RunCommand(ui::ID_EDIT_REDO));
        EXPECT_EQ(StateOf(engine), states[at]) << at;
    }
    EXPECT_TRUE(project.Document().IsModified());
}

// The view's own port: the wheel jogs the simulated deck, the middle button
// plays and pauses it, a dropped clip lands in the bin, a sibling's trim of a
// bin record reaches the item, and the export commands see the timeline.
TEST_F(KoEditTest, TheViewsOwnPortRoutesTheFramesInputToItsWindows)
{
    std::vector<std::string> clips;
    ASSERT_NO_FATAL_FAILURE(OpenEditorWithClips(2, 20, clips));
    EditorPort* port = view_->Port();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 2; }, 20s));

    Wheel(view_->Preview(), true);
    EXPECT_TRUE(PumpUntil([] { return KdvDeckStatus() == 10 || KdvDeckStatus() == 11; }, 20s)) << KdvDeckStatus();
    QTest::mousePress(view_->Preview(), Qt::MiddleButton);
    QTest::mouseRelease(view_->Preview(), Qt::MiddleButton);
    EXPECT_TRUE(PumpUntil([] { return KdvDeckStatus() == 7; }, 20s)) << KdvDeckStatus();
    QTest::mousePress(view_->Preview(), Qt::MiddleButton);
    QTest::mouseRelease(view_->Preview(), Qt::MiddleButton);
    EXPECT_TRUE(PumpUntil([] { return KdvDeckStatus() == 10; }, 20s)) << KdvDeckStatus();
    // The deck's function keys: F2 plays, F1 stops.
    QTest::keyClick(view_, Qt::Key_F2);
    EXPECT_TRUE(PumpUntil([] { return KdvDeckStatus() == 7; }, 20s)) << KdvDeckStatus();
    QTest::keyClick(view_, Qt::Key_F1);
    EXPECT_TRUE(PumpUntil([] { return KdvDeckStatus() == 2; }, 20s)) << KdvDeckStatus();

    PostMessage(frame_->Hwnd(), WM_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return frame_->AppActive(); }));
    ASSERT_TRUE(view_->Overlay().Active());
    Drop(frame_.get(), {clips[0]});
    ClipBinWindow* bin = view_->Bin();
    ASSERT_EQ(bin->Items().size(), 1u);
    EXPECT_EQ(bin->Items()[0]->path, clips[0]);
    EXPECT_EQ(bin->Items()[0]->out, 19);
    LinkRecord trim;
    trim.clipType = 2;
    trim.clipIndex = 0;
    trim.in = 3;
    trim.out = 9;
    port->ApplyLinkUpdate(trim);
    EXPECT_EQ(bin->Items()[0]->in, 3);
    EXPECT_EQ(bin->Items()[0]->out, 9);

    // Under a second of timeline the export commands are off; with more on.
    CMltAvi& engine = view_->Timeline()->Sequence();
    ASSERT_EQ(port->Exports()->Engine(), &engine);
    port->AddClipToMainTrack(clips[0], -1, -1);
    ASSERT_EQ(engine.GetFrameCount(), 20);
    EXPECT_FALSE(frame_->Commands().Update(ID_FILE_CREATE_QUICKTIME).enabled);
    port->AddClipToMainTrack(clips[1], -1, -1);
    ASSERT_EQ(engine.GetFrameCount(), 40);
    EXPECT_TRUE(frame_->Commands().Update(ID_FILE_CREATE_QUICKTIME).enabled);
    std::string first;
    DWORD in = 0, out = 0;
    engine.GetMainEntryInfo(0, &first, &in, &out);
    EXPECT_EQ(first, clips[1]); // each goes in front, at index 0
    const std::string project = Folders().Path("routed.dvc");
    ASSERT_TRUE(view_->Project().Document().OnSaveDocument(project));
    EXPECT_EQ(port->Exports()->ProjectPath(), project);
}

// A clip dragged out of KoVideo with its range (KoVideo's own drag source)
// and dropped on the editor's bin: the bin takes the file with KoVideo's in
// and out from the link header, not the whole file the drop names.
TEST_F(KoEditTest, AClipDraggedFromKoVideoLandsInTheBinWithItsRange)
{
    std::vector<std::string> clips;
    ASSERT_NO_FATAL_FAILURE(OpenEditorWithClips(1, 20, clips));
    PostMessage(frame_->Hwnd(), WM_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return frame_->AppActive(); }));
    ASSERT_TRUE(view_->Overlay().Active());
    const HWND kovideo =
        RegisterWindow("KoVideoStandIn", "KoVideo", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });

    ClipBinWindow* bin = view_->Bin();
    kovideo::ClipDragSource drag(nullptr, memory_);
    drag.SetDragLoop([&](QMimeData* mime) {
        const QPoint at = bin->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(bin, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, mime, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(bin, &drop);
    });
    drag.Start(nullptr, {clips[0], 4, 11, kovideo});
    ASSERT_EQ(bin->Items().size(), 1u);
    EXPECT_EQ(bin->Items()[0]->path, clips[0]);
    EXPECT_EQ(bin->Items()[0]->in, 4);
    EXPECT_EQ(bin->Items()[0]->out, 11);
    EXPECT_EQ(memory_.Load(KOVA_DRAG_FLAG), 0u) << "the editor took the drag";
    // Without the drag flag a drop is a plain file: all of it.
    view_->TakeDroppedClip(clips[0]);
    ASSERT_EQ(bin->Items().size(), 2u);
    EXPECT_EQ(bin->Items()[1]->in, 0);
    EXPECT_EQ(bin->Items()[1]->out, 19);
    DestroyWindow(kovideo);
}

// The bin joined to the project: items of every kind (one pasted from the
// clip clipboard) and a still and a colour clip placed on the timeline by
// kind are saved by the editor, a new project empties the bin, the file
// opens with the same items and entries, and saved again it is the same.
TEST_F(KoEditTest, BinItemsOfEveryKindSurviveSaveAndOpenByteForByte)
{
    const std::vector<std::string> clips = WriteClips(Folders(), 1, 20);
    ASSERT_EQ(clips.size(), 1u);
    const std::string wave = timelinetest::WriteWaveFile(Folders().Path("w.wav"), 48000, 1000, -1000);
    const std::string png = Folders().Path("still.png"), title = Folders().Path("caption.tdf");
    QImage still(320, 240, QImage::Format_RGB32);
    still.fill(QColor(200, 40, 40));
    ASSERT_TRUE(still.save(QString::fromStdString(png)));
    TitleClip caption;
    caption.total = 30;
    caption.title = std::make_unique<CTitleObj>();
    caption.title->AddTextObj()->m_strText = "KOVA";
    ASSERT_EQ(WriteTitleClipFile(title, caption), TitleFileResult::ok);
    StartBoard("ntsc");
    OpenEditor("", true);

    ProjectCommands& project = view_->Project();
    ClipBinWindow* bin = view_->Bin();
    ASSERT_TRUE(memory_.SetClipboardClip(clips[0], 2, 9));
    ASSERT_TRUE(frame_->RunCommand(ID_EDIT_PASTE_TO_BIN)); // Paste to bin
    for (const std::string& path : {wave, png, title})
        ASSERT_TRUE(bin->AddClip(path, -1, -1, false)) << path;
    ASSERT_TRUE(bin->AddColorClip({2, {0x0000FF, 0xFF0000}, 2}, 90, false));
    const std::vector<BinItemRecord> items = bin->Records();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].path, clips[0]);
    EXPECT_EQ(items[0].in, 2u);
    EXPECT_EQ(items[0].out, 9u);
    TimelineWindow* timeline = view_->Timeline();
    CMltAvi& engine = timeline->Sequence();
    ASSERT_TRUE(timeline->AppendMainClipByKind(clips[0], 0, 19, nullptr));
    ASSERT_TRUE(timeline->AppendMainClipByKind(png, 0, 29, nullptr));
    ASSERT_TRUE(timeline->AppendMainClipByKind(items[4].path, 0, 14, nullptr));
    const std::string path = Folders().Path("bin.dvc");
    ASSERT_TRUE(project.Document().OnSaveDocument(path));
    // The generated frames now lie in the files the save kept.
    const TimelineSection entries = CaptureTimeline(engine);
    ASSERT_EQ(entries.tracks[kTrackMainAV].size(), 3u);
    EXPECT_FALSE(entries.tracks[kTrackMainAV][1].generatedPath.empty());
    const std::string bytes = kova::test::ReadFileBytes(path);
    ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_NEW)); // New
    EXPECT_TRUE(bin->Items().empty());
    EXPECT_EQ(engine.GetMainCount(), 0u);
    EXPECT_EQ(frame_->PaneText(3), "00:00:00:00");

    ASSERT_TRUE(frame_->OpenDocumentFile(path));
    EXPECT_FALSE(project.Loading());
    EXPECT_EQ(bin->Records(), items);
    ASSERT_EQ(bin->Items().size(), 5u);
    EXPECT_FALSE(bin->Items()[2]->large.isNull()); // the still's picture rebuilt
    EXPECT_EQ(CaptureTimeline(engine), entries);
    ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_SAVE)); // Save
    EXPECT_EQ(kova::test::ReadFileBytes(path), bytes);
}

namespace {

std::vector<std::string> MainPaths(CMltAvi& engine)
{
    std::vector<std::string> paths;
    for (const TrackEntryRecord& e : CaptureTimeline(engine).tracks[kTrackMainAV])
        paths.push_back(e.path + " " + std::to_string(e.in) + "-" + std::to_string(e.out));
    return paths;
}

} // namespace

// Another running editor, the real koedit on Qt's VNC platform, whose screen
// the test reads and whose mouse and keys it drives.
class OtherEditorTest : public KoEditTest {
protected:
    void TearDown() override
    {
        screen.reset();
        other.reset();
        KoEditTest::TearDown();
    }

    // Saves the project with the clip from in to out in its bin (this
    // editor's bin is emptied again), starts the other editor on it with the
    // answers to its dialogs, and waits until its screen shows the bin item's
    // label.
    void StartOtherEditor(const std::string& project, const std::string& clip, LONG in, LONG out,
                          const std::vector<DialogAnswer>& answers)
    {
        ClipBinWindow* bin = view_->Bin();
        ASSERT_TRUE(bin->AddClip(clip, in, out, false));
        ASSERT_TRUE(view_->Project().Document().OnSaveDocument(project));
        bin->RemoveAllClips();

        const int port = rfbtest::FreePort();
        ASSERT_GT(port, 0);
        // Qt's VNC platform keeps its screen buffers to the end.
        const std::string suppressions = Folders().Path("vnc.supp");
        std::ofstream(suppressions) << "leak:libqvnc.so\n";
        std::vector<std::string> env = ChildDialogEnvironment(answers);
        env.push_back("QT_QPA_PLATFORM=vnc:size=1024x768:port=" + std::to_string(port));
        env.push_back("LSAN_OPTIONS=suppressions=" + suppressions);
        other.emplace(ChildProcess::Spawn("koedit", {project}, env));
        ASSERT_TRUE(other->Running());
        screen = std::make_unique<rfbtest::RfbClient>();
        ASSERT_TRUE(screen->Connect(port, 60s));
        std::optional<std::array<int, 4>> found;
        ASSERT_TRUE(PumpUntil(
            [&] {
                found = screen->Refresh() ? screen->Find(kLabel) : std::nullopt;
                return found.has_value();
            },
            60s));
        box = *found;
    }

    static constexpr std::uint32_t kLabel = 0x8BA3F3; // a clip with 48 kHz audio
    std::optional<ChildProcess> other;
    std::unique_ptr<rfbtest::RfbClient> screen;
    // The label's box on the other's screen: left, top, right, bottom.
    std::array<int, 4> box{};
};

// A clip dragged out of the bin of another running editor: the real koedit,
// on Qt's VNC platform, is pressed on its bin item's label and dragged out
// of its bin; while its drag runs, its file reaches this editor's timeline
// and then its bin as a desktop delivers a drop from another program
// (text/uri-list only). Both take the clip by the drag flag and the link
// header the other process wrote: Main AV and the bin get the bin item's in
// and out.
TEST_F(OtherEditorTest, AClipDraggedOutOfAnotherEditorsBinLandsOnThisTimeline)
{
    std::vector<std::string> clips;
    ASSERT_NO_FATAL_FAILURE(OpenEditorWithClips(1, 40, clips));
    ClipBinWindow* bin = view_->Bin();
    ASSERT_NO_FATAL_FAILURE(StartOtherEditor(Folders().Path("other.dvc"), clips[0], 10, 29, {}));
    // Painted: the other has set the link header's target to its window.
    const HWND otherWindow = memory_.TargetWindow();
    ASSERT_NE(otherWindow, 0u);
    ASSERT_NE(otherWindow, frame_->Hwnd());
    const int x = (box[0] + box[2]) / 2, y = (box[1] + box[3]) / 2;
    ASSERT_TRUE(screen->Pointer(x, y, 0));
    ASSERT_TRUE(screen->Pointer(x, y, 1));
    ASSERT_TRUE(screen->Pointer(x, y + 40, 1));
    ASSERT_TRUE(screen->Pointer(x, screen->Height() - 60, 1));
    ASSERT_TRUE(PumpUntil([&] { return memory_.Load(KOVA_DRAG_FLAG) == 1; }, 20s));
    // The other shows its item highlighted (the label inverted) while it drags.
    EXPECT_TRUE(
        PumpUntil([&] { return screen->Refresh() && screen->Find(kLabel ^ 0xFFFFFF) && !screen->Find(kLabel); }, 10s));
    const QImage otherScreen(reinterpret_cast<const uchar*>(screen->Pixels().data()), screen->Width(), screen->Height(),
                             QImage::Format_RGB32);
    EXPECT_TRUE(otherScreen.save(kOutput + "/koedit_other_editor_drag.png"));
    const LinkHeaderClip header = memory_.HeaderClip();
    EXPECT_EQ(header.file, clips[0]);
    EXPECT_EQ(header.in, 10);
    EXPECT_EQ(header.out, 29);

    TimelineWindow* timeline = view_->Timeline();
    const TimelineGeometry& g = timeline->Geometry();
    const QPoint at(g.FrameToX(0) + 2, g.TrackTop(kTrackMainAV) + 10);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(clips[0]))});
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(timeline, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(timeline, &drop);
    EXPECT_TRUE(drop.isAccepted());
    CMltAvi& engine = timeline->Sequence();
    EXPECT_EQ(MainPaths(engine), std::vector<std::string>{clips[0] + " 10-29"});

    // Onto this editor's bin: the frame's file drop takes the clip from the
    // header, with its in and out, once this editor holds the board again.
    // The bin takes only its own items' drags: the frame takes the drop.
    QDragEnterEvent enterBin(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bin, &enterBin);
    EXPECT_TRUE(enterBin.isAccepted());
    QDropEvent onBin(QPointF(bin->mapTo(frame_.get(), QPoint(20, 20))), Qt::CopyAction, &files, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(frame_.get(), &onBin);
    EXPECT_EQ(memory_.Load(KOVA_DRAG_FLAG), 0u);
    view_->ReleaseBoard();
    view_->TakeBoardBack();
    ASSERT_TRUE(PumpUntil([&] { return !view_->BoardWaitRunning() && !bin->Records().empty(); }, 20s));
    ASSERT_EQ(bin->Records().size(), 1u);
    EXPECT_EQ(bin->Records()[0].path, clips[0]);
    EXPECT_EQ(bin->Records()[0].in, 10u);
    EXPECT_EQ(bin->Records()[0].out, 29u);

    // Esc ends the other's drag: its highlight goes.
    ASSERT_TRUE(screen->Key(0xFF1B));
    EXPECT_TRUE(PumpUntil([&] { return screen->Refresh() && screen->Find(kLabel); }, 10s));
    EXPECT_TRUE(PostMessage(otherWindow, WM_CLOSE, 0, 0));
    int code = -1;
    ASSERT_TRUE(other->Wait(20s, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ChildDialogs().empty());
}

// A user's way through the running editor's bin: a clip and a WAV added at
// once from the bin's dialog (a double click on its empty place), each
// pressed (it shows highlighted) and dragged out onto the timeline, one
// after the other. The WAV's drag starts as the clip's did, after the
// timeline took the clip.
TEST_F(OtherEditorTest, TwoFilesAddedAtOnceAreEachDraggedOutOfTheRunningEditorsBin)
{
    const std::vector<std::string> clips = WriteClips(Folders(), 2, 40);
    ASSERT_EQ(clips.size(), 2u);
    const std::string wave = timelinetest::WriteWaveFile(Folders().Path("sound.wav"), 4 * 48000, 300, -300);
    StartBoard("ntsc");
    OpenEditor("", true);
    const std::string project = Folders().Path("bin.dvc");
    ASSERT_NO_FATAL_FAILURE(StartOtherEditor(project, clips[0], 0, 39, {{IDOK, {clips[1], wave}}, {IDYES, {}}}));
    const HWND otherWindow = memory_.TargetWindow();
    ASSERT_NE(otherWindow, 0u);
    const auto save = [&](const QString& name) {
        const QImage shot(reinterpret_cast<const uchar*>(screen->Pixels().data()), screen->Width(), screen->Height(),
                          QImage::Format_RGB32);
        EXPECT_TRUE(shot.save(kOutput + "/" + name));
    };
    // The item's picture above its label; the cells 143 pixels apart.
    const int x = (box[0] + box[2]) / 2, y = box[1] - 40;
    const auto item = [&](int index) { return QPoint(x + 143 * index, y); };
    // The tracks' rows lie a fixed distance below the bin's labels, whatever
    // height the tool bars above both take.
    const int mainAVRow = box[1] + 304, exAudio1Row = box[1] + 441;

    // A double click on the bin's empty place: the dialog adds both files.
    for (int click = 0; click < 2; ++click) {
        ASSERT_TRUE(screen->Pointer(x + 143 * 3, y, 1));
        ASSERT_TRUE(screen->Pointer(x + 143 * 3, y, 0));
    }
    // The labels of all items are found as one box: wide enough for three.
    std::optional<std::array<int, 4>> labels;
    ASSERT_TRUE(PumpUntil(
        [&] {
            labels = screen->Refresh() ? screen->Find(kLabel) : std::nullopt;
            return labels && (*labels)[2] - (*labels)[0] > 2 * 143;
        },
        30s))
        << "three items";

    // Each item pressed shows highlighted (its label inverted), then goes
    // out of the bin onto its row, carrying its file.
    const auto drag = [&](int index, const std::string& file, int rowY) {
        const QPoint at = item(index);
        ASSERT_TRUE(PumpUntil([&] { return memory_.Load(KOVA_DRAG_FLAG) == 0; }, 10s));
        ASSERT_TRUE(screen->Pointer(at.x(), at.y(), 0));
        ASSERT_TRUE(screen->Pointer(at.x(), at.y(), 1));
        EXPECT_TRUE(PumpUntil([&] { return screen->Refresh() && screen->Find(kLabel ^ 0xFFFFFF); }, 10s))
            << "highlighted while pressed";
        ASSERT_TRUE(screen->Pointer(at.x(), at.y() + 40, 1));
        ASSERT_TRUE(screen->Pointer(200, rowY - 30, 1));
        ASSERT_TRUE(screen->Pointer(200, rowY, 1));
        EXPECT_TRUE(PumpUntil([&] { return memory_.Load(KOVA_DRAG_FLAG) == 1; }, 20s)) << file << ": no drag";
        EXPECT_EQ(memory_.HeaderClip().file, file);
        ASSERT_TRUE(screen->Pointer(200, rowY + 2, 1));
        ASSERT_TRUE(screen->Pointer(200, rowY + 2, 0));
    };
    drag(1, clips[1], mainAVRow);
    drag(2, wave, exAudio1Row);
    EXPECT_TRUE(PumpUntil([&] { return screen->Refresh() && !screen->Find(kLabel ^ 0xFFFFFF); }, 10s))
        << "no highlight is left";
    save("koedit_bin_journey_dragged.png");

    // Saved at the close, the project holds the clip on Main AV and the
    // WAV on Ex Audio 1.
    EXPECT_TRUE(PostMessage(otherWindow, WM_CLOSE, 0, 0));
    int code = -1;
    ASSERT_TRUE(other->Wait(30s, &code));
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(frame_->OpenDocumentFile(project));
    const TimelineSection timeline = CaptureTimeline(view_->Timeline()->Sequence());
    ASSERT_EQ(timeline.tracks[kTrackMainAV].size(), 1u);
    EXPECT_EQ(timeline.tracks[kTrackMainAV][0].path, clips[1]);
    ASSERT_EQ(timeline.tracks[kTrackExAudio1].size(), 1u);
    EXPECT_EQ(timeline.tracks[kTrackExAudio1][0].path, wave);
}

// The view's edit commands from their keys in the running editor: each edit
// is one undo step and marks the project; Clear asks first; auto-arrange
// takes the bin's video items only; the context menus follow what lies under
// the pointer.
TEST_F(KoEditTest, EditCommandsRunFromTheirKeysEachOneUndoStep)
{
    const std::vector<std::string> c = WriteClips(Folders(), 3, 20);
    ASSERT_EQ(c.size(), 3u);
    const std::string wave = timelinetest::WriteWaveFile(Folders().Path("w.wav"), 48000, 1000, -1000);
    StartBoard("ntsc");
    OpenEditor("", true);
    ScriptDialogs(std::vector<DialogAnswer>{});
    ProjectCommands& project = view_->Project();
    TimelineWindow* timeline = view_->Timeline();
    CMltAvi& engine = timeline->Sequence();
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods) { QTest::keyClick(view_, k, mods); };
    const auto whole = [&](int i) { return c[i] + " 0-19"; };

    EXPECT_FALSE(frame_->Commands().Update(ui::ID_EDIT_CUT).enabled);
    EXPECT_FALSE(frame_->Commands().Update(ID_CLEAR_BIN).enabled);
    for (const std::string& clip : c)
        ASSERT_TRUE(timeline->AddClipToMainTrack(99, clip, -1, -1));
    EXPECT_TRUE(frame_->Commands().Update(ui::ID_EDIT_CUT).enabled);
    ASSERT_TRUE(project.Document().OnSaveDocument(Folders().Path("edits.dvc")));

    engine.GoToFrame(25);
    key(Qt::Key_X, Qt::ControlModifier); // Cut
    EXPECT_EQ(MainPaths(engine), (std::vector<std::string>{whole(0), whole(2)}));
    EXPECT_EQ(memory_.ClipboardClip().file, c[1]);
    EXPECT_TRUE(project.Document().IsModified());
    engine.GoToFrame(0);
    key(Qt::Key_V, Qt::ControlModifier); // Paste, in front of the clip at the position
    EXPECT_EQ(MainPaths(engine), (std::vector<std::string>{whole(1), whole(0), whole(2)}));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MainPaths(engine), (std::vector<std::string>{whole(0), whole(2)}));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MainPaths(engine), (std::vector<std::string>{whole(0), whole(1), whole(2)}));

    engine.GoToFrame(5);
    key(Qt::Key_Delete, Qt::NoModifier); // Delete leaves the clipboard as it was
    EXPECT_EQ(MainPaths(engine), (std::vector<std::string>{whole(1), whole(2)}));
    EXPECT_EQ(memory_.ClipboardClip().file, c[1]);
    engine.GoToFrame(8);
    key(Qt::Key_D, Qt::ControlModifier); // Separate
    EXPECT_EQ(MainPaths(engine), (std::vector<std::string>{c[1] + " 0-7", c[1] + " 8-19", whole(2)}));
    engine.GoToFrame(3);
    key(Qt::Key_O, Qt::ControlModifier); // Set out point
    EXPECT_EQ(MainPaths(engine), (std::vector<std::string>{c[1] + " 0-3", c[1] + " 8-19", whole(2)}));
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MainPaths(engine), (std::vector<std::string>{whole(1), whole(2)}));

    // Clear asks; No keeps the timeline, Yes clears it as one undo step.
    ScriptDialogs(std::vector<DialogAnswer>{{IDNO, {}}, {IDYES, {}}});
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(engine.GetMainCount(), 2u);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(engine.GetMainCount(), 0u);
    const auto asked = TakeDialogLog();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "This will delete all Timeline data settings. Continue?");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MainPaths(engine), (std::vector<std::string>{whole(1), whole(2)}));

    // Auto-arrange: the AVI of the bin in front of the clip at the position,
    // not the WAV; with only the WAV nothing changes and no undo step stays.
    ClipBinWindow* bin = view_->Bin();
    ASSERT_TRUE(bin->AddClip(wave, -1, -1, false));
    const std::size_t undoBefore = project.History().UndoCount();
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(engine.GetMainCount(), 2u);
    EXPECT_EQ(project.History().UndoCount(), undoBefore);
    ASSERT_TRUE(bin->AddClip(c[0], 4, 9, false));
    engine.GoToFrame(25);
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(MainPaths(engine), (std::vector<std::string>{whole(1), c[0] + " 4-9", whole(2)}));

    // The bin's menu by the item's kind; the timeline's for the entry under it.
    QPoint onItem;
    ASSERT_TRUE(bin->SelectAt(QPoint(20, 20)));
    onItem = bin->mapTo(view_, QPoint(20, 20));
    std::unique_ptr<QMenu> menu = view_->Edit().ContextMenuAt(onItem);
    ASSERT_NE(menu, nullptr);
    const QAction* open = ui::FindMenuAction(menu.get(), ID_BIN_OPEN_IN_SIBLING);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "Open K&oAudio"); // the WAV is the first item
    EXPECT_FALSE(ui::FindMenuAction(menu.get(), ID_BIN_ARRANGE)->isEnabled());
    view_->Edit().EndContextMenu();
    // A right click on the bin opens the menu over the view; Remove Clip
    // chosen there takes the item away.
    QTimer::singleShot(100, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            Save(popup, "koedit_bin_menu.png");
            popup->setActiveAction(ui::FindMenuAction(popup, ID_BIN_REMOVE_CLIP));
            QTest::keyClick(popup, Qt::Key_Return);
        }
    });
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20), bin->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(bin, &rightClick);
    ASSERT_EQ(bin->Items().size(), 1u);
    EXPECT_EQ(bin->Items()[0]->path, c[0]);
    const TimelineGeometry& g = timeline->Geometry();
    const QPoint onMain(g.FrameToX(22), g.HitBand(kTrackMainAV).top + 2);
    menu = view_->Edit().ContextMenuAt(timeline->mapTo(view_, onMain));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(ui::FindMenuAction(menu.get(), ui::ID_EDIT_CUT)->isEnabled());
    EXPECT_TRUE(ui::FindMenuAction(menu.get(), ID_CLIP_TRIM)->isEnabled());
    std::string path;
    DWORD in = 0, out = 0;
    ASSERT_TRUE(timeline->GetSelectedClip(&path, &in, &out));
    EXPECT_EQ(path + " " + std::to_string(in) + "-" + std::to_string(out), c[0] + " 4-9");
    view_->Edit().EndContextMenu();

    // Open KoVideo on the clip at the position: with no KoVideo beside the
    // program nothing starts and the board stays; a sibling already serving
    // the entry comes to the front and gets the board.
    setenv("KOVA_PROBE_LOG", Folders().Path("probe.log").c_str(), 1);
    engine.GoToFrame(2);
    ASSERT_TRUE(frame_->RunCommand(ID_CLIP_OPEN_IN_KOVIDEO));
    EXPECT_FALSE(view_->Released());
    EXPECT_EQ(memory_.Record(0).state, 0u);
    ASSERT_EQ(view_->Link().StartJob("koedit_sibling_probe", {kClipMainAV, 0, c[1], 0, 19, -1}), JobStart::Started);
    ASSERT_TRUE(PumpUntil([&] { return memory_.Record(0).Attached(); }));
    EXPECT_TRUE(frame_->Commands().Update(ID_CLOSE_EDIT_WINDOWS).enabled);
    ASSERT_TRUE(frame_->RunCommand(ID_CLIP_OPEN_IN_KOVIDEO));
    EXPECT_TRUE(view_->Released());
    ASSERT_TRUE(frame_->RunCommand(ID_CLOSE_EDIT_WINDOWS)); // Close all edit windows
    EXPECT_TRUE(WaitUntil([&] { return memory_.Record(0).state == 0; }, 5s));
    unsetenv("KOVA_PROBE_LOG");

    ScriptDialogs(std::vector<DialogAnswer>{{IDYES, {}}});
    key(Qt::Key_Delete, Qt::AltModifier); // Clear bin
    EXPECT_TRUE(bin->Items().empty());
    EXPECT_FALSE(frame_->Commands().Update(ID_CLEAR_BIN).enabled);
    EndDialogScript();
}

namespace {


// The red and blue differences at the middle of timeline frame f as ffmpeg
// decodes it.
std::pair<int, int> MiddleChroma(CMltAvi& engine, LONG f, const std::string& folder)
{
    engine.PrepareSequenceRun();
    mediatest::Frame frame(120000);
    EXPECT_TRUE(engine.ReadTimelineFrame(f, frame.data())) << f;
    const std::vector<BYTE> picture = rendertest::DecodeWithFfmpeg({frame}, folder);
    const std::size_t at = 240 * 1440 + 360 * 2; // 720 x 480, two bytes a pixel
    if (picture.size() < at + 4)
        return {-1, -1};
    return {picture[at + 3], picture[at + 1]};
}

} // namespace

// A double click on a timeline entry in the running editor: a video entry
// starts the stand-in KoVideo at the entry's in point on one record, a
// second double click while it starts or once it attached takes no other; a
// colour clip entry opens the colour dialog instead, whose new colours reach
// the rendered frames as one undo step, and Cancel changes nothing.
TEST_F(KoEditTest, TimelineSiblingOrColourDialogFromADoubleClick)
{
    std::vector<std::string> c;
    ASSERT_NO_FATAL_FAILURE(OpenEditorWithClips(1, 20, c));
    TimelineWindow* timeline = view_->Timeline();
    CMltAvi& engine = timeline->Sequence();
    const std::string red = FormatColorClipName({1, {0x0000FF}, 0});
    const std::string blue = FormatColorClipName({1, {0xFF0000}, 0});
    ASSERT_TRUE(timeline->AppendMainClipByKind(c[0], 3, 19, nullptr));
    ASSERT_TRUE(timeline->AppendMainClipByKind(red, 0, 14, nullptr));
    ASSERT_EQ(engine.GetFrameCount(), 32);
    timeline->FitScale(); // both entries in sight
    const TimelineGeometry& g = timeline->Geometry();
    const auto doubleClick = [&](LONG f) {
        QTest::mouseDClick(timeline, Qt::LeftButton, {}, QPoint(g.FrameToX(f) + 1, g.TrackTop(kTrackMainAV) + 40));
    };

    // The view's link starts the probe in KoVideo's place.
    std::vector<std::string> programs;
    view_->Link() = SiblingLink(memory_, frame_->Hwnd(),
                                [&programs](const std::string& program, const std::vector<std::string>& args) {
                                    programs.push_back(program);
                                    return StartSiblingProgram("koedit_sibling_probe", args);
                                });
    setenv("KOVA_PROBE_LOG", Folders().Path("probe.log").c_str(), 1);
    doubleClick(5);
    ASSERT_EQ(programs, std::vector<std::string>{"kovideo"});
    EXPECT_TRUE(view_->Released());
    const LinkRecord started = memory_.Record(0);
    EXPECT_EQ(started.clipType, static_cast<DWORD>(kClipMainAV));
    EXPECT_EQ(started.clipIndex, 0u);
    EXPECT_EQ(started.file, c[0]);
    doubleClick(6);
    // The probe attaches its window and then writes what it found.
    ASSERT_TRUE(PumpUntil([&] { return memory_.Record(0).Attached() && ProbeLog().size() >= 2; }));
    doubleClick(7);
    EXPECT_EQ(programs.size(), 1u);
    EXPECT_EQ(memory_.Record(1).state, 0u);
    // The probe trims the record once it attached: the in and out it found
    // are the ones the editor wrote.
    const std::vector<std::string> log = ProbeLog();
    EXPECT_EQ(log[0], "args /335 3");
    EXPECT_EQ(log[1], "attached 0 3 19 " + c[0]);
    unsetenv("KOVA_PROBE_LOG");

    // The colour clip entry: frames 17 to 31.
    const std::string scratch = Folders().Path("decode");
    std::filesystem::create_directories(scratch);
    const auto [redV, redU] = MiddleChroma(engine, 24, scratch);
    ASSERT_GT(redV, 200);
    ProjectCommands& project = view_->Project();
    const std::size_t undoBefore = project.History().UndoCount();
    AnswerNextDialog<ColorClipDialog>(IDCANCEL);
    doubleClick(24);
    EXPECT_EQ(project.History().UndoCount(), undoBefore);
    EXPECT_EQ(MiddleChroma(engine, 24, scratch), std::make_pair(redV, redU));

    LONG shownDuration = 0;
    AnswerNextDialog<ColorClipDialog>(IDOK, [&](ColorClipDialog& d) {
        shownDuration = d.duration;
        d.settings.colors[0] = 0xFF0000;
        d.duration = 3; // the entry keeps its own length
    });
    doubleClick(24);
    EXPECT_EQ(shownDuration, 15);
    EXPECT_EQ(project.History().UndoCount(), undoBefore + 1);
    EXPECT_TRUE(project.Document().IsModified());
    EXPECT_EQ(MainPaths(engine)[1].substr(0, blue.size() + 1), blue + " ");
    EXPECT_EQ(engine.GetCurrentFrame(), 17);
    const auto [blueV, blueU] = MiddleChroma(engine, 24, scratch);
    EXPECT_LT(blueV, 160);
    EXPECT_GT(blueU, 200);

    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MainPaths(engine)[1].substr(0, red.size() + 1), red + " ");
    EXPECT_EQ(MiddleChroma(engine, 24, scratch), std::make_pair(redV, redU));
}

// Add color clip with a settings file holding a colour count or direction
// out of range (damaged, or written by hand): the dialog starts from the
// nearest count and the first direction, and the bin gets a colour clip
// whose name reads back as those, never a name no colour clip has.
TEST_F(KoEditTest, AColourClipFromDamagedSettingsIsAColourClipOfTheNearestValues)
{
    StartBoard("ntsc");
    OpenEditor("", true);
    struct Case {
        const char* count;
        const char* direction;
        int shownCount, shownDirection;
    } cases[] = {{"3", "7", 3, 7}, {"9", "3", 4, 3}, {"-2", "12", 1, 0}, {"2", "-1", 2, 0}, {"x", "", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.count) + " " + c.direction);
        WritePrivateProfileString("Config", "ColorClip_Size", c.count, kEditorProfile);
        WritePrivateProfileString("Config", "ColorClip_Direction", c.direction, kEditorProfile);
        ColorClipSettings shown;
        AnswerNextDialog<ColorClipDialog>(IDOK, [&](ColorClipDialog& d) { shown = d.settings; });
        ASSERT_TRUE(frame_->RunCommand(ID_BIN_ADD_COLOR_CLIP));
        EXPECT_EQ(shown.count, c.shownCount);
        EXPECT_EQ(shown.direction, c.shownDirection);
        ColorClipSettings added;
        ASSERT_FALSE(view_->Bin()->Items().empty());
        const std::string name = view_->Bin()->Items().back()->path;
        ASSERT_TRUE(ParseColorClipName(name, added)) << name;
        EXPECT_EQ(added.count, c.shownCount);
        EXPECT_EQ(added.direction, c.shownDirection);
        EXPECT_EQ(GetPrivateProfileInt("Config", "ColorClip_Direction", -9, kEditorProfile),
                  static_cast<UINT>(c.shownDirection));
    }
}

// Ctrl+J: off with an empty timeline; on OK the jump dialog's frame becomes
// the timeline's position, shown on the position slider and in the visible
// range.
TEST_F(KoEditTest, JumpKeyMovesTheTimelineToTheDialogsFrame)
{
    std::vector<std::string> c;
    ASSERT_NO_FATAL_FAILURE(OpenEditorWithClips(3, 20, c));
    EXPECT_FALSE(frame_->Commands().Update(ID_TIMELINE_JUMP).enabled);
    TimelineWindow* timeline = view_->Timeline();
    for (const std::string& clip : c)
        ASSERT_TRUE(timeline->AddClipToMainTrack(99, clip, -1, -1));
    ASSERT_TRUE(frame_->Commands().Update(ID_TIMELINE_JUMP).enabled);
    timeline->SetScale(1); // one frame a cell: the far end lies out of sight

    const TimelineGeometry& g = timeline->Geometry();
    ASSERT_LT(g.VisibleCells(), 57);
    LONG offered = -1;
    // Typed as a user would: closing the dialog applies the edit that has
    // the focus, whichever of the two it is.
    AnswerNextDialog<JumpDialog>(IDOK, [&](JumpDialog& d) {
        offered = d.maximumFrame;
        d.ItemAs<QLineEdit>(JumpDialog::IDC_TIMECODE)->setText("57");
        d.ItemAs<QLineEdit>(JumpDialog::IDC_FRAME)->setText("57");
        d.currentFrame = 57;
    });
    QTest::keyClick(view_, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(offered, 59);
    EXPECT_EQ(timeline->Sequence().GetCurrentFrame(), 57);
    EXPECT_EQ(frame_->PositionSlider()->value(), 57);
    EXPECT_LE(g.FirstFrame(), 57u);
    EXPECT_GT(g.FirstFrame() + static_cast<DWORD>(g.VisibleCells()) * g.FramesPerCell(), 57u);
}
