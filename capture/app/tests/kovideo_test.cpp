// KoVideo against a private board service on Qt's offscreen platform: its
// windows built in this process, driven with Qt Test's events and the
// dialog script: capture from the deck into numbered AVI files (read back
// with ffprobe and against the tape), capture from a paused deck, the
// editor's clip job with the trim sent back and the board handed over, the
// preview against ffmpeg's decode, and the real program's start lock.
#include "avitest.h"
#include "kovideo/commandids.h"
#include "mediatest.h"

#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "kovideo/deckctrl.h"
#include "mainframe.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "media/enginemessages.h"
#include "media/timecode.h"
#include "platform/dialogscript.h"
#include "platform/lasterror.h"
#include "platform/ownerword.h"
#include "platform/profile.h"
#include "platform/ui/commandids.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/window.h"
#include "settings.h"
#include "suite/bitmapbutton.h"
#include "suite/siblinglink.h"
#include "videoapp.h"
#include "videodoc.h"
#include "videoview.h"

#include "kova/picturecheck.h"
#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <optional>

using namespace kovideo;
using namespace std::chrono_literals;
using kova::test::PumpUntil;
using kova::test::WaitUntil;

#include "kovideotest.h"

namespace {

using kovideo::test::kOutput;
using kovideo::test::KoVideoTest;

TEST_F(KoVideoTest, CaptureWritesNumberedClipsOfTheTapesFrames)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(15));
    const std::string clips = CaptureNewClipsInto("clips", 45);
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    // The preview runs through the overlay while the clips are captured.
    ASSERT_TRUE(view_->Overlay().Active());
    ASSERT_NO_FATAL_FAILURE(PlayTape());
    // The status display follows the deck: its mode, the tape's time code.
    ASSERT_TRUE(PumpUntil([&] { return view_->Status().deckMode == "PLAY BACK"; }));
    ASSERT_TRUE(PumpUntil([&] { return view_->Status().tapeTime != "--:--:--:--"; }));
    EXPECT_TRUE(PumpUntil([&] { return view_->Status().deckAudio == "48 kHz 16 Bit"; }, 5s))
        << view_->Status().deckAudio;

    for (int clip = 1; clip <= 2; ++clip) {
        ASSERT_NO_FATAL_FAILURE(PlayFromStart());
        ASSERT_TRUE(PumpUntil([&] { return view_->PreviewShowing(); }, 60s));
        ASSERT_NO_FATAL_FAILURE(Click(ID_CAPTURE));
        ASSERT_TRUE(PumpUntil([&] { return view_->CaptureRunning(); }, 5s));
        if (clip == 1) {
            ASSERT_TRUE(PumpUntil([&] { return view_->Engine().GetDisplayFrame() > 10; }));
            Save(frame_, "kovideo_capturing.png");
        }
        ASSERT_TRUE(PumpUntil([&] { return !view_->CaptureRunning(); }, 120s));
        char name[32];
        std::snprintf(name, sizeof name, "/Clip%04d.avi", clip);
        EXPECT_EQ(app_->Document()->PathName(), clips + name);
        ExpectTapeFrames(clips + name, 45);
        // The captured clip is loaded, in and out covering it.
        EXPECT_EQ(view_->Engine().GetFrameCount(), 45);
        EXPECT_EQ(view_->InPoint(), 0);
        EXPECT_EQ(view_->OutPoint(), 44);
        EXPECT_EQ(view_->Slider()->SelectionEnd(), 44);
    }
    Save(frame_, "kovideo_captured.png");

    // Without automatic names an existing target is asked about; No leaves
    // the view as it was.
    ASSERT_TRUE(frame_->RunCommand(ID_OPTIONS_AUTO_NAMES));
    view_->Engine().SetCurrentFrame(5);
    ASSERT_NO_FATAL_FAILURE(Click(ID_PLAY_SET_IN));
    ASSERT_TRUE(PumpUntil([&] { return view_->InPoint() == 5; }, 5s));
    view_->Engine().SetCurrentFrame(9);
    ASSERT_NO_FATAL_FAILURE(Click(ID_PLAY_SET_OUT));
    ASSERT_TRUE(PumpUntil([&] { return view_->OutPoint() == 9; }, 5s));
    TakeDialogs();
    AnswerDialogs({{IDNO, {}}});
    ASSERT_NO_FATAL_FAILURE(Click(ID_CAPTURE));
    std::vector<DialogRecord> asked;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (DialogRecord& r : TakeDialogs())
                asked.push_back(r);
            return !asked.empty();
        },
        5s));
    QTest::qWait(200);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, clips + "/Clip0002.avi\nThis file already exists.\n\nOverwrite existing file?");
    EXPECT_FALSE(view_->CaptureRunning());
    EXPECT_EQ(view_->InPoint(), 5);
    EXPECT_EQ(view_->OutPoint(), 9);
    EXPECT_EQ(view_->Slider()->SelectionStart(), 5);
    EXPECT_EQ(view_->Engine().GetFrameCount(), 45);

    // The transport buttons around in 5 and out 9 of the 45 frames.
    struct Step {
        LONG from;
        int command;
        LONG to;
    };
    const Step steps[] = {{7, ID_PLAY_NEXT_CLIP, 9},   {9, ID_PLAY_NEXT_CLIP, 44},  {3, ID_PLAY_NEXT_CLIP, 5},
                          {44, ID_PLAY_PREV_CLIP, 9},  {7, ID_PLAY_PREV_CLIP, 5},   {5, ID_PLAY_PREV_CLIP, 0},
                          {20, ID_PLAY_TOP_FRAME, 0},  {20, ID_PLAY_END_FRAME, 44}, {20, ID_PLAY_NEXT_FRAME, 21},
                          {20, ID_PLAY_PREV_FRAME, 19}};
    for (const Step& s : steps) {
        view_->Engine().SetCurrentFrame(s.from);
        ASSERT_NO_FATAL_FAILURE(Click(s.command));
        EXPECT_TRUE(PumpUntil([&] { return view_->Engine().GetCurrentFrame() == s.to; }, 5s))
            << s.command << " from " << s.from << " reached " << view_->Engine().GetCurrentFrame();
    }
}

