// The capture dialog against a private board service whose deck holds a
// tape of known frames: its deck buttons move the deck, Mark In reads the
// tape position, a batch list typed in by key events captures exactly its
// ranges, and Stop, Skip, Pause and Cancel of the progress dialog end the
// capture as they say. A folder that cannot be listed gives no file name. Screenshots go to test-output/editor-capture.
#include "suite/capturedialog.h"
#include "suite/capturedrives.h"

#include "decktest.h"

#include "avitest.h"
#include "media/avithread.h"
#include "media/mltavi.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "suite/numberedpath.h"
#include "suite/tapeindex.h"

#include "kova/qttestsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <filesystem>

using namespace koedit;
using namespace std::chrono_literals;

namespace {

using mediatest::Frame;

constexpr std::size_t kFrameSize = 120000;
const QString kShots = KOEDIT_TEST_OUTPUT "/editor-capture";

struct Range {
    LONG in, frames;
};

class CaptureDialogTest : public mediatest::DeckTest {
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        tape_ = mediatest::ReadFrames(mediatest::MakeTape(TapePath(), false, 30), kFrameSize);
        StartBoard({}, 2);
        std::filesystem::current_path(Folders().Base());
        host_.freeBytes = [](const std::string&) { return std::uint64_t{1} << 34; };
    }

    void Type(CaptureDialog& d, int id, const std::string& text)
    {
        kova::test::TypeIntoEdit(d.ItemAs<QLineEdit>(id), text);
    }

    void Click(ui::Dialog& d, int id) { QTest::mouseClick(d.ItemAs<QAbstractButton>(id), Qt::LeftButton); }

    void AddBatchRow(CaptureDialog& d, Range r, const std::string& name)
    {
        Type(d, CaptureDialog::IDC_IN, std::to_string(r.in));
        Type(d, CaptureDialog::IDC_OUT, std::to_string(r.in + r.frames - 1));
        Type(d, CaptureDialog::IDC_FILE, Folders().Path(name));
        Click(d, CaptureDialog::IDC_ADD);
    }

    // Runs `during` on the progress dialog every 20 ms while the capture runs.
    void WhileCapturing(const std::function<bool(CaptureProgressDialog&)>& during)
    {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [timer, during] {
            if (CaptureProgressDialog* p = CaptureProgressDialog::Running(); p && during(*p))
                timer->deleteLater();
        });
        timer->start(20);
    }

    // The file holds exactly the tape's frames from `in` on, byte for byte,
    // and ffprobe counts as many.
    void ExpectTapeRange(const std::string& path, LONG in, LONG frames)
    {
        const auto streams = mediatest::FfprobeStreams(path);
        ASSERT_FALSE(streams.empty()) << path;
        EXPECT_NE(streams[0].find("nb_read_packets=" + std::to_string(frames)), std::string::npos) << streams[0];
        CAVIThread clip;
        ASSERT_TRUE(clip.Open(path, FALSE)) << path;
        const std::vector<LONG> positions = ClipPositions(clip);
        ASSERT_FALSE(positions.empty()) << path;
        ASSERT_EQ(clip.GetFrameCount(), frames)
            << path << " from tape frame " << positions.front() << " to " << positions.back();
        Frame frame(kFrameSize);
        for (LONG n = 0; n < frames; ++n) {
            ASSERT_TRUE(clip.ReadRawFrame(n, frame.data()));
            ASSERT_TRUE(frame == tape_[static_cast<std::size_t>(in + n)]) << path << " frame " << n;
        }
    }

    std::vector<Frame> tape_;
    CaptureDialogHost host_;
};

