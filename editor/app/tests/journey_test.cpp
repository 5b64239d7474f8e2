// Journeys a user takes through the editor, end to end, on a private board
// service: the editor's own windows and port, driven only through its
// commands, dialogs, keys and mouse, and checked by what a user sees (the
// preview's pixels, the status bar) or gets (captured files, the deck's tape,
// the project file).
#include "editorapptest.h"
#include "koedit/clipbinwindow.h"
#include "koedit/commandids.h"
#include "koedit/editorprofile.h"
#include "koedit/timelinewindow.h"
#include "koedit/trimdialog.h"
#include "mainframe.h"
#include "platform/dialogscript.h"
#include "platform/profile.h"
#include "platform/ui/commandids.h"
#include "platform/ui/recentfiles.h"
#include "previewpane.h"
#include "projectcommands.h"
#include "suite/capturedialog.h"
#include "suite/captureprogress.h"
#include "suite/deckcommands.h"
#include "suite/dvpicture.h"
#include "trelmview.h"
#include "viewdeck.h"

#include "avitest.h"
#include "koedit/textsetting.h"
#include "media/avithread.h"
#include "media/enginemessages.h"
#include "media/mltavi.h"
#include "mediatest.h"
#include "rfbclient.h"
#include "suite/timecodetext.h"
#include "titlecanvas.h"
#include "viewtitles.h"

#include "kova/boardholder.h"
#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QAction>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace koedit;
using namespace std::chrono_literals;
using kova::test::PumpUntil;

namespace {

constexpr std::size_t kFrameSize = 120000;

void Shot(QWidget* widget, const std::string& name)
{
    EXPECT_TRUE(kova::test::SaveScreenshot(widget, KOEDIT_TEST_OUTPUT, QString::fromStdString(name))) << name;
}

// One row of the batch list as the user types it.
struct BatchRow {
    std::string in, out, path;
};

// What a run of the capture dialog left for the user.
struct CaptureRun {
    bool progressShown = false;
    bool dialogCameBack = false; // the capture failed and the list stayed
    std::size_t rowsAfter = 0;
};

// A picture at the preview's size and its difference from another: the
// mean of the channels' absolute differences over every second pixel.
double PictureDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    long count = 0;
    for (int row = 0; row < x.height(); row += 2) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); col += 2, ++count)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return count ? sum / (3.0 * static_cast<double>(count)) : 255;
}

int ColourCount(const QImage& image, QColor colour)
{
    int count = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            count += rgb.pixelColor(x, y) == colour;
    return count;
}

// A DV frame decoded as the preview decodes it, at half size.
QImage DecodeHalf(const BYTE* frame)
{
    QImage picture(360, 240, QImage::Format_RGB32);
    if (!suite::DecodeDvPicture(frame, picture))
        return {};
    return picture;
}

// What a user sees of a project: the bin, the tracks, the transitions, the
// total on the status bar and the title.
struct ProjectSeen {
    std::vector<std::string> bin;
    std::vector<std::string> main;
    LONG transitions = 0;
    QString total, title;
    bool operator==(const ProjectSeen&) const = default;
};

class KoEditJourneyTest : public EditorAppTest {
protected:
    // A stopped deck with a tape of these seconds, played at twice real
    // time, and the editor with its own port on it.
    void Start(int seconds, const std::vector<std::string>& tapeOptions = {}, int clockRate = 2)
    {
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = seconds;
        options.tapeOptions = tapeOptions;
        options.clockRate = clockRate;
        ASSERT_NO_FATAL_FAILURE(StartBoard(options, true));
        ASSERT_NO_FATAL_FAILURE(OpenEditor(nullptr));
    }

    TimelineWindow* Timeline() const { return view_->Timeline(); }
    CMltAvi& Engine() const { return view_->Timeline()->Sequence(); }

