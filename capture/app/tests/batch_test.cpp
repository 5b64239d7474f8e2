// KoVideo's batch capture on a private board service whose deck holds a
// tape of known frames: a list of a row from a tape index list and two
// typed rows, saved as .cbl and loaded again, captures exactly its ranges
// into files that join the play list; Stop during the second of three rows
// keeps the first whole and the second shortened; the dialog's monitor
// shows the deck's picture.
#include "kovideo/commandids.h"
#include "kovideotest.h"
#include "kova/picturecheck.h"
#include "kova/qttestsupport.h"

#include "kovadd.h"
#include "kovideo/deckctrl.h"
#include "media/mltavi.h"
#include "platform/dialogscript.h"
#include "suite/capturedialog.h"
#include "suite/captureprogress.h"
#include "suite/overlaypreviewwindow.h"
#include "suite/tapeindex.h"
#include "videodoc.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <filesystem>

using namespace kovideo;
using koedit::CaptureDialog;
using koedit::CaptureProgressDialog;
using kova::test::PumpUntil;
using kovideo::test::KoVideoTest;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kFrameSize = 120000;

struct Range {
    LONG in, frames;
};

class BatchTest : public KoVideoTest {
protected:
    void SetUp() override
    {
        KoVideoTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartBoard(16));
        ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
        tape_ = mediatest::ReadFrames(service_->TapePath(), kFrameSize);
        std::filesystem::current_path(Folders().Base());
        ScriptDialogs([](const DialogRecord&) { return DialogAnswer{IDYES, {}}; });
    }
    void TearDown() override
    {
        EndDialogScript();
        KoVideoTest::TearDown();
    }

    static void Type(CaptureDialog& d, int id, const std::string& text)
    {
        kova::test::TypeIntoEdit(d.ItemAs<QLineEdit>(id), text);
    }
    static void Click(ui::Dialog& d, int id) { QTest::mouseClick(d.ItemAs<QAbstractButton>(id), Qt::LeftButton); }
    void AddRow(CaptureDialog& d, Range r, const std::string& name)
    {
        Type(d, CaptureDialog::IDC_IN, std::to_string(r.in));
        Type(d, CaptureDialog::IDC_OUT, std::to_string(r.in + r.frames - 1));
        Type(d, CaptureDialog::IDC_FILE, Folders().Path(name));
        Click(d, CaptureDialog::IDC_ADD);
    }

    // Runs the batch command; `prepare` fills the dialog and `during` sees
    // the progress dialog every 20 ms (true: done with it).
    void RunBatch(const std::function<void(CaptureDialog&)>& prepare,
                  const std::function<bool(CaptureProgressDialog&)>& during = {})
    {
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<CaptureDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            prepare(*dialog);
            auto* timer = new QTimer(qApp);
            QObject::connect(timer, &QTimer::timeout, [timer, during] {
                if (CaptureProgressDialog* p = CaptureProgressDialog::Running(); p && (!during || during(*p)))
                    timer->deleteLater();
            });
            timer->start(20);
            Click(*dialog, CaptureDialog::IDC_CAPTURE);
        });
        ASSERT_TRUE(frame_->RunCommand(ID_FILE_BATCH_CAPTURE));
    }

    // The file's frames are the tape's from `in` on, byte for byte; their
    // count. A board starved by a loaded machine may drop a frame now and
    // then: each frame is then still a tape frame, in order, and the file
    // ends at most three frames further on.
    LONG ExpectTapeRange(const std::string& name, LONG in)
    {
        const std::string path = Folders().Path(name);
        CAVIThread clip;
        EXPECT_TRUE(clip.Open(path, FALSE)) << path;
        const LONG count = clip.GetFrameCount();
        const auto streams = mediatest::FfprobeStreams(path);
        EXPECT_FALSE(streams.empty()) << path;
        if (!streams.empty()) {
            EXPECT_NE(streams[0].find("nb_read_packets=" + std::to_string(count)), std::string::npos) << streams[0];
        }
        mediatest::Frame frame(kFrameSize);
        auto at = tape_.begin() + in;
        for (LONG n = 0; n < count; ++n) {
            EXPECT_TRUE(clip.ReadRawFrame(n, frame.data()));
            const auto found = std::find(at, std::min(at + 4, tape_.end()), frame);
            if (found == std::min(at + 4, tape_.end()) || (n == 0 && found != at)) {
                ADD_FAILURE() << path << " frame " << n << " is not tape frame " << at - tape_.begin();
                break;
            }
            at = found + 1;
        }
        EXPECT_LE(at - tape_.begin(), in + count + 3) << path;
        return count;
    }

    std::vector<std::string> ListPaths() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < view_->PlayList()->GetCount(); ++i)
            out.push_back(std::filesystem::path(view_->PlayList()->GetClipAt(i)->Path()).filename().string());
        return out;
    }

    std::vector<mediatest::Frame> tape_;
};