TEST_F(CaptureDialogTest, DeckButtonsAndMarkInThenABatchListCapturesItsRanges)
{
    CaptureDialog dialog(nullptr, host_);
    dialog.Start();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    // The buttons move the deck to the modes they ask for.
    Click(dialog, CaptureDialog::IDC_PLAY);
    ASSERT_TRUE(kova::test::PumpUntil([] { return KdvDeckStatus() == 7; }, 20s));
    Click(dialog, CaptureDialog::IDC_PAUSE);
    ASSERT_TRUE(kova::test::PumpUntil([] { return KdvDeckStatus() == 10; }, 20s));
    // Mark In reads the paused tape position.
    const LONG here = DeckFrame();
    Click(dialog, CaptureDialog::IDC_MARK_IN);
    EXPECT_NEAR(dialog.CurrentIn(), here, 1);
    Click(dialog, CaptureDialog::IDC_STOP);
    ASSERT_TRUE(kova::test::PumpUntil([] { return KdvDeckStatus() == 2; }, 20s));

    const Range ranges[] = {{150, 45}, {450, 60}, {770, 30}};
    for (int i = 0; i < 3; ++i)
        AddBatchRow(dialog, ranges[i], "item" + std::to_string(i) + ".avi");
    ASSERT_EQ(dialog.Rows().size(), 3u);
    EXPECT_TRUE(kova::test::SaveScreenshot(&dialog, kShots, "capture-dialog.png"));
    // The list's time codes show whole (the folder column holds whatever
    // path the user has and may cut it).
    std::vector<std::string> cutColumns;
    for (const std::string& text : kova::test::ClippedTexts(&dialog))
        if (text.rfind("column ", 0) == 0 && text.rfind("column Folder ", 0) != 0)
            cutColumns.push_back(text);
    EXPECT_EQ(cutColumns, std::vector<std::string>{});
    bool shot = false;
    WhileCapturing([&](CaptureProgressDialog& p) {
        if (p.isVisible() && p.Engine().GetDisplayFrame() > 10) {
            p.UpdateDisplay(true);
            shot = kova::test::SaveScreenshot(&p, kShots, "capture-progress.png");
            return true;
        }
        return false;
    });
    Click(dialog, CaptureDialog::IDC_CAPTURE);
    EXPECT_TRUE(shot);
    EXPECT_EQ(dialog.result(), IDOK);
    ASSERT_EQ(dialog.CapturedPaths().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog.CapturedPaths()[i], Folders().Path("item" + std::to_string(i) + ".avi"));
        ExpectTapeRange(dialog.CapturedPaths()[i], ranges[i].in, ranges[i].frames);
    }
}

// A folder that can be written but not listed may hold any name: the
// dialog proposes none there and says so, and neither a row without a name,
// a seamless row checked against the disk nor an imported tape list is
// added; nothing is captured over the file.
TEST_F(CaptureDialogTest, AFolderThatCannotBeListedGivesNoFileName)
{
    if (kova::test::UnlistedFolder::Listable())
        GTEST_SKIP() << "root lists every folder";
    const kova::test::UnlistedFolder unlisted(Folders().Path("unlisted"));
    const std::string taken = unlisted.Path() + "/capture1.avi";
    kova::test::WriteFileBytes(taken, "x");
    tapeindex::TapeIndex index(nullptr);
    index.Entries().push_back({tapeindex::NewIndexData(nullptr), {}});
    index.Entries()[0].data->m_out.m_seconds = 1;
    ASSERT_TRUE(index.Write(Folders().Path("tape.rnl")));
    WritePrivateProfileString("Config", "CapInitDir", unlisted.Path().c_str(), host_.capture.Profile());
    TakeDialogs();

    CaptureDialog dialog(nullptr, host_);
    dialog.Start();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.CurrentPath(), "");
    EXPECT_EQ(dialog.ItemText(CaptureDialog::IDC_FILE).toStdString(), "");
    const auto refusals = [this] {
        int count = 0;
        for (const DialogRecord& shown : TakeDialogs())
            count += shown.text == kNoFreeFileName;
        return count;
    };
    EXPECT_EQ(refusals(), 1) << "at the start";
    Click(dialog, CaptureDialog::IDC_ADD);
    EXPECT_EQ(refusals(), 1) << "a row without a name";
    dialog.LoadFile(Folders().Path("tape.rnl"));
    EXPECT_EQ(refusals(), 1) << "a tape list without a name";
    Type(dialog, CaptureDialog::IDC_FILE, taken);
    dialog.LoadFile(Folders().Path("tape.rnl"));
    EXPECT_EQ(refusals(), 1) << "a tape list into the folder";
    EXPECT_TRUE(dialog.Rows().empty());
    // A batch row is never checked against the disk, a seamless one is.
    Click(dialog, CaptureDialog::IDC_SEAMLESS);
    Type(dialog, CaptureDialog::IDC_FILE, taken);
    Click(dialog, CaptureDialog::IDC_ADD);
    EXPECT_EQ(refusals(), 1) << "a seamless row";
    EXPECT_TRUE(dialog.Rows().empty());
    Type(dialog, CaptureDialog::IDC_FILE, Folders().Path("s.avi"));
    Click(dialog, CaptureDialog::IDC_ADD);
    EXPECT_FALSE(dialog.Rows().empty()) << "a folder that can be listed";
    EXPECT_EQ(refusals(), 0);
    EXPECT_EQ(kova::test::ReadFileBytes(taken), "x");
    dialog.close();
}