TEST_F(KoVideoTest, CaptureOverTheOpenClipReplacesIt)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(10));
    EndCapturesAt(30);
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    // A clip of the tape's first 20 frames in the play list, open with in 5
    // and out 9.
    BuildAviHeader();
    const std::string clip = Folders().Path("Clip0001.avi");
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
    ASSERT_NE(mediatest::WriteClipFile(clip, {tape.begin(), tape.begin() + 20}), 0u);
    ASSERT_NE(view_->PlayList()->AddClip(clip), nullptr);
    ASSERT_TRUE(app_->Document()->OnOpenDocument(clip));
    view_->Engine().SetCurrentFrame(5);
    QTest::keyClick(view_, Qt::Key_I, Qt::ControlModifier);
    view_->Engine().SetCurrentFrame(9);
    QTest::keyClick(view_, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(view_->InPoint(), 5);
    ASSERT_EQ(view_->OutPoint(), 9);
    ASSERT_NO_FATAL_FAILURE(PlayTape());

    // Stopped (the clip stays open, no longer shown on the board), Ctrl+R
    // finds the file in the play list: refused before any question, with
    // the clip, its marks and the file as they were.
    QTest::keyClick(view_, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return view_->Engine().GetOutputState() == 0; }, 5s));
    ASSERT_TRUE(view_->Engine().IsOpen());
    std::vector<DialogRecord> asked;
    ScriptDialogs([&](const DialogRecord& r) {
        asked.push_back(r);
        return DialogAnswer{IDYES, {}};
    });
    QTest::keyClick(view_, Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "The process cannot access the file because it is being used by another process.");
    EXPECT_FALSE(view_->CaptureRunning());
    EXPECT_EQ(view_->InPoint(), 5);
    EXPECT_EQ(view_->OutPoint(), 9);
    EXPECT_EQ(view_->Engine().GetFrameCount(), 20);

    // Its entry deleted, Ctrl+R asks about the clip, and Yes captures over it.
    view_->PlayList()->Select(view_->PlayList()->GetClipAt(0));
    QTest::keyClick(view_, Qt::Key_Delete);
    ASSERT_EQ(view_->PlayList()->GetCount(), 0);
    asked.clear();
    QTest::keyClick(view_, Qt::Key_R, Qt::ControlModifier);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].text, clip + "\nThis file already exists.\n\nOverwrite existing file?");
    ASSERT_TRUE(PumpUntil([&] { return view_->CaptureRunning(); }, 5s));
    ASSERT_TRUE(PumpUntil([&] { return !view_->CaptureRunning(); }, 120s));
    EndDialogScript();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text.rfind("Total Time : ", 0), 0u) << asked[1].text;
    ExpectTapeFrames(clip, 30);
    EXPECT_EQ(view_->Engine().GetFrameCount(), 30);
    EXPECT_EQ(view_->InPoint(), 0);
    EXPECT_EQ(view_->OutPoint(), 29);
}