    // Batch capture from the main frame: the rows typed and added, Capture
    // pressed; a dialog that comes back after the capture keeps its rows,
    // which are noted before the user cancels it.
    CaptureRun BatchCapture(const std::vector<BatchRow>& rows, const std::string& shots)
    {
        CaptureRun run;
        int stage = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* progress = dynamic_cast<CaptureProgressDialog*>(modal); progress && stage == 1) {
                stage = 2;
                run.progressShown = true;
                Shot(progress, shots + "_progress.png");
                return;
            }
            auto* dialog = dynamic_cast<CaptureDialog*>(modal);
            if (!dialog || !dialog->isVisible())
                return;
            if (stage == 0) {
                stage = 1;
                for (const BatchRow& row : rows) {
                    kova::test::TypeIntoEdit(dialog->ItemAs<QLineEdit>(CaptureDialog::IDC_IN), row.in);
                    kova::test::TypeIntoEdit(dialog->ItemAs<QLineEdit>(CaptureDialog::IDC_OUT), row.out);
                    kova::test::TypeIntoEdit(dialog->ItemAs<QLineEdit>(CaptureDialog::IDC_FILE), row.path);
                    QTest::mouseClick(dialog->ItemAs<QAbstractButton>(CaptureDialog::IDC_ADD), Qt::LeftButton);
                }
                Shot(dialog, shots + "_list.png");
                // Pressed from the loop, so that this poll goes on during the capture.
                QTimer::singleShot(0, dialog, [dialog] {
                    QTest::mouseClick(dialog->ItemAs<QAbstractButton>(CaptureDialog::IDC_CAPTURE), Qt::LeftButton);
                });
            } else if (stage == 2 && !CaptureProgressDialog::Running()) {
                stage = 3;
                run.dialogCameBack = true;
                run.rowsAfter = dialog->Rows().size();
                Shot(dialog, shots + "_back.png");
                QTimer::singleShot(0, dialog, [dialog] {
                    QTest::mouseClick(dialog->ItemAs<QAbstractButton>(IDCANCEL), Qt::LeftButton);
                });
            }
        });
        poll.start(20);
        EXPECT_TRUE(frame_->RunCommand(ID_BATCH_CAPTURE));
        return run;
    }

    // The bin's item dragged onto Main AV at the timeline's first frame.
    void DragToMainTrack(int item)
    {
        ClipBinWindow* bin = view_->Bin();
        std::unique_ptr<QMimeData> data(bin->BeginDrag(item));
        ASSERT_NE(data, nullptr);
        const TimelineGeometry& g = Timeline()->Geometry();
        const QPoint at(g.FrameToX(0) + 2, g.TrackTop(0) + 20);
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Timeline(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Timeline(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Timeline(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        bin->EndDrag(true);
    }

    // A click on the timeline's time scale at frame f, as the mouse gives
    // it: it reaches the window only while nothing blocks the editor.
    void ClickScale(LONG f)
    {
        const TimelineGeometry& g = Timeline()->Geometry();
        int x = 1;
        while (x < Timeline()->width() && !(g.AreaAt(x, 1).kind == MouseArea::kScale && g.XToFrame(x) >= DWORD(f)))
            ++x;
        ASSERT_LT(x, Timeline()->width()) << "frame " << f << " is not in view";
        clicked_ = static_cast<LONG>(g.XToFrame(x));
        QTest::mouseClick(Timeline(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 1));
    }

    // A click on the menu bar's first menu, given to the main window's
    // platform window as the display gives it (a window that a modal window
    // blocks drops it there): the menu opens.
    void ExpectMenuBarTakesAClick()
    {
        QMenuBar* menus = frame_->menuBar();
        ASSERT_FALSE(menus->actions().isEmpty());
        QWindow* window = frame_->windowHandle();
        ASSERT_NE(window, nullptr);
        const QPoint at = menus->mapTo(frame_.get(), menus->actionGeometry(menus->actions().front()).center());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5s))
            << "the menu bar took no click";
    }

    // Every frame of a captured file matches the tape's frames from `in`.
    void ExpectTapeFrames(const std::string& path, std::size_t in, std::size_t count)
    {
        const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), kFrameSize);
        CAVIThread reader;
        ASSERT_TRUE(reader.Open(path, FALSE)) << path;
        ASSERT_EQ(static_cast<std::size_t>(reader.GetFrameCount()), count) << path;
        ASSERT_LE(in + count, tape.size());
        mediatest::Frame frame(kFrameSize);
        for (std::size_t n = 0; n < count; ++n) {
            ASSERT_TRUE(reader.ReadRawFrame(static_cast<LONG>(n), frame.data()));
            EXPECT_TRUE(mediatest::SameVideoBlocks(frame, tape[in + n])) << path << " frame " << n;
        }
    }

    std::vector<std::string> BinPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& item : view_->Bin()->Items())
            paths.push_back(item->path);
        return paths;
    }

    // Files chosen in the file dialog of "Add clip to bin".
    void AddClipsToBin(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths) {
            ScriptDialogs(std::vector<DialogAnswer>{{IDOK, {path}}});
            ASSERT_TRUE(frame_->RunCommand(ID_BIN_ADD_CLIP));
        }
        ScriptDialogs(std::vector<DialogAnswer>{});
    }

    // What the user sees of the preview pane now.
    QImage PreviewPixels() const
    {
        const PreviewPane* pane = view_->Preview();
        return frame_->grab(QRect(pane->mapTo(frame_.get(), QPoint(0, 0)), pane->size())).toImage();
    }

    // The slider's thumb dragged to frame f and let go.
    void MoveTo(LONG f) { Timeline()->OnPositionScroll(4, f, false); }

    // The preview comes to show this picture.
    bool PreviewShows(const QImage& picture)
    {
        return PumpUntil([&] { return PictureDifference(PreviewPixels(), picture) < 6.0; }, 5s);
    }

    // Frame f as the timeline makes it now, decoded as the preview decodes it.
    QImage MadeFrame(LONG f)
    {
        mediatest::Frame frame(kFrameSize);
        return Engine().ReadTimelineFrame(f, frame.data()) ? DecodeHalf(frame.data()) : QImage();
    }

    // The editor as its start makes it: the recent list from the profile.
    void StartEditor()
    {
        recent_ = std::make_unique<ui::RecentFileList>(
            kEditorProfile, static_cast<int>(GetPrivateProfileInt("Config", "MRU", 8, kEditorProfile)));
        recent_->Load();
        ASSERT_NO_FATAL_FAILURE(OpenEditor(nullptr));
        frame_->SetRecentFiles(recent_.get());
    }

    // File Exit, then the program started again on the same board service.
    void ExitAndStartAgain()
    {
        ASSERT_TRUE(frame_->RunCommand(ui::ID_APP_EXIT));
        ASSERT_TRUE(PumpUntil([&] { return !frame_->isVisible(); }, 10s));
        frame_.reset();
        recent_.reset();
        VPClose();
        opened_ = false;
        ASSERT_TRUE(VPOpen(1));
        opened_ = true;
        memory_ = CommonMem(KdvGetCommonMem());
        ASSERT_NO_FATAL_FAILURE(StartEditor());
    }

    ProjectSeen Seen()
    {
        ProjectSeen v;
        v.bin = BinPaths();
        for (DWORD i = 0; i < Engine().GetMainCount(); ++i) {
            std::string path;
            DWORD in = 0, out = 0;
            Engine().GetMainEntryInfo(static_cast<LONG>(i), &path, &in, &out);
            v.main.push_back(path);
        }
        v.transitions = Engine().GetTransitionCount();
        // The status bar takes the length at the next device notification.
        const QString total = QString::fromStdString(
            "Total Time : " +
            FormatFrameTimecode(Engine().IsOpen() ? static_cast<DWORD>(Engine().GetFrameCount()) : 0));
        PumpUntil([&] { return frame_->PaneText(5) == total; }, 5s);
        v.total = frame_->PaneText(5);
        v.title = QString::fromStdString(view_->Project().Document().Title());
        return v;
    }

    // Two clips of different pictures (they change every half second), on
    // the board's clock at this rate.
    void StartWithEdit(int clockRate)
    {
        mediatest::ResetEngine();
        const auto tape = mediatest::ReadFrames(
            mediatest::MakeTape(Folders().Path("clips.dv"), false, 4, {"--scenes", "8"}), kFrameSize);
        ASSERT_GE(tape.size(), 110u);
        clips_ = {Folders().Path("a.avi"), Folders().Path("b.avi")};
        ASSERT_NE(mediatest::WriteClipFile(clips_[0], {tape.begin(), tape.begin() + 45}), 0u);
        ASSERT_NE(mediatest::WriteClipFile(clips_[1], {tape.begin() + 60, tape.begin() + 105}), 0u);
        ASSERT_NO_FATAL_FAILURE(Start(3, {}, clockRate));
        PostMessage(frame_->Hwnd(), WM_ACTIVATEAPP, 1, 0);
        ASSERT_TRUE(PumpUntil([&] { return frame_->AppActive(); }));
        ASSERT_NO_FATAL_FAILURE(BuildEdit());
    }

    // Two clips cut one after the other from a made tape of these seconds,
    // a.avi of aFrames frames and b.avi of the bFrames after them, as
    // clips_; the tape's frames in *tape when asked for.
    void WriteTwoClips(double seconds, std::size_t aFrames, std::size_t bFrames,
                       const std::vector<std::string>& tapeOptions = {}, std::vector<mediatest::Frame>* tape = nullptr)
    {
        mediatest::ResetEngine();
        const auto frames = mediatest::ReadFrames(
            mediatest::MakeTape(Folders().Path("clips.dv"), false, seconds, tapeOptions), kFrameSize);
        ASSERT_GE(frames.size(), aFrames + bFrames);
        clips_ = {Folders().Path("a.avi"), Folders().Path("b.avi")};
        const auto cut = frames.begin() + static_cast<std::ptrdiff_t>(aFrames);
        ASSERT_NE(mediatest::WriteClipFile(clips_[0], {frames.begin(), cut}), 0u);
        ASSERT_NE(mediatest::WriteClipFile(clips_[1], {cut, cut + static_cast<std::ptrdiff_t>(bFrames)}), 0u);
        if (tape)
            *tape = frames;
    }

    // The edit as a user makes it: both clips from the bin onto Main AV, a
    // one-second transition at the cut, a title typed at frame 5.
    void BuildEdit()
    {
        ASSERT_NO_FATAL_FAILURE(AddClipsToBin(clips_));
        ASSERT_EQ(BinPaths(), clips_);
        ASSERT_NO_FATAL_FAILURE(DragToMainTrack(1));
        ASSERT_NO_FATAL_FAILURE(DragToMainTrack(0));
        ASSERT_EQ(Engine().GetMainCount(), 2u);
        std::string first;
        DWORD in = 0, out = 0;
        Engine().GetMainEntryInfo(0, &first, &in, &out);
        ASSERT_EQ(first, clips_[0]);
        ASSERT_TRUE(frame_->RunCommand(ID_SCALE_FIT)); // Fit Scale
        MoveTo(44);
        ASSERT_TRUE(frame_->RunCommand(ID_TRANSITION_1_SEC)); // a one-second transition at the cut
        ASSERT_EQ(Engine().GetTransitionCount(), 1);
        MoveTo(5);
        QTest::keyClick(view_, Qt::Key_T, Qt::AltModifier);
        ASSERT_TRUE(view_->Titles().EditorOpen());
        CTextSetting* editor = view_->Titles().Editing().Editor();
        ASSERT_NE(editor->Entry(), nullptr);
        QTest::keyClicks(editor->Entry(), "KOVA");
        editor->Accept();
        ASSERT_TRUE(PumpUntil([&] { return !view_->Titles().EditorOpen(); }, 5s));
        ASSERT_EQ(Engine().GetTitleCount(), 1u);
    }

    std::vector<std::string> clips_;
    std::unique_ptr<ui::RecentFileList> recent_;
    LONG clicked_ = -1; // the frame under the last click on the scale
};