TEST_F(BatchTest, IndexListAndTypedRowsThroughCblCaptureTheirRanges)
{
    // A tape index list with one entry, tape frames 60 to 89.
    tapeindex::TapeIndex index(nullptr);
    index.Entries().push_back({tapeindex::NewIndexData(nullptr), {}});
    index.Entries()[0].data->m_in.m_seconds = 2;
    index.Entries()[0].data->m_out.m_seconds = 2;
    index.Entries()[0].data->m_out.m_frames = 29;
    index.Entries()[0].data->m_dropFrame = 0;
    ASSERT_TRUE(index.Write(Folders().Path("tape.rnl")));
    const std::string cbl = Folders().Path("list.cbl");
    std::vector<koedit::BatchEntry> loaded;
    RunBatch([&](CaptureDialog& d) {
        Type(d, CaptureDialog::IDC_FILE, Folders().Path("b1.avi"));
        d.LoadFile(Folders().Path("tape.rnl"));
        AddRow(d, {150, 30}, "b2.avi");
        AddRow(d, {240, 45}, "b3.avi");
        ASSERT_TRUE(d.SaveFile(cbl));
        Click(d, CaptureDialog::IDC_DELETE_ALL);
        ASSERT_TRUE(d.Rows().empty());
        d.LoadFile(cbl);
        loaded = d.Rows();
        kova::test::SaveScreenshot(&d, kovideo::test::kOutput, "kovideo_batch.png");
    });
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].fileName, "b1.avi");
    EXPECT_EQ(loaded[0].in, 60);
    EXPECT_EQ(loaded[0].out, 89);
    EXPECT_EQ(ExpectTapeRange("b1.avi", 60), 30);
    EXPECT_EQ(ExpectTapeRange("b2.avi", 150), 30);
    EXPECT_EQ(ExpectTapeRange("b3.avi", 240), 45);
    EXPECT_EQ(ListPaths(), (std::vector<std::string>{"b1.avi", "b2.avi", "b3.avi"}));
    // The first file captured is loaded, as the list's current entry.
    EXPECT_EQ(app_->Document()->PathName(), Folders().Path("b1.avi"));
    EXPECT_EQ(view_->Engine().GetFrameCount(), 30);
    EXPECT_EQ(view_->PlayList()->GetCurrentClip(), view_->PlayList()->GetClipAt(0));
    EXPECT_TRUE(view_->PlayListModified());
}

TEST_F(BatchTest, StopInTheSecondRowKeepsTheFirstWholeAndTheSecondShortened)
{
    bool stopped = false, shot = false, eighth = false;
    RunBatch(
        [&](CaptureDialog& d) {
            AddRow(d, {60, 30}, "s1.avi");
            AddRow(d, {150, 60}, "s2.avi");
            AddRow(d, {300, 30}, "s3.avi");
        },
        [&](CaptureProgressDialog& p) {
            if (p.Engine().GetCaptureItem() != 1 || p.Engine().GetDisplayFrame() < 10)
                return false;
            // Meanwhile the dialog stays beneath, its monitor showing one
            // eighth of the picture and its deck status running.
            auto* batch = dynamic_cast<CaptureDialog*>(p.parentWidget());
            KovaddShown shown;
            eighth = batch && batch->isVisible() && batch->Preview() && batch->Preview()->displayMode == 2 &&
                     KovaddReadShown(shown) && shown.width == 90 && shown.height == 60 &&
                     qGray(shown.pixels[30 * 90 + 45]) > 0 &&
                     batch->ItemText(CaptureDialog::IDC_DECK_MODE) == "PLAY BACK";
            if (batch)
                kova::test::SaveScreenshot(batch, kovideo::test::kOutput, "kovideo_batch_capturing.png");
            p.UpdateDisplay(true);
            shot = kova::test::SaveScreenshot(&p, kovideo::test::kOutput, "kovideo_batch_progress.png");
            Click(p, CaptureProgressDialog::IDC_STOP);
            stopped = true;
            return true;
        });
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(shot);
    EXPECT_TRUE(eighth);
    EXPECT_EQ(ExpectTapeRange("s1.avi", 60), 30);
    const LONG second = ExpectTapeRange("s2.avi", 150);
    EXPECT_GE(second, 10);
    EXPECT_LT(second, 60);
    CAVIThread third;
    EXPECT_FALSE(third.Open(Folders().Path("s3.avi"), FALSE) && third.GetFrameCount() > 0);
    EXPECT_EQ(ListPaths(), (std::vector<std::string>{"s1.avi", "s2.avi"}));
}