TEST_F(KoVideoTest, CaptureFromAPausedDeckStartsAtTheDecksFrame)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(12));
    EndCapturesAt(20);
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(PlayTape());
    ASSERT_TRUE(PumpUntil([] { return KdvGetTimecodeNoWait() != 0xFFFFFFFF && ZELGetMonitoredFrame() > 150; }));
    ASSERT_NO_FATAL_FAILURE(Deck(138)); // pause
    ASSERT_TRUE(PumpUntil([&] { return KdvDeckStatus() == 10 && view_->Status().deckMode == "PLAY BACK PAUSE"; }));
    QTest::qWait(300);
    short h = 0, m = 0, s = 0, f = 0;
    KdvGetTimecodePtr(&h, &m, &s, &f);
    const LONG paused = TimecodeToFrameIn(h, m, s, f, 30, FALSE);
    ASSERT_GT(paused, 0);

    const std::string target = Folders().Path("paused.avi");
    app_->Document()->SetPathName(target);
    ASSERT_NO_FATAL_FAILURE(Click(ID_CAPTURE));
    ASSERT_TRUE(PumpUntil([&] { return view_->CaptureRunning(); }, 5s));
    EXPECT_EQ(view_->Engine().GetJobMode(), kJobDeckCapture);
    ASSERT_TRUE(PumpUntil([&] { return !view_->CaptureRunning(); }, 120s));
    const std::size_t start = ExpectTapeFrames(target, 20);
    // The tape's frame n carries time code n.
    EXPECT_EQ(static_cast<LONG>(start), paused);
}

// The folder of the clips goes away (a drive taken out) after a capture:
// capturing again, into the open clip's name whose file went with it, says
// the system cannot find the path, leaves no job running and keeps the
// board; once the folder is back the same command captures that clip anew.
TEST_F(KoVideoTest, CaptureIntoAFolderThatWentAwaySaysThePathIsMissing)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(15));
    const std::string clips = CaptureNewClipsInto("drive", 20);
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    std::vector<std::string> said;
    ScriptDialogs([&](const DialogRecord& r) {
        said.push_back(r.text);
        return DialogAnswer{IDOK, {}};
    });
    const auto capture = [&] {
        ASSERT_NO_FATAL_FAILURE(PlayFromStart());
        ASSERT_TRUE(PumpUntil([&] { return view_->PreviewShowing(); }, 60s));
        said.clear();
        ASSERT_NO_FATAL_FAILURE(Click(ID_CAPTURE));
        ASSERT_TRUE(PumpUntil([&] { return !view_->CaptureRunning() && !said.empty(); }, 120s));
    };
    ASSERT_NO_FATAL_FAILURE(capture());
    ExpectTapeFrames(clips + "/Clip0001.avi", 20);

    std::filesystem::remove_all(clips);
    ASSERT_NO_FATAL_FAILURE(capture());
    EXPECT_EQ(said, std::vector<std::string>{"The system cannot find the path specified."});
    EXPECT_FALSE(view_->Engine().IsBusy());
    EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());

    std::filesystem::create_directory(clips);
    ASSERT_NO_FATAL_FAILURE(capture());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("Total Time : ", 0), 0u) << said[0];
    EXPECT_EQ(app_->Document()->PathName(), clips + "/Clip0001.avi");
    ExpectTapeFrames(clips + "/Clip0001.avi", 20);
    EndDialogScript();
}