// Capture, place the clip on the timeline, capture again: the second
// capture runs while the timeline holds the board's output, and both clips
// hold the tape's frames of their ranges, frame for frame.
TEST_F(KoEditJourneyTest, CaptureThenPlaceThenCaptureAgainGivesBothClipsToTheFrame)
{
    ScriptDialogs(std::vector<DialogAnswer>{});
    ASSERT_NO_FATAL_FAILURE(Start(10));
    const std::string first = Folders().Path("first.avi"), second = Folders().Path("second.avi");
    CaptureRun run = BatchCapture({{"00:00:02:00", "00:00:02:29", first}}, "journey_a_first");
    EXPECT_TRUE(run.progressShown);
    EXPECT_FALSE(run.dialogCameBack);
    ASSERT_EQ(BinPaths(), std::vector<std::string>{first});

    ASSERT_NO_FATAL_FAILURE(DragToMainTrack(0));
    ASSERT_EQ(Engine().GetMainCount(), 1u);
    ClickScale(5);
    ASSERT_TRUE(PumpUntil([&] { return Engine().GetCurrentFrame() == clicked_ && Engine().GetOutputState() != 0; }));
    Shot(frame_.get(), "journey_a_placed.png");

    run = BatchCapture({{"00:00:06:00", "00:00:06:29", second}}, "journey_a_second");
    EXPECT_TRUE(run.progressShown);
    EXPECT_FALSE(run.dialogCameBack) << "the second capture failed";
    EXPECT_EQ(BinPaths(), (std::vector<std::string>{first, second}));
    for (const DialogRecord& record : TakeDialogLog())
        EXPECT_EQ(record.text.find("ＩＮ"), std::string::npos) << record.text;
    ASSERT_NO_FATAL_FAILURE(ExpectTapeFrames(first, 60, 30));
    ASSERT_NO_FATAL_FAILURE(ExpectTapeFrames(second, 180, 30));

    // The editor takes the mouse again: a click on the scale moves the position.
    ClickScale(3);
    EXPECT_TRUE(PumpUntil([&] { return Engine().GetCurrentFrame() == clicked_; }, 5s));
    Shot(frame_.get(), "journey_a_after.png");
}

// Every message box the program shows is answered with a click on its first
// button; its text is kept and its picture saved as prefix<n>.png.
void AnswerMessagesWithTheMouse(QTimer& answer, std::vector<std::string>& told, const std::string& prefix)
{
    QObject::connect(&answer, &QTimer::timeout, [&told, prefix] {
        auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        told.push_back(box->text().toStdString());
        Shot(box, prefix + std::to_string(told.size()) + ".png");
        QTimer::singleShot(0, box, [box] { QTest::mouseClick(box->buttons().front(), Qt::LeftButton); });
    });
    answer.start(20);
}

// A capture whose messages the user answers with the mouse (real message
// boxes, shown from the engine's worker): afterwards nothing of the capture
// is left holding the editor; the menu bar and the timeline take clicks.
TEST_F(KoEditJourneyTest, ACaptureWhoseMessageIsAnsweredLeavesTheEditorUsable)
{
    EndDialogScript();
    ASSERT_NO_FATAL_FAILURE(Start(6));
    std::vector<std::string> told;
    QTimer answer;
    AnswerMessagesWithTheMouse(answer, told, "journey_message");
    const std::string ok = Folders().Path("ok.avi");
    const CaptureRun run = BatchCapture({{"00:00:00:10", "00:00:00:20", ok}}, "journey_message");
    answer.stop();
    EXPECT_TRUE(run.progressShown);
    EXPECT_FALSE(run.dialogCameBack);
    EXPECT_EQ(told, std::vector<std::string>{"Total Time : 00:00:00:11 [Frame : 11] captured"});
    ASSERT_EQ(BinPaths(), std::vector<std::string>{ok});
    ASSERT_NO_FATAL_FAILURE(ExpectTapeFrames(ok, 10, 11));

    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(frame_->isEnabled());
    EXPECT_FALSE(view_->Deck().Busy());
    EXPECT_EQ(memory_.Load(KOVA_CAPTURE_BUSY_FLAG), 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectMenuBarTakesAClick());
    Shot(frame_.get(), "journey_message_menu.png");
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    ASSERT_NO_FATAL_FAILURE(DragToMainTrack(0));
    ASSERT_EQ(Engine().GetMainCount(), 1u);
    ClickScale(4);
    EXPECT_TRUE(PumpUntil([&] { return Engine().GetCurrentFrame() == clicked_; }, 5s)) << "the timeline took no click";
}