// Cancel fails the capture: the dialog stays, and takes the board again
// when another window hands over to it; nothing joins the play list.
struct Cancelled {
    bool cancelled = false, reopened = false, takenFromItsOwn = false, monitorBack = false;
};

class CancelTest : public BatchTest {
protected:
    // Three rows captured with KeepCapFiles at keep, cancelled ten frames
    // into the second.
    Cancelled CancelInTheSecondRow(const char* keep)
    {
        WritePrivateProfileString("KOVA", "KeepCapFiles", keep, "tirvane.ini");
        Cancelled seen;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<CaptureDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            AddRow(*dialog, {60, 30}, "k1.avi");
            AddRow(*dialog, {150, 60}, "k2.avi");
            AddRow(*dialog, {300, 30}, "k3.avi");
            auto* timer = new QTimer(qApp);
            QObject::connect(timer, &QTimer::timeout, [&, timer] {
                CaptureProgressDialog* p = CaptureProgressDialog::Running();
                if (!p || p->Engine().GetCaptureItem() != 1 || p->Engine().GetDisplayFrame() < 10)
                    return;
                Click(*p, IDCANCEL);
                seen.cancelled = true;
                timer->deleteLater();
            });
            timer->start(20);
            Click(*dialog, CaptureDialog::IDC_CAPTURE);
            seen.reopened = dialog->isVisible();
            // Active again after the progress dialog, a window of its own:
            // no activation, the board stays as the progress dialog left it.
            EXPECT_TRUE(PumpUntil([&] { return dialog->isActiveWindow(); }, 5s));
            seen.takenFromItsOwn = GetCallbackWindowHandle() == dialog->Hwnd();
            // Activated from another window, its monitor and deck status run on.
            QWidget other(nullptr, Qt::Dialog);
            other.setWindowModality(Qt::ApplicationModal);
            other.show();
            EXPECT_TRUE(PumpUntil([&] { return other.isActiveWindow(); }, 5s));
            other.close();
            dialog->activateWindow();
            seen.monitorBack = PumpUntil([&] { return GetCallbackWindowHandle() == dialog->Hwnd(); }, 5s) &&
                               dialog->Preview() && dialog->Preview()->displayMode == 1 &&
                               dialog->Preview()->Monitoring();
            Click(*dialog, IDCANCEL);
        });
        EXPECT_TRUE(frame_->RunCommand(ID_FILE_BATCH_CAPTURE));
        return seen;
    }
};

// With KeepCapFiles the rows up to the cut one stay, the cut one shortened.
TEST_F(CancelTest, CancelWithKeepCapFilesKeepsTheRowsUpToTheCutOne)
{
    const Cancelled seen = CancelInTheSecondRow("1");
    EXPECT_TRUE(seen.cancelled);
    EXPECT_TRUE(seen.reopened);
    EXPECT_FALSE(seen.takenFromItsOwn);
    EXPECT_TRUE(seen.monitorBack);
    EXPECT_EQ(ExpectTapeRange("k1.avi", 60), 30);
    const LONG cut = ExpectTapeRange("k2.avi", 150);
    EXPECT_GE(cut, 10);
    EXPECT_LT(cut, 60);
    EXPECT_FALSE(std::filesystem::exists(Folders().Path("k3.avi")));
    EXPECT_TRUE(ListPaths().empty());
}