TEST_F(KoVideoTest, EditorJobShowsTheFrameAndSendsTheTrimBackThenHandsTheBoardOver)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(4));
    // The bin clip: 90 frames captured from the tape.
    BindEngineToDeviceLibrary();
    SelectDvStandard();
    const std::string clip = Folders().Path("bin clip.avi");
    ASSERT_NO_FATAL_FAILURE(PlayTape());
    {
        CAVIThread capture;
        capture.SetFrameLimit(90);
        ASSERT_TRUE(mediatest::RunJobToEnd(capture, kJobCapture, clip, kCaptureEndedCommand, 60s));
        ASSERT_EQ(capture.GetFrameCount(), 90);
    }
    ASSERT_NO_FATAL_FAILURE(Deck(130)); // stop
    TakeDialogs();

    // The editor: its window, its link and its bin item.
    std::pair<LONG, LONG> binItem{10, 50};
    std::optional<koedit::SiblingLink> link;
    const HWND editor = RegisterWindow("KoEdit", "KoEdit", [&](HWND, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_COMMAND && LOWORD(static_cast<DWORD>(wParam)) == koedit::KovaLinkUpdateNotify)
            link->ApplyUpdates([&](const koedit::LinkRecord& r) { binItem = {r.in, r.out}; });
        return LRESULT(0);
    });
    ASSERT_NE(editor, 0u);
    memory_.SetTargetWindow(editor);
    std::vector<std::string> started;
    link.emplace(
        memory_, editor,
        [&](const std::string& program, const std::vector<std::string>& args) {
            started = args;
            started.insert(started.begin(), program);
            return getpid();
        },
        [](pid_t) { return false; });
    ASSERT_EQ(link->StartJob("kovideo", {koedit::kClipBin, 3, clip, 10, 50, 20}), koedit::JobStart::Started);
    ASSERT_EQ(started, (std::vector<std::string>{"kovideo", "/335", "20"}));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo(ParseCommandLine(RawCommandLine(started))));

    // Attached to the record, at frame 20, with the record's in and out.
    const int index = static_cast<int>(memory_.NextRecordIndex());
    EXPECT_EQ(memory_.RecordState(index), frame_->Hwnd());
    EXPECT_TRUE(view_->Linked());
    EXPECT_EQ(view_->Engine().GetCurrentFrame(), 20);
    EXPECT_EQ(view_->InPoint(), 10);
    EXPECT_EQ(view_->OutPoint(), 50);
    EXPECT_EQ(view_->Slider()->SelectionStart(), 10);
    EXPECT_EQ(view_->size(), QSize(480, 503));
    Save(frame_, "kovideo_editor_job.png");

    // The user sets in at 20 and out five frames on, and sends the trim.
    ASSERT_NO_FATAL_FAILURE(Click(ID_PLAY_SET_IN));
    for (int i = 0; i < 5; ++i)
        ASSERT_NO_FATAL_FAILURE(Click(ID_PLAY_NEXT_FRAME));
    ASSERT_TRUE(PumpUntil([&] { return view_->Engine().GetCurrentFrame() == 25; }));
    ASSERT_NO_FATAL_FAILURE(Click(ID_PLAY_SET_OUT));
    ASSERT_NO_FATAL_FAILURE(Click(ID_PLAY_SEND_IN_OUT));
    ASSERT_TRUE(PumpUntil([&] { return binItem == std::make_pair(LONG(20), LONG(25)); }, 10s));
    EXPECT_EQ(memory_.Record(index).changed, 0u); // the editor took it

    // KoVideo gave the board up to the editor, which takes it.
    EXPECT_TRUE(view_->Suspended());
    EXPECT_EQ(memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG), 1u);
    EXPECT_NE(GetCallbackWindowHandle(), frame_->Hwnd());
    memory_.AddUser();
    memory_.Store(koedit::KOVA_BOARD_RELEASED_FLAG, 0);

    // Back to KoVideo: it waits while the editor holds the board, and takes
    // it once the editor freed it.
    view_->ResumePreview();
    EXPECT_TRUE(view_->RestartPending());
    QTest::qWait(500);
    EXPECT_TRUE(view_->RestartPending());
    memory_.Store(koedit::KOVA_BOARD_RELEASED_FLAG, 1);
    const auto freed = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return !view_->RestartPending(); }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - freed, 5s);
    EXPECT_EQ(memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG), 0u);
    EXPECT_EQ(GetCallbackWindowHandle(), frame_->Hwnd());
    memory_.RemoveUser();

    // The editor's own change of the trim reaches KoVideo.
    EXPECT_TRUE(link->SendTrim(koedit::kClipBin, 3, clip, 30, 40, 3000));
    ASSERT_TRUE(PumpUntil([&] { return view_->InPoint() == 30 && view_->OutPoint() == 40; }, 5s));

    // Ctrl+U sends the trim back as the button does.
    view_->Engine().SetCurrentFrame(33);
    ASSERT_NO_FATAL_FAILURE(Click(ID_PLAY_SET_IN));
    ASSERT_TRUE(PumpUntil([&] { return view_->InPoint() == 33; }, 5s));
    QTest::keyClick(view_, Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(PumpUntil([&] { return binItem == std::make_pair(LONG(33), LONG(40)); }, 10s))
        << binItem.first << "-" << binItem.second;
    EXPECT_TRUE(view_->Suspended());

    // Closing KoVideo frees the record.
    frame_->close();
    EXPECT_EQ(memory_.RecordState(index), 0u);
    DestroyWindow(editor);
}