// Two clips, a one-second transition between them and a title, rendered
// and played: the preview shows the timeline's frames as they play, each
// one the rendered frame at the position the status bar shows (the
// transition's frames among them, one after the other), and the status bar
// holds the timeline's total, the mode PLAY and the position during the
// play, and STOP at the last frame after it.
TEST_F(KoEditJourneyTest, ThePreviewAndTheStatusBarFollowTheEditAsItPlays)
{
    // The board's clock at real time: the play lasts two seconds.
    ASSERT_NO_FATAL_FAILURE(StartWithEdit(1));
    // Not yet rendered, the effects are marked so on the timeline, and a
    // seek into the transition shows the frame the timeline makes of it.
    LONG transitionStart = 0, transitionEnd = 0;
    Engine().GetTransitionRange(0, &transitionStart, &transitionEnd);
    const QColor unrendered(255, 210, 210), rendered(210, 210, 255);
    EXPECT_GT(ColourCount(Timeline()->grab().toImage(), unrendered), 50);
    Shot(frame_.get(), "journey_b_unrendered.png");
    ClickScale(transitionStart + 5);
    EXPECT_TRUE(PreviewShows(MadeFrame(clicked_))) << clicked_;

    ASSERT_TRUE(frame_->RunCommand(ID_RENDER_ALL_EFFECTS)); // Render all effects
    EXPECT_FALSE(Engine().HasUnrenderedEffects());
    EXPECT_EQ(ColourCount(Timeline()->grab().toImage(), unrendered), 0);
    EXPECT_GT(ColourCount(Timeline()->grab().toImage(), rendered), 50);
    Shot(frame_.get(), "journey_b_edit.png");

    const LONG total = Engine().GetFrameCount();
    ASSERT_EQ(total, 60); // 45 + 45 frames, overlapping by the transition
    ASSERT_TRUE(PumpUntil(
        [&] { return frame_->PaneText(5) == QString::fromStdString("Total Time : " + FormatFrameTimecode(total)); },
        5s))
        << frame_->PaneText(5).toStdString();
    EXPECT_EQ(frame_->PaneText(6), QString::asprintf("%08d", static_cast<int>(total)));

    // The frames the timeline makes, decoded as the preview decodes them.
    std::vector<QImage> made;
    mediatest::Frame frame(kFrameSize);
    for (LONG f = 0; f < total; ++f) {
        ASSERT_TRUE(Engine().ReadTimelineFrame(f, frame.data())) << f;
        made.push_back(DecodeHalf(frame.data()));
        ASSERT_FALSE(made.back().isNull()) << f;
    }

    // Seek and step over the rendered transition: the preview shows each
    // frame and the position panes name it.
    ClickScale(transitionStart + 10);
    EXPECT_TRUE(PreviewShows(made[static_cast<std::size_t>(clicked_)])) << clicked_;
    for (LONG f = clicked_ + 1; f < clicked_ + 4; ++f) {
        ASSERT_TRUE(frame_->RunCommand(ID_TIMELINE_NEXT_FRAME)); // Next frame
        EXPECT_EQ(Engine().GetCurrentFrame(), f);
        EXPECT_TRUE(PreviewShows(made[static_cast<std::size_t>(f)])) << f;
        EXPECT_TRUE(
            PumpUntil([&] { return frame_->PaneText(4) == QString::asprintf("%08d", static_cast<int>(f)); }, 5s))
            << frame_->PaneText(4).toStdString();
    }
    Shot(frame_.get(), "journey_b_stepped.png");

    ASSERT_TRUE(frame_->RunCommand(ID_TIMELINE_TOP_FRAME)); // Top frame
    EXPECT_TRUE(PreviewShows(made[0]));
    struct Seen {
        QImage picture;
        LONG display;
        QString mode, position;
    };
    std::vector<Seen> seen;
    ASSERT_TRUE(frame_->RunCommand(ID_TIMELINE_PLAY)); // Play
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (Timeline()->PlayJobRunning())
                seen.push_back({PreviewPixels(), Engine().GetDisplayFrame(), frame_->PaneText(2), frame_->PaneText(3)});
            if (seen.size() == 20)
                Shot(frame_.get(), "journey_b_playing.png");
            return !Timeline()->PlayJobRunning();
        },
        60s));
    ASSERT_TRUE(PumpUntil([&] { return frame_->PaneText(2) == "STOP"; }, 5s));
    Shot(frame_.get(), "journey_b_played.png");
    EXPECT_EQ(frame_->PaneText(3), QString::fromStdString(FormatFrameTimecode(static_cast<DWORD>(total - 1))));
    EXPECT_EQ(frame_->PaneText(4), QString::asprintf("%08d", static_cast<int>(total - 1)));
    EXPECT_EQ(frame_->PaneText(5), QString::fromStdString("Total Time : " + FormatFrameTimecode(total)));

    // Each picture seen is the timeline's frame near the one playing, in
    // play order; the transition's frames show one after the other. What a
    // look sees the editor drew at its last passes, after the look two
    // before: a starved process, whose looks come far apart, is judged
    // against where the play was then, not against how long it took.
    ASSERT_GT(seen.size(), 20u);
    // Frames of the transition a picture cannot tell apart share the first
    // of them: the transition changes its picture only every few frames.
    std::map<LONG, LONG> alike;
    for (LONG f = transitionStart; f < transitionEnd; ++f) {
        LONG g = transitionStart;
        while (g < f && PictureDifference(made[static_cast<std::size_t>(g)], made[static_cast<std::size_t>(f)]) > 6.0)
            ++g;
        alike[f] = g;
    }
    std::set<LONG> shownInTransition, lookedInTransition;
    LONG last = -1;
    int playing = 0, playText = 0, positioned = 0, matched = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Seen& s = seen[i];
        // At the last frame the play holds paused until its job ends.
        if (s.display >= total - 1)
            continue;
        const LONG since = i < 2 ? 0 : std::min(seen[i - 2].display, s.display);
        ++playing;
        playText += s.mode == "PLAY";
        for (LONG f = std::max<LONG>(0, since - 5); f <= s.display; ++f)
            if (s.position == QString::fromStdString(FormatFrameTimecode(static_cast<DWORD>(f)))) {
                ++positioned;
                break;
            }
        // A look inside the transition whose frame then and now look alike
        // sees that picture of it.
        if (since >= transitionStart && s.display < transitionEnd && alike[since] == alike[s.display])
            lookedInTransition.insert(alike[s.display]);
        LONG best = -1;
        double bestDifference = 255;
        const LONG from = std::max<LONG>({0, last, std::min(s.display - 20, since - 5)});
        for (LONG f = from; f < std::min<LONG>(total, s.display + 8); ++f) {
            const double d = PictureDifference(s.picture, made[static_cast<std::size_t>(f)]);
            if (d < bestDifference)
                bestDifference = d, best = f;
        }
        if (bestDifference > 6.0)
            continue;
        ++matched;
        last = best;
        if (best >= transitionStart && best < transitionEnd)
            shownInTransition.insert(best);
    }
    EXPECT_GT(matched, playing * 3 / 4) << "the preview did not follow the play: " << matched << " of " << playing;
    EXPECT_GE(shownInTransition.size(), std::min<std::size_t>(lookedInTransition.size(), 2))
        << lookedInTransition.size() << " pictures of the transition were looked at";
    EXPECT_GT(playText, playing * 3 / 4) << "the mode pane did not say PLAY";
    EXPECT_GT(positioned, playing * 3 / 4) << "the position pane did not follow the play";
}

// Save, exit, start again and open: the project comes back as it was, from
// the File menu's Open and from the recent list, which the next start keeps.
TEST_F(KoEditJourneyTest, SaveExitStartAgainAndOpenGiveTheSameProject)
{
    ASSERT_NO_FATAL_FAILURE(WriteTwoClips(2, 20, 30));
    const std::string a = clips_[0], b = clips_[1];
    const std::string project = Folders().Path("show.dvc");
    ASSERT_NO_FATAL_FAILURE(Start(3));
    ASSERT_NO_FATAL_FAILURE(StartEditor());

    ASSERT_NO_FATAL_FAILURE(AddClipsToBin({a, b}));
    ASSERT_NO_FATAL_FAILURE(DragToMainTrack(1));
    ASSERT_NO_FATAL_FAILURE(DragToMainTrack(0));
    ASSERT_TRUE(frame_->RunCommand(ID_SCALE_FIT)); // Fit Scale
    MoveTo(18);
    ASSERT_TRUE(frame_->RunCommand(ID_TRANSITION_1_SEC)); // a transition at the cut
    ScriptDialogs(std::vector<DialogAnswer>{{IDOK, {project}}});
    ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_SAVE_AS)); // Save As
    ScriptDialogs(std::vector<DialogAnswer>{});
    ASSERT_TRUE(std::filesystem::exists(project));
    const ProjectSeen saved = Seen();
    EXPECT_EQ(saved.main, (std::vector<std::string>{a, b}));
    EXPECT_EQ(saved.transitions, 1);
    EXPECT_EQ(saved.title.toStdString(), "show.dvc");
    Shot(frame_.get(), "journey_c_saved.png");

    ASSERT_NO_FATAL_FAILURE(ExitAndStartAgain());
    EXPECT_TRUE(Seen().main.empty());
    ScriptDialogs(std::vector<DialogAnswer>{{IDOK, {project}}});
    ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_OPEN)); // Open
    ScriptDialogs(std::vector<DialogAnswer>{});
    EXPECT_EQ(Seen(), saved);
    ASSERT_FALSE(recent_->Entries().empty());
    EXPECT_EQ(recent_->Entries().front(), project);
    Shot(frame_.get(), "journey_c_opened.png");

    ASSERT_NO_FATAL_FAILURE(ExitAndStartAgain());
    ASSERT_FALSE(recent_->Entries().empty());
    EXPECT_EQ(recent_->Entries().front(), project);
    ASSERT_TRUE(frame_->RunCommand(ui::RecentFileList::kFirstCommand));
    EXPECT_EQ(Seen(), saved);
    Shot(frame_.get(), "journey_c_recent.png");
}