// Without it the user chose not to keep them: every row's file goes, the
// finished first row's too.
TEST_F(CancelTest, CancelWithoutKeepCapFilesDeletesEveryRow)
{
    const Cancelled seen = CancelInTheSecondRow("0");
    EXPECT_TRUE(seen.cancelled);
    EXPECT_TRUE(seen.reopened);
    for (const char* name : {"k1.avi", "k2.avi", "k3.avi"})
        EXPECT_FALSE(std::filesystem::exists(Folders().Path(name))) << name;
    EXPECT_TRUE(ListPaths().empty());
}

TEST_F(BatchTest, DeckPanelFormDrivesTheDeckAndShowsItsStatus)
{
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CaptureDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const auto check = [&] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            // KoVideo's panel at the place kept for it, Sync Rec off, and
            // none of the editor's deck buttons.
            auto* panel = dynamic_cast<DVDeckCtrl*>(dialog->DeckPanel());
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->pos(), dialog->Item(CaptureDialog::IDC_DECK_PLACE)->pos());
            EXPECT_FALSE(dialog->Item(CaptureDialog::IDC_DECK_PLACE)->isVisible());
            EXPECT_EQ(dialog->Item(CaptureDialog::IDC_PLAY), nullptr);
            EXPECT_EQ(dialog->Item(CaptureDialog::IDC_DECK_GROUP), nullptr);
            EXPECT_TRUE(PumpUntil([&] { return GetCallbackWindowHandle() == dialog->Hwnd(); }, 5s))
                << "the active dialog takes the notification";
            const auto& table = DeckButtonTable();
            const auto hover = [&](int row) {
                const QPoint at = table[static_cast<std::size_t>(row)].position + QPoint(3, 3);
                QMouseEvent move(QEvent::MouseMove, at, panel->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(panel, &move);
                return panel->HotRow();
            };
            EXPECT_EQ(hover(kSyncRecRow), -1) << "Sync Rec is no button of this panel";
            EXPECT_EQ(hover(4), 4);
            const auto status = [&](const char* mode, const char* timecode) {
                const QRegularExpression pattern(QString("^%1$").arg(timecode));
                return PumpUntil(
                    [&] {
                        return dialog->ItemText(CaptureDialog::IDC_DECK_MODE) == mode &&
                               pattern.match(dialog->ItemText(CaptureDialog::IDC_DECK_TIMECODE)).hasMatch();
                    },
                    30s);
            };
            // Play from the panel: the mode and the running time code.
            QTest::mouseClick(panel, Qt::LeftButton, {}, table[4].position + QPoint(3, 3));
            EXPECT_TRUE(status("PLAY BACK", R"(\d\d:\d\d:\d\d[:;]\d\d \( \d{8} \) )"))
                << dialog->ItemText(CaptureDialog::IDC_DECK_MODE).toStdString() << " "
                << dialog->ItemText(CaptureDialog::IDC_DECK_TIMECODE).toStdString();
            kova::test::SaveScreenshot(dialog, kovideo::test::kOutput, "kovideo_batch_deckpanel.png");
            // Stopped: no time code.
            QTest::mouseClick(panel, Qt::LeftButton, {}, table[6].position + QPoint(3, 3));
            EXPECT_TRUE(status("STOP", R"(--:--:--[:;]-- )"))
                << dialog->ItemText(CaptureDialog::IDC_DECK_MODE).toStdString() << " "
                << dialog->ItemText(CaptureDialog::IDC_DECK_TIMECODE).toStdString();
            checked = true;
        };
        check();
        Click(*dialog, IDCANCEL);
    });
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_BATCH_CAPTURE));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(PumpUntil([&] { return GetCallbackWindowHandle() == frame_->Hwnd(); }, 5s));
}

class BatchPreviewTest : public KoVideoTest {
protected:
    void SetUp() override
    {
        KoVideoTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartBoard(10, {"--wide"}));
        ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    }
};