TEST_F(KoVideoTest, BadJobIndexIsNoJobAndALongPathIsNotSentCutShort)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    memory_.SetNextRecordIndex(16);
    CommandLine line;
    line.mode = StartMode::EditorJob;
    line.jobFrame = 5;
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo(line));
    EXPECT_FALSE(view_->Linked());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(memory_.RecordState(i), 0u) << i;

    // Not linked, the answer goes through the header; a path of 256 bytes
    // or more does not fit its field and is not sent.
    BindEngineToDeviceLibrary();
    ASSERT_NO_FATAL_FAILURE(PlayTape());
    std::string folder = Folders().Path(std::string(200, 'd'));
    std::filesystem::create_directory(folder);
    const std::string longPath = folder + "/" + std::string(60, 'c') + ".avi";
    {
        CAVIThread capture;
        capture.SetFrameLimit(10);
        ASSERT_TRUE(mediatest::RunJobToEnd(capture, kJobCapture, longPath, kCaptureEndedCommand, 60s));
    }
    ASSERT_NO_FATAL_FAILURE(Deck(130));
    TakeDialogs();
    ASSERT_GE(longPath.size(), 256u);
    ASSERT_TRUE(app_->Document()->OnOpenDocument(longPath));
    memory_.SetTargetWindow(0x1234);
    ASSERT_NO_FATAL_FAILURE(Click(ID_PLAY_SEND_IN_OUT));
    QTest::qWait(200);
    QApplication::processEvents();
    EXPECT_EQ(memory_.HeaderClip().sender, 0u);
    EXPECT_EQ(memory_.HeaderClip().file, "");
    memory_.SetTargetWindow(0);
}

// The overlay's picture, its destination and key as the display shows them.
struct OverlaySeen {
    QImage picture;
    QRect destination;
    DWORD key = 0;
};
std::optional<OverlaySeen> ReadOverlay()
{
    KovaddShown shown;
    if (!KovaddReadShown(shown))
        return std::nullopt;
    const RECT& d = shown.destination;
    return OverlaySeen{
        QImage(reinterpret_cast<const uchar*>(shown.pixels.data()), shown.width, shown.height, QImage::Format_ARGB32)
            .copy(),
        QRect(d.left, d.top, d.right - d.left, d.bottom - d.top), shown.colorKey};
}