// Ctrl+T on the first clip opens the Trimming dialog with the entry's In,
// Out and duration; In and Out typed and OK clicked trim the entry, which
// then starts the timeline with the clip's frame of its new In. Undo gives
// the whole clip back and Redo the trim again; the timeline plays to its
// new end, and the project saved, the editor started again and the project
// opened hold the trim.
TEST_F(KoEditJourneyTest, ATrimTypedInTheTrimmingDialogUndoesRedoesPlaysAndIsSaved)
{
    std::vector<mediatest::Frame> tape;
    ASSERT_NO_FATAL_FAILURE(WriteTwoClips(3, 45, 30, {"--scenes", "8"}, &tape));
    const std::string a = clips_[0], b = clips_[1];
    const std::string project = Folders().Path("trim.dvc");
    ASSERT_NO_FATAL_FAILURE(Start(3));
    ASSERT_NO_FATAL_FAILURE(AddClipsToBin({a, b}));
    ASSERT_NO_FATAL_FAILURE(DragToMainTrack(1));
    ASSERT_NO_FATAL_FAILURE(DragToMainTrack(0));
    ASSERT_TRUE(frame_->RunCommand(ID_SCALE_FIT)); // Fit Scale
    MoveTo(20);

    std::map<int, std::string> shown;
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<TrimDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || answered)
            return;
        answered = true;
        for (int id : {TrimDialog::IDC_IN, TrimDialog::IDC_OUT, TrimDialog::IDC_DURATION})
            shown[id] = dialog->ItemAs<QLineEdit>(id)->text().toStdString();
        kova::test::TypeIntoEdit(dialog->ItemAs<QLineEdit>(TrimDialog::IDC_IN), "10");
        kova::test::TypeIntoEdit(dialog->ItemAs<QLineEdit>(TrimDialog::IDC_OUT), "30");
        Shot(dialog, "journey_trim_dialog.png");
        QTimer::singleShot(0, dialog, [dialog] {
            QTest::mouseClick(dialog->ItemAs<QAbstractButton>(IDOK), Qt::LeftButton);
        });
    });
    poll.start(20);
    QTest::keyClick(view_, Qt::Key_T, Qt::ControlModifier); // Trim clip
    poll.stop();
    ASSERT_TRUE(answered) << "no Trimming dialog";
    EXPECT_EQ(shown, (std::map<int, std::string>{{TrimDialog::IDC_IN, "00000000"},
                                                 {TrimDialog::IDC_OUT, "00000044"},
                                                 {TrimDialog::IDC_DURATION, "00000045"}}));

    struct Entry {
        std::string path;
        DWORD in, out;
        bool operator==(const Entry&) const = default;
    };
    const auto entries = [&] {
        std::vector<Entry> v;
        for (DWORD i = 0; i < Engine().GetMainCount(); ++i) {
            Entry e{};
            Engine().GetMainEntryInfo(static_cast<LONG>(i), &e.path, &e.in, &e.out);
            v.push_back(e);
        }
        return v;
    };
    const std::vector<Entry> trimmed = {{a, 10, 30}, {b, 0, 29}}, whole = {{a, 0, 44}, {b, 0, 29}};
    EXPECT_EQ(entries(), trimmed);
    EXPECT_EQ(Engine().GetFrameCount(), 51);
    EXPECT_EQ(Engine().GetCurrentFrame(), 0) << "not moved to the entry's start";
    mediatest::Frame made(kFrameSize);
    ASSERT_TRUE(Engine().ReadTimelineFrame(0, made.data()));
    EXPECT_TRUE(mediatest::SameVideoBlocks(made, tape[10]));
    EXPECT_TRUE(view_->Project().Document().IsModified());
    Shot(frame_.get(), "journey_trim_trimmed.png");

    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier); // Undo
    EXPECT_EQ(entries(), whole);
    EXPECT_EQ(Engine().GetFrameCount(), 75);
    QTest::keyClick(view_, Qt::Key_Y, Qt::ControlModifier); // Redo
    EXPECT_EQ(entries(), trimmed);
    EXPECT_EQ(Engine().GetFrameCount(), 51);

    ASSERT_TRUE(frame_->RunCommand(ID_TIMELINE_TOP_FRAME)); // Top frame
    ASSERT_TRUE(frame_->RunCommand(ID_TIMELINE_PLAY));      // Play
    ASSERT_TRUE(PumpUntil([&] { return !Timeline()->PlayJobRunning(); }, 60s));
    ASSERT_TRUE(PumpUntil([&] { return frame_->PaneText(2) == "STOP"; }, 5s));
    EXPECT_EQ(frame_->PaneText(4), QString::asprintf("%08d", 50));
    EXPECT_TRUE(PreviewShows(MadeFrame(50)));

    ScriptDialogs(std::vector<DialogAnswer>{{IDOK, {project}}});
    ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_SAVE_AS)); // Save As
    ScriptDialogs(std::vector<DialogAnswer>{});
    ASSERT_NO_FATAL_FAILURE(ExitAndStartAgain());
    ScriptDialogs(std::vector<DialogAnswer>{{IDOK, {project}}});
    ASSERT_TRUE(frame_->RunCommand(ui::ID_FILE_OPEN)); // Open
    ScriptDialogs(std::vector<DialogAnswer>{});
    EXPECT_EQ(entries(), trimmed);
    EXPECT_EQ(Engine().GetFrameCount(), 51);
    Shot(frame_.get(), "journey_trim_opened.png");
}