// The monitor in the dialog's frame shows the deck's paused picture in its
// box (against ffmpeg's decode of the frame the board received); moved, the
// dialog letterboxes the overlay for the 16:9 tape. Afterwards the view
// takes the board and its overlay back.
TEST_F(BatchPreviewTest, MonitorShowsTheDecksPictureLetterboxedOnceTheDialogMoves)
{
    ASSERT_TRUE(view_->Overlay().Active());
    bool checked = false;
    double pictureError = -1;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CaptureDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const auto check = [&] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            overlaywnd::OverlayPreviewWindow* preview = dialog->Preview();
            ASSERT_NE(preview, nullptr);
            QWidget* place = dialog->Item(CaptureDialog::IDC_PREVIEW);
            EXPECT_EQ(preview->parentWidget(), place);
            EXPECT_EQ(preview->geometry(), place->contentsRect());
            EXPECT_FALSE(view_->Overlay().Active()) << "the view gave its overlay up";
            ASSERT_TRUE(PumpUntil([&] { return GetCallbackWindowHandle() == dialog->Hwnd(); }, 5s));
            ASSERT_TRUE(preview->OverlayInUse());
            EXPECT_FALSE(preview->Letterboxed()) << "nothing received yet";

            ASSERT_NO_FATAL_FAILURE(PlayTape());
            ASSERT_TRUE(PumpUntil([&] { return !preview->Placeholder(); }));
            ASSERT_NO_FATAL_FAILURE(Deck(138));
            ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 10; }));
            const DWORD start = ZELGetMonitoredFrame();
            ASSERT_TRUE(PumpUntil([&] { return ZELGetMonitoredFrame() > start + 8; }));
            dialog->move(dialog->pos() + QPoint(8, 8));
            ASSERT_TRUE(PumpUntil([&] { return preview->Letterboxed(); }, 5s));
            const DWORD seen = ZELGetMonitoredFrame();
            ASSERT_TRUE(PumpUntil([&] { return ZELGetMonitoredFrame() > seen + 2; }));
            // The board received a frame of the tape as it stands.
            const std::string held = HoldMonitoredFrame();
            const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), kFrameSize);
            ASSERT_NE(std::find(tape.begin(), tape.end(), mediatest::Frame(held.begin(), held.end())), tape.end());

            // The overlay shows the window's letterboxed band 1:1: (width /
            // 16) x 9 lines, the 180 x 120 picture in its middle.
            KovaddShown shown;
            ASSERT_TRUE(KovaddReadShown(shown));
            const int width = preview->width(), band = width / 16 * 9;
            ASSERT_EQ(shown.width, width);
            ASSERT_EQ(shown.height, band);
            const QPoint top = preview->mapToGlobal(QPoint(0, (preview->height() - band) / 2));
            EXPECT_EQ(QPoint(shown.destination.left, shown.destination.top), top);
            const int left = ((width - overlaywnd::kMonitorBoxWidth) / 2 + 1) & ~1;
            const int above = (band - overlaywnd::kMonitorBoxHeight) / 2;
            const QImage all(reinterpret_cast<const uchar*>(shown.pixels.data()), shown.width, shown.height,
                             QImage::Format_ARGB32);
            const QImage box = all.copy(left, above, overlaywnd::kMonitorBoxWidth, overlaywnd::kMonitorBoxHeight);
            EXPECT_EQ(qGray(all.pixel(left - 1, above + 60)), 0) << "black beside the picture";
            EXPECT_GT(qGray(box.pixel(90, 60)) + qGray(box.pixel(45, 30)), 0);
            pictureError = kova::test::PictureError(box, Folders().Path("shown.dv"), Folders().Path("shown.rgb"));
            EXPECT_LT(pictureError, 10.0);
            SetCallbackWindowHandle(dialog->Hwnd());
            QTest::qWait(100);
            kova::test::SaveScreenshot(dialog, kovideo::test::kOutput, "kovideo_batch_preview.png");
            checked = true;
        };
        check();
        QTest::mouseClick(dialog->ItemAs<QAbstractButton>(IDCANCEL), Qt::LeftButton);
    });
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_BATCH_CAPTURE));
    EXPECT_TRUE(checked);
    std::printf("monitor box against ffmpeg's decode: %.2f mean error per channel\n", pictureError);
    EXPECT_TRUE(
        PumpUntil([&] { return view_->Overlay().Active() && GetCallbackWindowHandle() == frame_->Hwnd(); }, 10s));
}