TEST_F(KoVideoTest, PreviewShowsTheDecksFramesLetterboxedForAWideTape)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(10, {"--wide"}));
    // Each frame goes to the next quarter of the overlay's surface.
    WritePrivateProfileString("KOVA", "FlipDD", "1", "tirvane.ini");
    EndCapturesAt(30);
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_TRUE(view_->Overlay().Active());
    EXPECT_EQ(view_->Overlay().Kind(), 2);
    ASSERT_NO_FATAL_FAILURE(PlayTape());
    ASSERT_TRUE(PumpUntil([&] { return view_->PreviewShowing() && view_->Status().live; }));
    ASSERT_NO_FATAL_FAILURE(Deck(138));
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 10; }));
    const DWORD start = ZELGetMonitoredFrame();
    ASSERT_TRUE(PumpUntil([&] { return ZELGetMonitoredFrame() > start + 8; }));
    const std::string paused = HoldMonitoredFrame();
    ASSERT_FALSE(paused.empty());
    // The overlay shows the frame over the letterboxed picture, which the
    // view paints in the probed key (0x010000, 0xRRGGBB on the display).
    EXPECT_EQ(view_->PictureArea(), QRect(0, 45, 480, 270));
    std::optional<OverlaySeen> seen = ReadOverlay();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->key, 0x000001u);
    EXPECT_EQ(seen->destination, QRect(view_->mapToGlobal(QPoint(0, 45)), QSize(480, 270)));
    EXPECT_EQ(seen->picture.size(), QSize(360, 240));
    EXPECT_LT(kova::test::PictureError(seen->picture, Folders().Path("shown.dv"), Folders().Path("shown.rgb")), 6.0);
    EXPECT_EQ(view_->grab(QRect(200, 150, 1, 1)).toImage().pixel(0, 0) & 0xFFFFFF, 0x000001u);
    Save(frame_, "kovideo_preview_wide.png");

    // Given up, the overlay goes and the view draws its picture itself;
    // taken back, the overlay shows the deck's frames again.
    view_->SuspendPreview();
    EXPECT_FALSE(view_->Overlay().Active());
    EXPECT_FALSE(ReadOverlay());
    view_->ResumePreview();
    ASSERT_TRUE(PumpUntil([&] { return view_->Overlay().Active() && view_->PreviewShowing(); }, 10s));
    ASSERT_TRUE(ReadOverlay());

    // The capture command runs beside the overlay: the clip holds the
    // tape's frames while the overlay goes on showing the deck's.
    ASSERT_NO_FATAL_FAILURE(PlayTape());
    // A deck leaving its pause still sends the paused frame for a while:
    // the capture starts once the board's frames move.
    ASSERT_TRUE(PumpUntil([&] {
        const BYTE* latest = ZELGetMonitoredFrameAddr(ZELGetMonitoredFrame() - 1);
        return latest && std::memcmp(latest, paused.data(), paused.size()) != 0;
    }));
    const std::string clip = Folders().Path("wide.avi");
    app_->Document()->SetPathName(clip);
    ASSERT_NO_FATAL_FAILURE(Click(ID_CAPTURE));
    ASSERT_TRUE(PumpUntil([&] { return view_->CaptureRunning(); }, 5s));
    EXPECT_EQ(view_->Engine().GetJobMode(), kJobCapture);
    ASSERT_TRUE(PumpUntil([&] { return view_->Engine().GetDisplayFrame() > 10; }));
    ASSERT_TRUE(view_->Overlay().Active());
    seen = ReadOverlay();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->destination, QRect(view_->mapToGlobal(QPoint(0, 45)), QSize(480, 270)));
    Save(frame_, "kovideo_overlay_capturing.png");
    ASSERT_TRUE(PumpUntil([&] { return !view_->CaptureRunning(); }, 120s));
    ExpectTapeFrames(clip, 30);
    EXPECT_TRUE(view_->Overlay().Active());

    // Tool tips: a view button's, and the deck panel's button under the pointer.
    EXPECT_EQ(view_->Button(ID_CAPTURE)->toolTip(), "Capture");
    EXPECT_EQ(view_->Button(ID_PLAY_NEXT_CLIP)->toolTip(), "Next clip");
    const auto hover = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, view_->DeckPanel()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view_->DeckPanel(), &move);
        return view_->DeckPanel()->toolTip();
    };
    EXPECT_EQ(hover(QPoint(55, 71)), "Play");
    EXPECT_EQ(hover(QPoint(10, 90)), "Sync Rec");

    // The About box's values, read while it shows.
    std::vector<QString> about;
    QTimer::singleShot(100, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "AboutBox" && w->isVisible()) {
                auto* box = static_cast<ui::Dialog*>(w);
                about = {box->windowTitle(), box->ItemText(1074), box->ItemText(1072), box->ItemText(1073)};
                Save(w, "kovideo_about.png");
                box->done(IDOK);
            }
    });
    EXPECT_TRUE(frame_->RunCommand(ui::ID_APP_ABOUT));
    ASSERT_EQ(about.size(), 4u);
    EXPECT_EQ(about[0], "Version Information");
    EXPECT_TRUE(about[1].endsWith(" KB")) << about[1].toStdString();
    EXPECT_TRUE(about[2].endsWith(" KB (" + QDir::currentPath() + ")")) << about[2].toStdString();
    EXPECT_TRUE(about[3].endsWith(" frame ]")) << about[3].toStdString();

    // The session ends: the view stops and gives the board and overlay up.
    frame_->EndSession();
    EXPECT_FALSE(view_->Overlay().Active());
    EXPECT_NE(GetCallbackWindowHandle(), frame_->Hwnd());
    EXPECT_EQ(memory_.Load(koedit::KOVA_USER_COUNT), 0u);
}