// An outside host hands two clips to KovaSP, which starts KoVideo to play
// them while the editor waits in the background. The user brings the editor
// to the front, adds the list to its bin with "Add smart playback data to
// bin window" (the clips in the host's order with their ranges) and goes
// back. KoVideo plays on and keeps telling the host where it is until the
// list has played out; then the command is off, and the editor, in front
// again, takes the board back.
TEST_F(KoEditJourneyTest, TheSmartPlaybackListGoesToTheBinWhileThePlayerGoesOnReportingItsPosition)
{
    ASSERT_NO_FATAL_FAILURE(WriteTwoClips(6, 90, 90));
    const std::string a = clips_[0], b = clips_[1];
    ASSERT_NO_FATAL_FAILURE(Start(6, {}, 1));
    // The bridge, its host and the player in one folder, as installed.
    const std::string folder = Folders().Path("KovaSP/");
    std::filesystem::create_directories(folder);
    for (const char* name : {"libkovasp.so", "kovasp_host", "kovideo"})
        std::filesystem::copy_file(kova::test::BinDir() + "/" + name, folder + name);
    EXPECT_FALSE(frame_->Commands().Update(ID_EDIT_ADD_SMART_PLAYBACK).enabled);

    // The player's fields of the common memory: its window, the session and its position.
    constexpr std::size_t kPlayerWindow = 4828, kSession = 4832, kPosition = 4836;
    constexpr DWORD kLast = 90 + 75 - 1;
    kova::test::Deactivate(frame_->Hwnd());
    kova::test::ChildProcess host = kova::test::ChildProcess::Spawn(
        folder + "kovasp_host", {"--wait-ms", "60000", "--clip", "3", a, "0", "90", "--clip", "3", b, "5", "80"},
        {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(PumpUntil([&] { return memory_.Load(kPlayerWindow) != 0 && memory_.Load(kPosition) > 0; }, 60s));
    kova::test::Activate(frame_->Hwnd());
    ASSERT_TRUE(frame_->Commands().Update(ID_EDIT_ADD_SMART_PLAYBACK).enabled);
    ASSERT_TRUE(frame_->RunCommand(ID_EDIT_ADD_SMART_PLAYBACK)); // Add smart playback data to bin window
    std::vector<std::tuple<std::string, LONG, LONG>> bin;
    for (const auto& item : view_->Bin()->Items())
        bin.emplace_back(item->path, item->in, item->out);
    EXPECT_EQ(bin, (std::vector<std::tuple<std::string, LONG, LONG>>{{a, 0, 89}, {b, 5, 79}}));
    kova::test::Deactivate(frame_->Hwnd());

    // Before its last frame the host reads a position past the one of the command.
    const DWORD then = memory_.Load(kPosition);
    ASSERT_LT(then, kLast - 30) << "the list played out before the command";
    bool ran = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const DWORD now = memory_.Load(kPosition);
            ran = ran || (now > then && now < kLast && memory_.Load(kSession) != 0);
            return memory_.Load(kSession) == 0;
        },
        60s));
    EXPECT_TRUE(ran) << "the player's position stood still at " << then << " after the command";
    int code = -1;
    ASSERT_TRUE(host.Wait(60s, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(memory_.Load(kPosition), kLast);
    EXPECT_FALSE(frame_->Commands().Update(ID_EDIT_ADD_SMART_PLAYBACK).enabled);
    kova::test::Activate(frame_->Hwnd());
    EXPECT_TRUE(PumpUntil([&] { return kova::test::HoldsBoard(memory_, frame_->Hwnd(), getpid()); },
                          kova::test::kBoardWait));
}

// Sync Rec from the deck bar: the deck records the rendered timeline from
// its first frame, while the status bar says PLAY; the tape then holds the
// timeline's frames one for one, the transition's and the title's too.
TEST_F(KoEditJourneyTest, SyncRecPutsTheRenderedTimelineOnTape)
{
    ASSERT_NO_FATAL_FAILURE(StartWithEdit(2));
    ASSERT_TRUE(frame_->RunCommand(ID_RENDER_ALL_EFFECTS)); // Render all effects
    ASSERT_FALSE(Engine().HasUnrenderedEffects());
    const LONG total = Engine().GetFrameCount();
    std::vector<mediatest::Frame> made(static_cast<std::size_t>(total), mediatest::Frame(kFrameSize));
    for (LONG f = 0; f < total; ++f)
        ASSERT_TRUE(Engine().ReadTimelineFrame(f, made[static_cast<std::size_t>(f)].data())) << f;
    LONG transitionStart = 0, transitionEnd = 0;
    Engine().GetTransitionRange(0, &transitionStart, &transitionEnd);
    ASSERT_TRUE(KdvSetAdjustment(270, 10)); // the deck's moment from RECORD PAUSE to RECORD
    // and back: its RECORD PAUSE goes as the timeline ends, so that the deck
    // records a few frames past the last rather than pause right on it.
    ASSERT_TRUE(KdvSetAdjustment(271, 0));

    QAction* syncRec = frame_->ToolAction(view_->Deck().Bar(), ID_DECK_SYNC_REC);
    ASSERT_NE(syncRec, nullptr);
    // The render's progress window let the bar's update step run while the
    // engine was busy; the next step enables the button again.
    ASSERT_TRUE(PumpUntil([&] { return syncRec->isEnabled(); }, 5s));
    syncRec->trigger();
    bool saidPlay = false;
    ASSERT_TRUE(PumpUntil([&] { return KdvDeckStatus() == 5; }, 60s)) << KdvDeckStatus();
    Shot(frame_.get(), "journey_e_recording.png");
    // The preview shows the frames going to tape: its picture changes (as
    // often as the overlay refreshes, while the board runs at twice real time).
    std::set<std::size_t> pictures;
    ASSERT_TRUE(PumpUntil(
        [&] {
            saidPlay = saidPlay || frame_->PaneText(2) == "PLAY";
            const QImage shown = PreviewPixels().convertToFormat(QImage::Format_RGB32);
            pictures.insert(qHash(QByteArrayView(shown.constBits(), shown.sizeInBytes())));
            return !Timeline()->PlayJobRunning();
        },
        120s));
    EXPECT_TRUE(saidPlay) << "the mode pane did not say PLAY during Sync Rec";
    EXPECT_GE(pictures.size(), 2u) << "the preview did not follow the recording";
    ASSERT_TRUE(KdvDeckControl(130));
    ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 2; }, 60s));
    Shot(frame_.get(), "journey_e_recorded.png");
    frame_.reset();
    VPClose();
    opened_ = false;
    ASSERT_TRUE(service_->Stop());

    // The tape is lined up on a frame of the transition, which no other
    // frame of the timeline resembles (the clips' pictures hold for a
    // while, and the cued start may repeat the first).
    const auto unique = static_cast<std::size_t>((transitionStart + transitionEnd) / 2);
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), kFrameSize);
    std::size_t at = unique;
    while (at < tape.size() && !mediatest::SameVideoBlocks(tape[at], made[unique]))
        ++at;
    ASSERT_LT(at, tape.size()) << "the transition is not on the tape";
    const std::size_t start = at - unique;
    ASSERT_LE(start + made.size(), tape.size()) << "the deck did not record the timeline to its end";
    for (std::size_t f = 0; f < made.size(); ++f)
        EXPECT_TRUE(mediatest::SameVideoBlocks(tape[start + f], made[f])) << f;
}

// The editor brought back to the front just before a render: its board wait
// falls due while the render runs and takes the board once the render ended,
// rather than stopping the engine from inside the render and waiting on it.
TEST_F(KoEditJourneyTest, ABoardWaitDueDuringARenderTakesTheBoardAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(StartWithEdit(2));
    // The title editor ended before the window system activated it, which
    // then hands the activation back to the frame: the switch away comes
    // after that, as a user's would, not before the system's late report.
    ASSERT_TRUE(PumpUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    kova::test::Deactivate(frame_->Hwnd());
    ASSERT_TRUE(PumpUntil([&] { return !frame_->AppActive(); }));
    kova::test::Activate(frame_->Hwnd());
    ASSERT_TRUE(PumpUntil([&] { return view_->BoardWaitRunning(); }));
    ASSERT_TRUE(frame_->RunCommand(ID_RENDER_ALL_EFFECTS)); // Render all effects
    EXPECT_FALSE(Engine().HasUnrenderedEffects());
    EXPECT_TRUE(PumpUntil(
        [&] { return !view_->BoardWaitRunning() && kova::test::HoldsBoard(memory_, frame_->Hwnd(), getpid()); },
        kova::test::kBoardWait));
}

// A capture the engine aborts (a row's In lies beyond the tape's end, where
// the deck cannot be cued) brings the capture dialog back with its list;
// the user cancels it, and nothing of the capture is left holding the
// editor: the menu bar takes a click.
TEST_F(KoEditJourneyTest, AnAbortedCaptureBringsTheListBackAndLeavesTheEditorUsable)
{
    ASSERT_NO_FATAL_FAILURE(Start(6));
    const CaptureRun run = BatchCapture({{"00:00:00:10", "00:00:00:20", Folders().Path("ok.avi")},
                                         {"00:00:20:00", "00:00:20:29", Folders().Path("beyond.avi")}},
                                        "journey_aborted");
    EXPECT_TRUE(run.progressShown);
    EXPECT_TRUE(run.dialogCameBack) << "the capture dialog and its list were gone";
    EXPECT_EQ(run.rowsAfter, 2u);
    EXPECT_TRUE(BinPaths().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(view_->Deck().Busy());
    EXPECT_EQ(memory_.Load(KOVA_CAPTURE_BUSY_FLAG), 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectMenuBarTakesAClick());
    Shot(frame_.get(), "journey_aborted_menu.png");
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// The user's loop broken by a failure: a capture, its clip on Main AV, then
// a batch row beyond the tape's end; every message the capture shows is
// answered with the mouse. The dialog comes back with its row and is
// cancelled; then the editor takes clicks as the display gives them, on
// its menu bar and on its timeline.
TEST_F(KoEditJourneyTest, AFailedCaptureWithAClipOnTheTimelineLeavesTheEditorTakingClicks)
{
    ASSERT_NO_FATAL_FAILURE(Start(6));
    const std::string first = Folders().Path("first.avi");
    CaptureRun run = BatchCapture({{"00:00:01:00", "00:00:01:29", first}}, "journey_failed_first");
    ASSERT_FALSE(run.dialogCameBack);
    ASSERT_EQ(BinPaths(), std::vector<std::string>{first});
    ASSERT_NO_FATAL_FAILURE(DragToMainTrack(0));
    ASSERT_EQ(Engine().GetMainCount(), 1u);
    ClickScale(5);
    ASSERT_TRUE(PumpUntil([&] { return Engine().GetCurrentFrame() == clicked_; }, 5s));

    EndDialogScript();
    std::vector<std::string> told;
    QTimer answer;
    AnswerMessagesWithTheMouse(answer, told, "journey_failed_message");
    run = BatchCapture({{"00:00:20:00", "00:00:23:00", Folders().Path("beyond.avi")}}, "journey_failed_second");
    answer.stop();
    EXPECT_TRUE(run.progressShown);
    EXPECT_TRUE(run.dialogCameBack) << "the capture dialog and its list were gone";
    EXPECT_EQ(run.rowsAfter, 1u);
    EXPECT_EQ(BinPaths(), std::vector<std::string>{first});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    ASSERT_NO_FATAL_FAILURE(ExpectMenuBarTakesAClick());
    Shot(frame_.get(), "journey_failed_menu.png");
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }, 5s));
    // The scale clicked where the display puts it on the main window.
    const TimelineGeometry& g = Timeline()->Geometry();
    int x = 1;
    while (x < Timeline()->width() && !(g.AreaAt(x, 1).kind == MouseArea::kScale && g.XToFrame(x) >= 2))
        ++x;
    ASSERT_LT(x, Timeline()->width());
    const LONG target = static_cast<LONG>(g.XToFrame(x));
    QTest::mouseClick(frame_->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      Timeline()->mapTo(frame_.get(), QPoint(x, 1)));
    EXPECT_TRUE(PumpUntil([&] { return Engine().GetCurrentFrame() == target; }, 5s)) << "the timeline took no click";
}