TEST_F(BatchTest, SeamlessAddSplitsTheFreeSpaceAndTypedTimecodesAreRead)
{
    WritePrivateProfileString("Config", "CapLimit", "2", KoVideoProfile());
    koedit::CaptureDialogHost host;
    host.capture.profile = KoVideoProfile();
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    host.freeBytes = [](const std::string&) { return gib * 19 / 2; }; // 9.5 GB
    CaptureDialog dialog(frame_, host);
    dialog.Start();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    // The board counts NTSC drop-frame: the dropped labels of a minute are
    // its first frame.
    const std::pair<const char*, const char*> typed[] = {{"1234", "00:00:41;04"},        {"1:2", "00:00:01;02"},
                                                         {"00:01:00;00", "00:01:00;02"}, {"00:01:00;01", "00:01:00;02"},
                                                         {"00:10:00;00", "00:10:00;00"}, {"--:--:--:--", "--:--:--:--"},
                                                         {"99999999999", "00:00:00;00"}};
    for (const auto& [text, shown] : typed) {
        Type(dialog, CaptureDialog::IDC_IN, text);
        EXPECT_EQ(dialog.ItemAs<QLineEdit>(CaptureDialog::IDC_IN)->text().toStdString(), shown) << text;
    }
    Type(dialog, CaptureDialog::IDC_IN, "00:01:00;01");
    EXPECT_EQ(dialog.CurrentIn(), 1800);

    Click(dialog, CaptureDialog::IDC_SEAMLESS);
    ASSERT_EQ(dialog.Mode(), koedit::CaptureMode::Seamless);
    Type(dialog, CaptureDialog::IDC_FILE, Folders().Path("seam.avi"));
    Click(dialog, CaptureDialog::IDC_ADD);
    const koedit::CaptureSizeModel model{false, false, false, 2};
    const LONG full = model.BytesToFrames(2 * gib), rest = model.BytesToFrames(gib * 3 / 2);
    std::vector<LONG> durations;
    for (const koedit::BatchEntry& row : dialog.Rows())
        durations.push_back(row.duration);
    EXPECT_EQ(durations, (std::vector<LONG>{full, full, full, full, rest}));
    kova::test::SaveScreenshot(&dialog, kovideo::test::kOutput, "kovideo_batch_seamless.png");
    dialog.close();
}


// A row whose out point lies past the tape's end ends with the tape's last
// frame when the deck stops there; the rows before and after it capture
// whole, and the list ends with its total.
TEST_F(BatchTest, ARowRunningOffTheTapesEndEndsWithItsLastFrame)
{
    const LONG last = static_cast<LONG>(tape_.size()) - 1;
    bool stuck = false;
    DWORD stuckRow = 0;
    RunBatch(
        [&](CaptureDialog& d) {
            AddRow(d, {last - 59, 60}, "e1.avi");
            AddRow(d, {last - 20, 60}, "e2.avi");
            AddRow(d, {60, 30}, "e3.avi");
        },
        [&, began = std::chrono::steady_clock::now()](CaptureProgressDialog& p) {
            // A list that never ends is stopped, so that the test reports it.
            if (std::chrono::steady_clock::now() - began < 120s)
                return false;
            stuck = true;
            stuckRow = p.Engine().GetCaptureItem();
            Click(p, CaptureProgressDialog::IDC_STOP);
            return true;
        });
    EXPECT_FALSE(stuck) << "the list went on waiting at the tape's end, in row " << stuckRow;
    const std::vector<DialogRecord> said = TakeDialogs();
    ASSERT_EQ(said.size(), 1u) << (said.empty() ? "no message" : said[0].text);
    EXPECT_TRUE(QString::fromStdString(said[0].text).contains(QRegularExpression("^Total Time : .* captured$")))
        << said[0].text;
    EXPECT_EQ(ExpectTapeRange("e1.avi", last - 59), 60);
    const LONG atTheEnd = ExpectTapeRange("e2.avi", last - 20);
    EXPECT_GE(atTheEnd, 18);
    EXPECT_LE(atTheEnd, 21);
    EXPECT_EQ(ExpectTapeRange("e3.avi", 60), 30);
    EXPECT_EQ(ListPaths(), (std::vector<std::string>{"e1.avi", "e2.avi", "e3.avi"}));
}

} // namespace