TEST_F(KoVideoTest, StartLockRefusesASecondStartWithoutAMessage)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_TRUE(OwnerWordClaim(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
    std::vector<std::string> env = ChildDialogEnvironment({});
    env.push_back("QT_QPA_PLATFORM=offscreen");
    kova::test::ChildProcess second = kova::test::ChildProcess::Spawn("kovideo", {}, env);
    int code = -1;
    ASSERT_TRUE(second.Wait(20s, &code));
    EXPECT_NE(code, 0);
    EXPECT_TRUE(ChildDialogs().empty());
    OwnerWordRelease(memory_.Word(koedit::KOVA_START_LOCK_FLAG));

    // Free again: the real program starts, paints, releases the lock, and
    // a close ends it with its user count given back.
    kova::test::ChildProcess first = kova::test::ChildProcess::Spawn("kovideo", {}, env);
    ASSERT_TRUE(WaitUntil([&] { return GetCallbackWindowHandle() != 0; }));
    EXPECT_FALSE(OwnerWordIsSet(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
    EXPECT_EQ(memory_.Load(koedit::KOVA_USER_COUNT), 1u);
    EXPECT_TRUE(PostMessage(GetCallbackWindowHandle(), WM_CLOSE, 0, 0));
    ASSERT_TRUE(first.Wait(20s, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(memory_.Load(koedit::KOVA_USER_COUNT), 0u);
}

// A clip that is not there to open (gone, or a folder in its place), named
// on the command line or dropped on the window: the program says it could not
// open it, naming it; started with it, it then ends and frees the start lock.
TEST_F(KoVideoTest, AClipThatCannotBeOpenedIsNamedInAMessage)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    const std::string gone = Folders().Path("gone.avi"), folder = Folders().Path("folder.avi");
    std::filesystem::create_directory(folder);
    std::vector<std::string> env = ChildDialogEnvironment({{IDOK, {}}});
    env.push_back("QT_QPA_PLATFORM=offscreen");
    for (const std::string& path : {gone, folder}) {
        SCOPED_TRACE(path);
        kova::test::ChildProcess started = kova::test::ChildProcess::Spawn("kovideo", {path}, env);
        int code = -1;
        ASSERT_TRUE(started.Wait(20s, &code));
        EXPECT_NE(code, 0);
        EXPECT_FALSE(OwnerWordIsSet(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
    }
    std::vector<std::string> said;
    for (const DialogRecord& r : ChildDialogs())
        said.push_back(r.text);
    EXPECT_EQ(said, (std::vector<std::string>{"Failed to open document.\n" + gone,
                                              "Failed to open document.\n" + folder}));

    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    const std::string clip = Folders().Path("clip.avi");
    ASSERT_NO_FATAL_FAILURE(OpenTenFrameClip(clip));
    // A name too long for the system, as a drop from another program may carry.
    const std::string tooLong = Folders().Path(std::string(300, 'n').append(".avi"));
    for (const std::string& path : {folder, tooLong}) {
        SCOPED_TRACE(path.size());
        DropOnFrame(path);
        const std::vector<DialogRecord> said = TakeDialogs();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].text, "Failed to open document.\n" + path);
    }
    EXPECT_EQ(app_->Document()->PathName(), clip);
    EXPECT_EQ(view_->Engine().GetFrameCount(), 10);
}

// A clip of another kind dragged from the editor's bin (a still, a WAVE) is
// refused by the engine; the clip shown before is then let go with it, so that
// the view never plays or answers with a clip other than the one it names.
TEST_F(KoVideoTest, AClipOfAnotherKindDroppedFromTheEditorLeavesNoOtherClipOpen)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    const std::string clip = Folders().Path("clip.avi");
    ASSERT_NO_FATAL_FAILURE(OpenTenFrameClip(clip));
    const std::string still = Folders().Path("still.bmp");
    kova::test::WriteFileBytes(still, std::string(64, 'b'));
    memory_.SetHeaderClip({still, 2, 5, 0});
    memory_.Store(koedit::KOVA_DRAG_FLAG, 1);
    DropOnFrame(still);
    const std::vector<DialogRecord> said = TakeDialogs();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, std::string(kTextNotAvi) + "\n\n" + still);
    EXPECT_EQ(app_->Document()->PathName(), still);
    EXPECT_FALSE(view_->Engine().IsOpen());
    EXPECT_EQ(view_->Engine().GetFrameCount(), 0);
}

} // namespace