TEST_F(CaptureDialogTest, ChoosingAnotherDriveMovesTheFileToItsTopFolder)
{
    CaptureDialog dialog(nullptr, host_);
    dialog.Start();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* drives = dialog.ItemAs<QComboBox>(CaptureDialog::IDC_DRIVE);
    EXPECT_FALSE(drives->isEnabled()) << "batch mode keeps the drive";
    Click(dialog, CaptureDialog::IDC_SEAMLESS);
    ASSERT_TRUE(drives->isEnabled());
    const std::string name = std::filesystem::path(dialog.CurrentPath()).filename().string();
    const std::string own = DriveOf(Folders().Base());
    ASSERT_EQ(drives->currentText().toStdString(), own);
    int other = -1;
    for (int i = 0; i < drives->count() && other < 0; ++i)
        if (drives->itemText(i).toStdString() != own)
            other = i;
    if (other < 0)
        GTEST_SKIP() << "only one writable file system is mounted here";
    const std::string drive = drives->itemText(other).toStdString();
    drives->setCurrentIndex(other);
    emit drives->activated(other);
    const std::string moved = (drive == "/" ? "" : drive) + "/" + name;
    EXPECT_EQ(dialog.CurrentPath(), moved);
    EXPECT_EQ(dialog.ItemText(CaptureDialog::IDC_FILE).toStdString(), moved);
    // The drive it is on already changes nothing.
    emit drives->activated(other);
    EXPECT_EQ(dialog.CurrentPath(), moved);
    dialog.close();
}

TEST_F(CaptureDialogTest, CancelShowsTheListAgainAndStopEndsAfterTheRunningClip)
{
    CaptureDialog dialog(nullptr, host_);
    dialog.Start();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    AddBatchRow(dialog, {150, 45}, "a.avi");
    AddBatchRow(dialog, {450, 60}, "b.avi");

    WhileCapturing([&](CaptureProgressDialog& p) {
        if (p.Engine().GetCaptureItem() != 0 || p.Engine().GetDisplayFrame() < 5)
            return false;
        EXPECT_FALSE(dialog.isVisible()); // hidden while the capture runs
        Click(p, IDCANCEL);
        return true;
    });
    Click(dialog, CaptureDialog::IDC_CAPTURE);
    EXPECT_NE(dialog.result(), IDOK);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Rows().size(), 2u);

    // Stop while the first clip runs: it is finished, the second is not begun.
    std::filesystem::remove(Folders().Path("a.avi"));
    WhileCapturing([&](CaptureProgressDialog& p) {
        if (p.Engine().GetDisplayFrame() < 5)
            return false;
        Click(p, CaptureProgressDialog::IDC_STOP);
        return true;
    });
    Click(dialog, CaptureDialog::IDC_CAPTURE);
    EXPECT_EQ(dialog.result(), IDOK);
    ExpectTapeRange(Folders().Path("a.avi"), 150, 45);
    EXPECT_FALSE(std::filesystem::exists(Folders().Path("b.avi")));
}

