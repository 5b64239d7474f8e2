// Bin items dragged onto the timeline's rows: each kind lands where its row
// takes it, and the engine holds it.
#include "clipbintest.h"

#include "platform/dialogscript.h"
#include "suite/clipkind.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <functional>

namespace koedit {
namespace {

// The timeline's host makes generated frames through the bin.
struct PlacementHost : RecordingHost {
    bool EncodeGeneratedFrame(int kind, const std::string& path, BYTE* frame) override
    {
        return kind == kClipKindStill ? bin->EncodeStillFrame(path, frame) : bin->EncodeColorFrame(path, frame);
    }
    SiblingLink* Link() override { return link.get(); }
    ClipBinWindow* bin = nullptr;
    std::unique_ptr<SiblingLink> link;
};

class PlacementTest : public ClipBinTest {
protected:
    void SetUp() override
    {
        ClipBinTest::SetUp();
        StartBoard();
        OpenBin();
        placement.bin = bin.get();
        window = std::make_unique<TimelineWindow>(nullptr, &placement);
        window->resize(1300, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(Seq().LoadMainEntry(clipB, 0, 39, FALSE));
        window->SetScale(5); // frames 0 to 49 in view
        window->Refresh();
    }

    // Drags bin item index onto the timeline at frame f of the row whose
    // top is rowTop.
    void Drag(int index, LONG f, int rowTop)
    {
        QMimeData* data = bin->BeginDrag(index);
        const QPoint at(window->Geometry().FrameToX(static_cast<DWORD>(f)) + 2, rowTop + 20);
        // The drop reaches the window it entered.
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        bin->EndDrag(drop.isAccepted());
        delete data;
    }
    int Top(int track) const { return window->Geometry().TrackTop(track); }

    PlacementHost placement;
};

TEST_F(PlacementTest, EachKindLandsOnItsRow)
{
    const std::string still = WriteStill("still.png", 640, 480);
    ASSERT_TRUE(bin->AddClip(clipA, 5, 14, false));                // 0: 10 frames
    ASSERT_TRUE(bin->AddColorClip({1, {0x00C000}, 0}, 11, false)); // 1
    ASSERT_TRUE(bin->AddClip(still, -1, -1, false));               // 2: 150 frames
    ASSERT_TRUE(bin->AddClip(wave, -1, -1, false));                // 3
    CMltAvi& t = Seq();

    // Insert AV: the AVI where dropped with its in and out.
    Drag(0, 10, Top(kTrackInsertAV));
    ASSERT_EQ(t.GetInsertCount(), 1u);
    std::string path;
    DWORD in = 0, out = 0, start = 0;
    ASSERT_TRUE(t.GetInsertEntryInfo(0, &path, &in, &out, &start));
    EXPECT_EQ(path, clipA);
    EXPECT_EQ(in, 5u);
    EXPECT_EQ(out, 14u);
    EXPECT_EQ(start, 10u);

    // The colour clip would end on the AVI's first frame: one frame shorter,
    // placed before it, and the AVI's sibling record moves on with it.
    alignas(4) static BYTE block[KOVA_COMMON_MEM_SIZE];
    CommonMem memory(block);
    placement.link = std::make_unique<SiblingLink>(memory, 0x500);
    memory.WriteRecord(0, {0x500, kClipInsertAV, 0, 0x7000, clipA, 5, 14, 0});
    Drag(1, 0, Top(kTrackInsertAV));
    ASSERT_EQ(t.GetInsertCount(), 2u);
    DWORD duration = 0;
    EXPECT_EQ(t.GetInsertEntryPlacement(0, &duration, &path), 0);
    EXPECT_EQ(duration, 10u);
    EXPECT_EQ(ClipKindOfPath(path), kClipKindColor);
    EXPECT_TRUE(t.IsInsertEntryGenerated(0));
    EXPECT_EQ(memory.Record(0).clipIndex, 1u);

    // Main AV: the still goes before the entry under the drop.
    Drag(2, 5, Top(kTrackMainAV));
    ASSERT_EQ(t.GetMainCount(), 2u);
    EXPECT_TRUE(t.IsMainEntryGenerated(0));
    EXPECT_EQ(t.GetMainEntryStart(1), 150);
    EXPECT_EQ(t.GetFrameCount(), 190);

    // Ex Audio 1 takes the WAVE file; a disabled Ex Audio 2 refuses it.
    Drag(3, 12, Top(kTrackExAudio1));
    ASSERT_EQ(t.GetExAudioCount(0), 1u);
    EXPECT_EQ(t.GetExAudioEntryStart(0, 0), 12);
    ASSERT_TRUE(t.SetRowEnabled(CMltAvi::kRowExAudio2, FALSE));
    Drag(3, 12, Top(kTrackExAudio2));
    EXPECT_EQ(t.GetExAudioCount(1), 0u);
    // A WAVE file is never placed on a video row.
    Drag(3, 12, Top(kTrackMainAV));
    EXPECT_EQ(t.GetMainCount(), 2u);

    // The generated frames hold the colour (Insert AV over Main AV at 0)
    // and the still's four bands (at 20).
    mediatest::Frame frame(kFrameSize);
    ASSERT_TRUE(t.ReadTimelineFrame(0, frame.data()));
    EXPECT_LT(Distance(MeanOfFrame(frame), QColor(0, 192, 0)), 24);
    ASSERT_TRUE(t.ReadTimelineFrame(20, frame.data()));
    EXPECT_LT(Distance(MeanOfFrame(frame), QColor(128, 128, 128)), 40);
}

TEST_F(PlacementTest, APasteGoesToMainAvAtTheCurrentFrameWhereverTheMouseIs)
{
    CMltAvi& t = Seq();
    t.GoToFrame(20);
    window->DropClip(clipA, 0, 9, nullptr);
    ASSERT_EQ(t.GetMainCount(), 2u);
    std::string path;
    ASSERT_TRUE(t.GetMainEntryInfo(0, &path, nullptr, nullptr));
    EXPECT_EQ(path, clipA);
    // With Shift: after the entry at the current frame.
    t.GoToFrame(0);
    window->DropClip(clipC, 0, 4, nullptr, Qt::ShiftModifier);
    ASSERT_EQ(t.GetMainCount(), 3u);
    ASSERT_TRUE(t.GetMainEntryInfo(1, &path, nullptr, nullptr));
    EXPECT_EQ(path, clipC);
    // A WAVE file is not pasted.
    window->DropClip(wave, -1, -1, nullptr);
    EXPECT_EQ(t.GetMainCount(), 3u);
    // A file dragged from elsewhere than the bin is left to the main frame.
    QMimeData plain;
    plain.setUrls({QUrl::fromLocalFile(QString::fromStdString(clipD))});
    const QPoint at(window->Geometry().FrameToX(5), Top(kTrackMainAV) + 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(t.GetMainCount(), 3u);
    window->CutSelected();
    EXPECT_EQ(t.GetMainCount(), 2u);
}

// A placement the tracks refuse answers with its cause and leaves the
// engine as it was; a cause users are told of is told once, as before.
TEST_F(PlacementTest, RefusedPlacementsAnswerWithTheirCause)
{
    const std::string gone = Folders().Path("gone.avi");
    const std::string goneStill = Folders().Path("gone.png");
    const struct Case {
        const char* what;
        std::function<EngineResult(TimelineWindow&)> place;
        std::string path;
        DWORD code;
        std::size_t reports, dialogs;
    } cases[] = {
        {"a WAVE file on Main AV", [&](TimelineWindow& w) { return w.AppendMainClipByKind(wave, 0, 9, nullptr); }, wave,
         ERROR_INVALID_PARAMETER, 0, 0},
        {"a WAVE file on Insert AV", [&](TimelineWindow& w) { return w.InsertInsertClipByKind(0, wave, 0, 9, 60); },
         wave, ERROR_INVALID_PARAMETER, 0, 0},
        {"an AVI with its out before its in", [&](TimelineWindow& w) { return w.InsertMainClipByKind(0, clipA, 9, 3); },
         clipA, ERROR_INVALID_PARAMETER, 0, 0},
        {"an AVI past the end of Insert AV",
         [&](TimelineWindow& w) { return w.InsertInsertClipByKind(1, clipA, 0, 4, 60); }, clipA,
         ERROR_INVALID_PARAMETER, 0, 0},
        {"an AVI file that is gone", [&](TimelineWindow& w) { return w.InsertMainClipByKind(0, gone, 0, 9); }, gone,
         ERROR_FILE_NOT_FOUND, 1, 0},
        {"a still image that cannot be read",
         [&](TimelineWindow& w) { return w.AppendInsertClipByKind(goneStill, 0, 29, 60, nullptr); }, goneStill,
         ERROR_INVALID_DATA, 0, 1},
    };
    CMltAvi& t = Seq();
    ScriptDialogs(std::vector<DialogAnswer>{});
    for (const Case& c : cases) {
        const EngineResult placed = c.place(*window);
        EXPECT_EQ(placed.code, c.code) << c.what;
        EXPECT_EQ(placed.path, c.path) << c.what;
        EXPECT_EQ(t.GetMainCount(), 1u) << c.what;
        EXPECT_EQ(t.GetInsertCount(), 0u) << c.what;
        EXPECT_EQ(TakeReports().size(), c.reports) << c.what;
        EXPECT_EQ(TakeDialogLog().size(), c.dialogs) << c.what;
    }
    EndDialogScript();
    EXPECT_TRUE(window->AppendInsertClipByKind(clipA, 0, 4, 60, nullptr).Ok());
    EXPECT_EQ(t.GetInsertCount(), 1u);
}

} // namespace
} // namespace koedit