// The place (left, top, right, bottom) of a window that opened between two
// screens: the pixels that changed to the colour most of the changed ones
// took, its background.
std::optional<std::array<int, 4>> Opened(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                                         int width)
{
    std::map<std::uint32_t, long> colours;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            ++colours[b[i]];
    if (colours.empty())
        return std::nullopt;
    const std::uint32_t background =
        std::max_element(colours.begin(), colours.end(), [](auto& x, auto& y) { return x.second < y.second; })->first;
    std::optional<std::array<int, 4>> box;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i] && b[i] == background) {
            const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
            if (!box)
                box = std::array<int, 4>{x, y, x, y};
            auto& r = *box;
            r = {std::min(r[0], x), std::min(r[1], y), std::max(r[2], x), std::max(r[3], y)};
        }
    return box;
}

// The same journey in the real koedit on Qt's VNC platform, seen and driven
// through the display as the user did: a project with a clip on Main AV,
// Batch capture from the menu command, a row beyond the tape's end typed
// and added with clicks and keys, Capture clicked, the capture's message
// answered with Enter, the dialog cancelled; then a click on the menu bar
// opens the menu.
TEST_F(KoEditJourneyTest, AFailedCaptureSeenThroughTheDisplayLeavesTheMenuBarTakingClicks)
{
    ASSERT_NO_FATAL_FAILURE(Start(6));
    const std::string clip = Folders().Path("placed.avi"), project = Folders().Path("placed.dvc");
    ASSERT_FALSE(BatchCapture({{"00:00:01:00", "00:00:01:29", clip}}, "journey_display_first").dialogCameBack);
    ASSERT_NO_FATAL_FAILURE(DragToMainTrack(0));
    ASSERT_EQ(Engine().GetMainCount(), 1u);
    ASSERT_TRUE(view_->Project().Document().OnSaveDocument(project));
    frame_.reset();

    const int port = rfbtest::FreePort();
    ASSERT_GT(port, 0);
    const std::string suppressions = Folders().Path("vnc.supp"), dialogLog = Folders().Path("dialogs.log");
    std::ofstream(suppressions) << "leak:libqvnc.so\nleak:libSDL2\n";
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=vnc:size=1024x768:port=" + std::to_string(port),
                                          "LSAN_OPTIONS=suppressions=" + suppressions, "KOVA_SHELL_OPEN=0",
                                          "KOVA_DIALOG_LOG=" + dialogLog};
    kova::test::ChildProcess koedit = kova::test::ChildProcess::Spawn("koedit", {project}, env);
    ASSERT_TRUE(koedit.Running());
    rfbtest::RfbClient screen;
    ASSERT_TRUE(screen.Connect(port, 60s));
    ASSERT_TRUE(PumpUntil([&] { return memory_.TargetWindow() != 0; }, 60s));
    const HWND editor = memory_.TargetWindow();
    std::vector<std::uint32_t> last;
    // The screen stays the same for two reads.
    const auto steady = [&](std::chrono::milliseconds bound) {
        return PumpUntil(
            [&] {
                if (!screen.Refresh())
                    return false;
                const bool same = screen.Pixels() == last;
                last = screen.Pixels();
                return same;
            },
            bound);
    };
    const auto keep = [&](const std::string& name) {
        const QImage shot(reinterpret_cast<const uchar*>(screen.Pixels().data()), screen.Width(), screen.Height(),
                          QImage::Format_RGB32);
        EXPECT_TRUE(shot.save(QString(KOEDIT_TEST_OUTPUT) + "/" + QString::fromStdString(name))) << name;
    };
    const auto click = [&](int x, int y) {
        return screen.Pointer(x, y, 0) && screen.Pointer(x, y, 1) && screen.Pointer(x, y, 0);
    };
    const auto type = [&](const std::string& text) {
        for (const char c : text)
            if (!screen.Key(static_cast<std::uint8_t>(c)))
                return false;
        return true;
    };
    ASSERT_TRUE(steady(60s));
    keep("journey_display_project.png");
    const std::vector<std::uint32_t> main = screen.Pixels();

    ASSERT_TRUE(PostMessage(editor, WM_COMMAND, ID_BATCH_CAPTURE, 0)); // Batch capture
    std::optional<std::array<int, 4>> dialog;
    ASSERT_TRUE(PumpUntil(
        [&] {
            dialog = screen.Refresh() ? Opened(main, screen.Pixels(), screen.Width()) : std::nullopt;
            return dialog && (*dialog)[2] - (*dialog)[0] > 500 && (*dialog)[3] - (*dialog)[1] > 400;
        },
        30s));
    ASSERT_TRUE(steady(10s));
    dialog = Opened(main, screen.Pixels(), screen.Width());
    keep("journey_display_dialog.png");
    const int left = (*dialog)[0], top = (*dialog)[1];
    constexpr std::uint32_t kShift = 0xFFE1, kHome = 0xFF50, kEnd = 0xFF57, kReturn = 0xFF0D;
    // The field's whole text selected from its start, then typed over.
    const auto typeInto = [&](int x, int y, const std::string& text) {
        return click(left + x, top + y) && screen.Key(kHome) && screen.KeyEvent(kShift, true) && screen.Key(kEnd) &&
               screen.KeyEvent(kShift, false) && type(text);
    };
    ASSERT_TRUE(typeInto(100, 294, "00:00:20:00"));
    ASSERT_TRUE(typeInto(100, 324, "00:00:23:00"));
    ASSERT_TRUE(typeInto(200, 354, Folders().Path("beyond.avi")));
    ASSERT_TRUE(steady(10s));
    const std::vector<std::uint32_t> typed = screen.Pixels();
    ASSERT_TRUE(click(left + 320, top + 264)); // Add
    ASSERT_TRUE(PumpUntil([&] { return screen.Refresh() && screen.Pixels() != typed; }, 10s)) << "no row added";
    ASSERT_TRUE(steady(10s));
    keep("journey_display_row.png");
    const std::vector<std::uint32_t> listed = screen.Pixels();
    // The share of a box's pixels that differ from the same box of another screen.
    const auto changedShare = [&](const std::vector<std::uint32_t>& other, int x0, int y0, int w, int h) {
        long changed = 0, all = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x, ++all)
                changed += screen.Pixels()[static_cast<std::size_t>(y) * screen.Width() + x] !=
                           other[static_cast<std::size_t>(y) * screen.Width() + x];
        return static_cast<double>(changed) / static_cast<double>(all);
    };
    // How far the dialog differs from the dialog with its row.
    const auto unlike = [&] { return changedShare(listed, left, top, 620, 500); };
    ASSERT_TRUE(click(left + 450, top + 494)); // Capture
    ASSERT_TRUE(PumpUntil([&] { return screen.Refresh() && unlike() > 0.2; }, 30s)) << "no capture";
    // The capture fails and says so in a message box, over the middle of the
    // progress dialog, where its counters stand still while the deck looks
    // for the In frame; Enter answers the box.
    ASSERT_TRUE(steady(10s));
    const std::optional<std::array<int, 4>> progress = Opened(main, screen.Pixels(), screen.Width());
    ASSERT_TRUE(progress);
    // The box's OK button comes over the progress's totals.
    const int middleX = (*progress)[0] + 220, middleY = (*progress)[1] + 60;
    std::vector<std::uint32_t> counting = screen.Pixels();
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (!screen.Refresh())
                return false;
            const bool still = changedShare(counting, middleX, middleY, 110, 35) == 0;
            counting = screen.Pixels();
            return still;
        },
        30s));
    const bool told = PumpUntil(
        [&] { return screen.Refresh() && changedShare(counting, middleX, middleY, 110, 35) > 0.05; }, 120s);
    keep("journey_display_message.png");
    ASSERT_TRUE(told) << "no message";
    ASSERT_TRUE(steady(10s));
    ASSERT_TRUE(screen.Key(kReturn));
    ASSERT_TRUE(PumpUntil([&] { return screen.Refresh() && screen.Pixels() != last; }, 10s));
    ASSERT_TRUE(steady(10s));
    keep("journey_display_answered.png");
    std::string logged;
    std::getline(std::ifstream(dialogLog), logged);
    EXPECT_NE(logged.find(kTextNoInFrame), std::string::npos) << logged;
    // The dialog came back with its row, as it stood before the capture.
    ASSERT_LT(unlike(), 0.02) << "the capture dialog and its list were gone";
    // Cancel asks whether to end the capture settings; Enter says Yes.
    ASSERT_TRUE(click(left + 562, top + 494));
    ASSERT_TRUE(PumpUntil([&] { return screen.Refresh() && unlike() > 0; }, 10s));
    ASSERT_TRUE(steady(10s));
    keep("journey_display_cancel.png");
    ASSERT_TRUE(screen.Key(kReturn));
    ASSERT_TRUE(PumpUntil([&] { return screen.Refresh() && unlike() > 0.2; }, 10s)) << "the dialog stayed";
    ASSERT_TRUE(steady(10s));
    keep("journey_display_after.png");

    // The File menu opens under a click on the menu bar: its items cover
    // the main window below it.
    const std::vector<std::uint32_t> closed = screen.Pixels();
    const auto menuArea = [&] {
        long changed = 0, all = 0;
        for (int y = 40; y < 160; ++y)
            for (int x = 10; x < 120; ++x, ++all)
                changed += screen.Pixels()[static_cast<std::size_t>(y) * screen.Width() + x] !=
                           closed[static_cast<std::size_t>(y) * screen.Width() + x];
        return static_cast<double>(changed) / static_cast<double>(all);
    };
    ASSERT_TRUE(click(24, 15));
    const bool opened = PumpUntil([&] { return screen.Refresh() && menuArea() > 0.3; }, 10s);
    keep("journey_display_menu.png");
    EXPECT_TRUE(opened) << "the menu bar took no click";
    ASSERT_TRUE(screen.Key(0xFF1B)); // Escape
    ASSERT_TRUE(PostMessage(editor, WM_CLOSE, 0, 0));
    int code = -1;
    ASSERT_TRUE(koedit.Wait(60s, &code));
    EXPECT_EQ(code, 0);
}