TEST_F(CaptureDialogTest, SeamlessRowsFollowEachOtherAcrossSkipAndPause)
{
    CaptureDialog dialog(nullptr, host_);
    dialog.Start();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Click(dialog, CaptureDialog::IDC_SEAMLESS);
    ASSERT_EQ(dialog.Mode(), CaptureMode::Seamless);
    for (const auto& [frames, name] : {std::pair{30, "s1.avi"}, std::pair{20, "s2.avi"}, std::pair{15, "s3.avi"}}) {
        Type(dialog, CaptureDialog::IDC_OUT, std::to_string(frames - 1));
        Type(dialog, CaptureDialog::IDC_FILE, Folders().Path(name));
        Click(dialog, CaptureDialog::IDC_INSERT);
    }
    ASSERT_EQ(dialog.Rows().size(), 3u);
    // Rows were inserted before the selection (none): in order.
    bool paused = false, skipped = false;
    WhileCapturing([&](CaptureProgressDialog& p) {
        CMltAvi& engine = p.Engine();
        if (!paused && engine.GetCaptureItem() == 0 && engine.GetDisplayFrame() >= 10) {
            Click(p, CaptureProgressDialog::IDC_PAUSE);
            paused = engine.IsPaused() != FALSE;
            QTest::qWait(200);
            Click(p, CaptureProgressDialog::IDC_PAUSE);
            return false;
        }
        if (!skipped && engine.GetCaptureItem() == 1 && engine.GetDisplayFrame() >= 5) {
            Click(p, CaptureProgressDialog::IDC_SKIP);
            skipped = true;
            return true;
        }
        return false;
    });
    Click(dialog, CaptureDialog::IDC_CAPTURE);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(dialog.result(), IDOK);
    // Each file starts with the tape frame after the last of the one before.
    LONG next = -1;
    std::vector<LONG> counts;
    for (const char* name : {"s1.avi", "s2.avi", "s3.avi"}) {
        CAVIThread clip;
        ASSERT_TRUE(clip.Open(Folders().Path(name), FALSE)) << name;
        const std::vector<LONG> positions = ClipPositions(clip);
        ASSERT_FALSE(positions.empty()) << name;
        if (next >= 0) {
            EXPECT_EQ(positions.front(), next) << name;
        }
        next = positions.back() + 1;
        counts.push_back(clip.GetFrameCount());
    }
    EXPECT_EQ(counts[0], 30);
    EXPECT_LT(counts[1], 20); // skipped early
    EXPECT_EQ(counts[2], 15);
}

// The wheel's part in the dialog: with a wheel the deck group says whether
// the wheel jogs or shuttles, without one it keeps its caption; a notch
// turned towards the user brings the stopped deck to a pause and steps it,
// and in shuttle mode sends the paused deck forward at 1/10.
TEST_F(CaptureDialogTest, WheelTurnsJogAndShuttleTheDeckAndTheCaptionFollowsTheWheel)
{
    const auto caption = [](CaptureDialog& d) {
        return d.ItemAs<QGroupBox>(CaptureDialog::IDC_DECK_GROUP)->title().toStdString();
    };
    const auto middleClick = [](CaptureDialog& d) { QTest::mouseClick(&d, Qt::MiddleButton); };
    const auto notch = [](CaptureDialog& d) {
        const QPointF at(d.width() / 2.0, d.height() / 2.0);
        QWheelEvent turn(at, d.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(&d, &turn);
    };
    bool shuttle = false;
    host_.shuttleMode = &shuttle;
    {
        host_.wheel = false;
        CaptureDialog dialog(nullptr, host_);
        dialog.Start();
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(caption(dialog), "Deck Control");
        middleClick(dialog);
        EXPECT_TRUE(shuttle);
        EXPECT_EQ(caption(dialog), "Deck Control");
        middleClick(dialog);
        EXPECT_FALSE(shuttle);
        dialog.close();
    }
    host_.wheel = true;
    CaptureDialog dialog(nullptr, host_);
    dialog.Start();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(caption(dialog), "Deck Control (Jog)");
    notch(dialog); // the tape's first frame, then the next
    ASSERT_TRUE(kova::test::PumpUntil([] { return KdvDeckStatus() == 10; }, 20s)) << KdvDeckStatus();
    ASSERT_TRUE(kova::test::PumpUntil([] { return DeckFrame() == 1; }, 20s)) << DeckFrame();
    middleClick(dialog);
    EXPECT_EQ(caption(dialog), "Deck Control (Shuttle)");
    notch(dialog);
    EXPECT_EQ(caption(dialog), "Deck Control (Shuttle 1/10)");
    EXPECT_TRUE(kova::test::PumpUntil([] { return KdvDeckStatus() == 15; }, 20s)) << KdvDeckStatus();
    middleClick(dialog);
    EXPECT_EQ(caption(dialog), "Deck Control (Jog)");
    EXPECT_TRUE(kova::test::PumpUntil([] { return KdvDeckStatus() == 10; }, 20s)) << KdvDeckStatus();
    dialog.close();
}

} // namespace
