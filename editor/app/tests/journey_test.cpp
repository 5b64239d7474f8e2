// Journeys a user takes through the editor, end to end, on a private board
// service: the editor's own windows and port, driven only through its
// commands, dialogs, keys and mouse, and checked by what a user sees (the
// preview's pixels, the status bar) or gets (captured files, the deck's tape,
// the project file).
#include "editorapptest.h"
#include "koedit/capturedialog.h"
#include "koedit/captureprogress.h"
#include "koedit/clipbinwindow.h"
#include "koedit/timelinewindow.h"
#include "mainframe.h"
#include "platform/dialogscript.h"
#include "previewpane.h"
#include "trelmview.h"
#include "viewdeck.h"

#include "avitest.h"
#include "koedit/textsetting.h"
#include "titlecanvas.h"
#include "koedit/timecodetext.h"
#include "viewtitles.h"
#include "zrsoftdv.h"
#include "media/avithread.h"
#include "media/mltavi.h"
#include "mediatest.h"

#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <set>
#include <memory>
#include <string>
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

// A DV frame decoded as the preview decodes it, at half size.
QImage DecodeHalf(const BYTE* frame)
{
    QImage picture(360, 240, QImage::Format_RGB32);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = picture.width();
    header.biHeight = -picture.height();
    header.biPlanes = 1;
    header.biBitCount = 32;
    if (SoftCodecDecodeDV(frame, &header, picture.bits()) != 0)
        return {};
    return picture;
}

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
        EXPECT_TRUE(frame_->RunCommand(32811));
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
            ASSERT_TRUE(frame_->RunCommand(32858));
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
    ASSERT_EQ(Engine().GetMainCount(), 1);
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

// A row whose In the tape's time code jumps over: the engine tells the user
// that the In frame was not found (a message box the user answers with the
// mouse) and goes on with the list. Afterwards nothing of the capture is
// left holding the editor: the menu bar and the timeline take clicks.
TEST_F(KoEditJourneyTest, ARowTheTapeJumpsOverIsToldAndLeavesTheEditorUsable)
{
    EndDialogScript();
    ASSERT_NO_FATAL_FAILURE(Start(8, {"--recordings", "2", "--timecode-jump", "10"}));
    std::vector<std::string> told;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        told.push_back(box->text().toStdString());
        Shot(box, "journey_jump_message" + std::to_string(told.size()) + ".png");
        QTimer::singleShot(0, box, [box] { QTest::mouseClick(box->buttons().front(), Qt::LeftButton); });
    });
    answer.start(20);
    const std::string ok = Folders().Path("ok.avi");
    const CaptureRun run =
        BatchCapture({{"00:00:00:10", "00:00:00:20", ok}, {"00:00:08:00", "00:00:08:29", Folders().Path("beyond.avi")}},
                     "journey_jump");
    answer.stop();
    EXPECT_TRUE(run.progressShown);
    // Not an abort: the list went on and the dialog closed through OK.
    EXPECT_FALSE(run.dialogCameBack);
    ASSERT_FALSE(BinPaths().empty());
    EXPECT_EQ(BinPaths().front(), ok);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), "キャプチャー開始のＩＮフレームが見つかりません。");
    ASSERT_NO_FATAL_FAILURE(ExpectTapeFrames(ok, 10, 11));

    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(frame_->isEnabled());
    EXPECT_FALSE(view_->Deck().Busy());
    EXPECT_EQ(memory_.Load(KOVA_CAPTURE_BUSY_FLAG), 0u);
    QMenuBar* menus = frame_->menuBar();
    ASSERT_FALSE(menus->actions().isEmpty());
    QTest::mouseClick(menus, Qt::LeftButton, Qt::NoModifier, menus->actionGeometry(menus->actions().front()).center());
    EXPECT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5s))
        << "the menu bar took no click";
    Shot(frame_.get(), "journey_jump_menu.png");
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    ASSERT_NO_FATAL_FAILURE(DragToMainTrack(0));
    ASSERT_EQ(Engine().GetMainCount(), 1);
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
    // Pictures that change every half second: the clips hold different ones.
    mediatest::ResetEngine();
    const auto tape =
        mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("clips.dv"), false, 4, {"--scenes", "8"}), kFrameSize);
    ASSERT_GE(tape.size(), 110u);
    const std::string a = Folders().Path("a.avi"), b = Folders().Path("b.avi");
    ASSERT_NE(mediatest::WriteClipFile(a, {tape.begin(), tape.begin() + 45}), 0u);
    ASSERT_NE(mediatest::WriteClipFile(b, {tape.begin() + 60, tape.begin() + 105}), 0u);
    // The board's clock at real time: the play lasts two seconds.
    ASSERT_NO_FATAL_FAILURE(Start(3, {}, 1));
    PostMessage(frame_->Hwnd(), WM_ACTIVATEAPP, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return frame_->AppActive(); }));

    ASSERT_NO_FATAL_FAILURE(AddClipsToBin({a, b}));
    ASSERT_EQ(BinPaths(), (std::vector<std::string>{a, b}));
    ASSERT_NO_FATAL_FAILURE(DragToMainTrack(1));
    ASSERT_NO_FATAL_FAILURE(DragToMainTrack(0));
    ASSERT_EQ(Engine().GetMainCount(), 2);
    std::string first;
    DWORD in = 0, out = 0;
    Engine().GetMainEntryInfo(0, &first, &in, &out);
    ASSERT_EQ(first, a);
    ASSERT_TRUE(frame_->RunCommand(32827)); // Fit Scale
    MoveTo(44);
    ASSERT_TRUE(frame_->RunCommand(32966)); // a one-second transition at the cut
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
    ASSERT_TRUE(frame_->RunCommand(33001)); // Render all effects
    EXPECT_FALSE(Engine().HasUnrenderedEffects());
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
    LONG transitionStart = 0, transitionEnd = 0;
    Engine().GetTransitionRange(0, &transitionStart, &transitionEnd);

    ASSERT_TRUE(frame_->RunCommand(32784)); // Top frame
    struct Seen {
        QImage picture;
        LONG display;
        QString mode, position;
    };
    std::vector<Seen> seen;
    ASSERT_TRUE(frame_->RunCommand(32779)); // Play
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
    // play order; the transition's frames show one after the other.
    ASSERT_GT(seen.size(), 20u);
    std::set<LONG> shownInTransition;
    LONG last = -1;
    int playing = 0, playText = 0, positioned = 0, matched = 0;
    for (const Seen& s : seen) {
        // At the last frame the play holds paused until its job ends.
        if (s.display >= total - 1)
            continue;
        ++playing;
        playText += s.mode == "PLAY";
        for (LONG f = std::max<LONG>(0, s.display - 5); f <= s.display; ++f)
            if (s.position == QString::fromStdString(FormatFrameTimecode(static_cast<DWORD>(f)))) {
                ++positioned;
                break;
            }
        LONG best = -1;
        double bestDifference = 255;
        for (LONG f = std::max<LONG>({0, last, s.display - 10}); f < std::min<LONG>(total, s.display + 8); ++f) {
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
    EXPECT_GT(shownInTransition.size(), 5u);
    EXPECT_GT(playText, playing * 3 / 4) << "the mode pane did not say PLAY";
    EXPECT_GT(positioned, playing * 3 / 4) << "the position pane did not follow the play";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