// Another program of the suite, the real one, runs and holds the board when
// the editor starts beside it; the user moves to the editor (or the other
// program dies while it holds the board), and the editor's batch capture
// writes the tape's frames. Back in the other program, it takes the board
// again and closes cleanly.
struct BoardHolderCase {
    const char* program;
    bool killed;
    const char* name;
};

class ProgramBesideTest : public KoEditJourneyTest, public ::testing::WithParamInterface<BoardHolderCase> {
protected:
    void TearDown() override
    {
        other_.reset();
        KoEditJourneyTest::TearDown();
    }

    bool EditorHoldsBoard() const { return kova::test::HoldsBoard(memory_, frame_->Hwnd(), getpid()); }

    std::optional<kova::test::BoardHolder> other_;
};

TEST_P(ProgramBesideTest, TheEditorStartedBesideItCapturesTheTapesFrames)
{
    const BoardHolderCase& c = GetParam();
    ScriptDialogs(std::vector<DialogAnswer>{});
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = 10;
    options.clockRate = 2;
    ASSERT_NO_FATAL_FAILURE(StartBoard(options, true));
    other_.emplace(memory_);
    const HWND other = other_->Start(c.program, {}, ChildDialogEnvironment({}));
    ASSERT_NE(other, 0u);

    // The editor's window comes to the front while its start lock is held;
    // the other program loses the focus first, unless it died holding the
    // board.
    ASSERT_TRUE(OwnerWordClaim(memory_.Word(KOVA_START_LOCK_FLAG)));
    if (c.killed)
        ASSERT_TRUE(other_->Kill());
    else
        kova::test::Deactivate(other);
    ASSERT_NO_FATAL_FAILURE(OpenEditor(nullptr));
    kova::test::Activate(frame_->Hwnd());
    ASSERT_TRUE(PumpUntil([&] { return EditorHoldsBoard(); }, kova::test::kBoardWait))
        << "callback " << GetCallbackWindowHandle() << ", released " << memory_.Load(KOVA_BOARD_RELEASED_FLAG)
        << ", users " << memory_.Load(KOVA_USER_COUNT) << ", holder " << memory_.Load(KOVA_BOARD_HOLDER);

    const std::string clip = Folders().Path(std::string("beside_") + c.name + ".avi");
    const CaptureRun run = BatchCapture({{"00:00:02:00", "00:00:02:29", clip}}, std::string("beside_") + c.name);
    EXPECT_TRUE(run.progressShown);
    EXPECT_FALSE(run.dialogCameBack) << "the capture failed";
    ASSERT_EQ(BinPaths(), std::vector<std::string>{clip});
    const std::vector<std::string> streams = mediatest::FfprobeStreams(clip);
    ASSERT_FALSE(streams.empty());
    EXPECT_NE(streams[0].find("nb_read_packets=30"), std::string::npos) << streams[0];
    ASSERT_NO_FATAL_FAILURE(ExpectTapeFrames(clip, 60, 30));
    Shot(frame_.get(), std::string("beside_") + c.name + "_after.png");
    if (c.killed)
        return;

    // Back to the other program, which takes the board once the editor let it go.
    kova::test::Deactivate(frame_->Hwnd());
    kova::test::Activate(other);
    EXPECT_TRUE(PumpUntil([&] { return other_->HoldsBoard(); }, kova::test::kBoardWait));
    int code = -1;
    ASSERT_TRUE(other_->Close(&code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ChildDialogs().empty());
}

INSTANTIATE_TEST_SUITE_P(Holder, ProgramBesideTest,
                         ::testing::Values(BoardHolderCase{"kovideo", false, "KoVideoDeactivated"},
                                           BoardHolderCase{"kovideo", true, "KoVideoKilled"},
                                           BoardHolderCase{"konavi", false, "KoNaviDeactivated"},
                                           BoardHolderCase{"koaudio", true, "KoAudioKilled"}),
                         [](const ::testing::TestParamInfo<BoardHolderCase>& info) { return std::string(info.param.name); });

} // namespace
