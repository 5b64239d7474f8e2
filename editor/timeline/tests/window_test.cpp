// The timeline window over a private board: what it paints from a project
// of clips cut from an mkdvtape tape, and the edits its mouse makes in the
// engine.
#include "timelinewindowtest.h"

#include "platform/dialogs.h"
#include "platform/dialogscript.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace koedit {
namespace {

class TimelinePaintTest : public TimelineWindowTest {};

TEST_F(TimelinePaintTest, PaintsTracksFilmStripTransitionsTitlesAndLevels)
{
    StartBoard();
    OpenWindow(900, 400); // 7 cells, the last one cut
    CMltAvi& t = Seq();
    ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 39, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 39, FALSE));
    ASSERT_TRUE(t.LoadMainEntry(clipC, 0, 39, FALSE));
    ASSERT_EQ(t.AddTransition(0, -1, 10, nullptr), 0); // frames 30 .. 39
    ASSERT_TRUE(t.LoadInsertEntry(clipD, 0, 14, 50));
    ASSERT_EQ(t.AddTitle(52, 4, "", {}, 15, 4, "", {}, std::make_unique<CTitleObj>()), 0);
    ASSERT_TRUE(t.LoadExAudioEntry(0, wave, 0, 59, 5));
    ASSERT_GE(t.SetMainLevelAtFrame(20, 180), 0);
    ASSERT_GE(t.SetExAudioLevelAtFrame(0, 30, 40), 0);
    ASSERT_EQ(t.GetFrameCount(), 110);

    window->SetScale(10);
    const TimelineGeometry& g = window->Geometry();
    ASSERT_EQ(g.FramesPerCell(), 10u);
    ASSERT_EQ(g.VisibleCells(), 7);
    EXPECT_EQ(window->ScaleSliderPosition(), 2);

    // Each cell's thumbnail is its first frame's picture: Main AV, B after
    // the transition, Insert AV over Main AV.
    struct Cell {
        int cell;
        std::size_t sourceFrame;
    } cells[] = {{0, 0}, {1, 10}, {2, 20}, {4, 50}, {5, 120}, {6, 130}};
    for (const Cell& c : cells) {
        const QImage& thumb = window->CellThumbnail(c.cell);
        ASSERT_FALSE(thumb.isNull()) << c.cell;
        EXPECT_EQ(thumb.size(), QSize(120, 80));
        EXPECT_LE(Distance(Mean(thumb), MeanOfFrame(source[c.sourceFrame])), 12) << "cell " << c.cell;
    }
    // The scenes differ enough for the comparison to tell them apart.
    EXPECT_GT(Distance(MeanOfFrame(source[0]), MeanOfFrame(source[130])), 40);

    Screenshot("timeline-window.png");
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The strip shows the thumbnails as rendered (cell 2: no position line).
    EXPECT_EQ(shot.copy(65 + 240, 36, 120, 80), window->CellThumbnail(2).convertToFormat(QImage::Format_RGB32));
    // Time code labels over the cells, ticks every 12 pixels.
    EXPECT_EQ(QColor(shot.pixel(65 + 120, 4)), QColor(Qt::black));
    EXPECT_EQ(QColor(shot.pixel(65 + 120 + 12, 4)), QColor(Qt::black));

    struct Box {
        const char* what;
        int x, y;
        QColor body;
    } boxes[] = {
        {"Main AV clip, 48 kHz", g.FrameToX(5) + 2, 118 + 6 + 35, QColor(139, 163, 243)},
        {"transition, not rendered", g.FrameToX(35), 118 + 66, QColor(192, 0, 0)},
        {"Insert AV clip", g.FrameToX(55), 195 + 38, QColor(139, 163, 243)},
        {"title, not rendered", g.FrameToX(60), 242 + 12, QColor(192, 0, 0)},
        {"Ex Audio clip", g.FrameToX(10) + 2, 269 + 40, QColor(139, 163, 243)},
        {"no entry", g.FrameToX(66), 195 + 20, QColor(192, 192, 192)},
    };
    for (const Box& b : boxes)
        EXPECT_EQ(QColor(shot.pixel(b.x, b.y)), b.body) << b.what;

    // The level curves: Main AV's point of 180 at frame 20 and Ex Audio's of
    // 40 at frame 30 have their handles where the level puts them.
    const int mainTop = 118 + 6, exTop = 269 + 3;
    for (int d : {-2, 0, 2}) {
        EXPECT_EQ(QColor(shot.pixel(g.FrameToX(20) + d, TimelineGeometry::LevelY(mainTop, 180) + d)),
                  QColor(Qt::black));
        EXPECT_EQ(QColor(shot.pixel(g.FrameToX(30) + d, TimelineGeometry::LevelY(exTop, 40) + d)), QColor(Qt::black));
    }
    EXPECT_NE(QColor(shot.pixel(g.FrameToX(20), TimelineGeometry::LevelY(mainTop, 100))), QColor(Qt::black));
    // The title's in-effect is hatched and closed by a double line.
    const int inEnd = g.FrameToX(56);
    EXPECT_EQ(QColor(shot.pixel(inEnd, 242 + 10)), QColor(60, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(inEnd + 1, 242 + 10)), QColor(255, 210, 210));
}

TEST_F(TimelinePaintTest, SmallDisplayAndHiddenFilmStrip)
{
    StartBoard();
    OpenWindow(900, 300);
    ASSERT_TRUE(Seq().LoadMainEntry(clipA, 0, 39, FALSE));
    window->SetSmallDisplay(true);
    window->Refresh();
    EXPECT_EQ(window->Geometry().CellWidth(), 60);
    EXPECT_EQ(window->CellThumbnail(0).size(), QSize(60, 40));
    Screenshot("timeline-window-small.png");

    // Without the strip only labels and ticks are drawn: nothing is rendered.
    window->SetSmallDisplay(false);
    window->SetFilmStripShown(false);
    window->Refresh();
    EXPECT_TRUE(window->CellThumbnail(0).isNull());
    EXPECT_EQ(window->Geometry().TrackTop(kTrackMainAV), 30);
    Screenshot("timeline-window-no-strip.png");
}

// ---- Mouse ----

class TimelineMouseTest : public TimelineWindowTest {
protected:
    // A 0 .. 29 of a 40-frame clip, B 5 .. 39, C 0 .. 29; D on Insert AV at
    // 40; a title over 10 .. 24; a WAVE at 70 on Ex Audio1. Ten frames a
    // cell: frame f lies at x 65 + 12 f.
    void Open(bool ripple = false)
    {
        StartBoard();
        OpenWindow();
        CMltAvi& t = Seq();
        t.SetRippleMode(ripple);
        ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 29, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipB, 5, 39, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipC, 0, 29, FALSE));
        ASSERT_TRUE(t.LoadInsertEntry(clipD, 0, 9, 40));
        ASSERT_EQ(t.AddTitle(10, 5, "", {}, 15, 0, "", {}, std::make_unique<CTitleObj>()), 0);
        ASSERT_TRUE(t.LoadExAudioEntry(0, wave, 0, 19, 70));
        window->SetScale(10);
        ASSERT_EQ(window->Geometry().FirstFrame(), 0u);
        host = RecordingHost();
    }
    static int X(LONG frame) { return 65 + 12 * frame; }

    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(window.get(), Qt::LeftButton, mods, from);
        const QPoint mid((from.x() + to.x()) / 2, to.y());
        QTest::mouseMove(window.get(), mid);
        QTest::mouseMove(window.get(), to);
        QTest::mouseRelease(window.get(), Qt::LeftButton, mods, to);
    }
    EntryTrim Main(LONG i)
    {
        DWORD in = 0, out = 0;
        Seq().GetMainEntryInfo(i, nullptr, &in, &out);
        return {in, out, Seq().GetMainEntryStart(i)};
    }
    EntryTrim Insert(LONG i)
    {
        DWORD in = 0, out = 0, start = 0;
        Seq().GetInsertEntryInfo(i, nullptr, &in, &out, &start);
        return {in, out, static_cast<LONG>(start)};
    }
    EntryTrim ExAudio(LONG i)
    {
        DWORD in = 0, out = 0, start = 0;
        Seq().GetExAudioEntryInfo(0, i, nullptr, &in, &out, &start);
        return {in, out, static_cast<LONG>(start)};
    }
    TitleSpan Title(LONG i)
    {
        const auto v = Seq().GetTitleView(i);
        return {static_cast<LONG>(v->start), static_cast<LONG>(v->duration), static_cast<LONG>(v->inDuration),
                static_cast<LONG>(v->outDuration)};
    }
};

TEST_F(TimelineMouseTest, EdgeDragsTrimByTheFormulas)
{
    Open();
    // A's end edge (frame 30) out to frame 35: the drag shows the edge's
    // frame, the release makes 35 its last frame.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(X(30) - 2, kMainY));
    EXPECT_EQ(window->DragMode(), kDragEndEdge);
    EXPECT_EQ(window->CursorId(), kCursorTrimEnd);
    QTest::mouseMove(window.get(), QPoint(X(35), kMainY));
    EXPECT_EQ(Seq().GetCurrentFrame(), 35);
    EXPECT_FALSE(window->DragRect().isEmpty());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(X(35), kMainY));
    EXPECT_EQ(window->DragMode(), kDragNone);
    EXPECT_TRUE(window->DragRect().isEmpty());
    EXPECT_EQ(Main(0), (EntryTrim{0, 35, 0}));
    EXPECT_EQ(Main(1).start, 36);

    // B's start edge at 36: the strip moves by B's in point so that the
    // picture stays; dropped at frame 39 the new in is 3.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(X(36) + 2, kMainY));
    ASSERT_EQ(window->DragMode(), kDragStartEdge);
    EXPECT_EQ(window->Geometry().FirstFrame(), 5u);
    EXPECT_EQ(window->Geometry().FrameToX(41), X(36)); // the edge stays under the pointer
    QTest::mouseMove(window.get(), QPoint(65 + 12 * (39 - 5), kMainY));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(65 + 12 * (39 - 5), kMainY));
    EXPECT_EQ(Main(1), (EntryTrim{3, 39, 36}));
    EXPECT_EQ(window->Geometry().FirstFrame(), 0u);

    // Insert AV end edge from 50 to 55; a title's end from 25 to 31; Ex
    // Audio's start from 70 to 74 (its start stays, its in moves).
    Drag(QPoint(X(50) - 2, kInsertY), QPoint(X(55), kInsertY));
    EXPECT_EQ(Insert(0), (EntryTrim{0, 15, 40}));
    Drag(QPoint(X(25) - 2, kTitleY), QPoint(X(30), kTitleY));
    EXPECT_EQ(Title(0), (TitleSpan{10, 21, 5, 0}));
    Drag(QPoint(X(70) + 2, kExAudio1Y), QPoint(X(74), kExAudio1Y));
    EXPECT_EQ(ExAudio(0), (EntryTrim{4, 19, 70}));
    EXPECT_EQ(host.modified, 5);
    EXPECT_EQ(host.snapshots, 5);
    EXPECT_EQ(host.dropped, 0);
}

TEST_F(TimelineMouseTest, TrimsStopAtTheClipsEnds)
{
    Open();
    // A is 0 .. 29 of 40 frames: its end goes no further than frame 39.
    Drag(QPoint(X(30) - 2, kMainY), QPoint(X(60), kMainY));
    EXPECT_EQ(Main(0), (EntryTrim{0, 39, 0}));
    // B's start edge opens down to its clip's frame 0 and no further.
    Drag(QPoint(X(40) + 2, kMainY), QPoint(X(1), kMainY));
    EXPECT_EQ(Main(1).in, 0u);
}

TEST_F(TimelineMouseTest, TransitionsTrimOrGoAndCtrlDragsMakeThem)
{
    Open();
    ASSERT_EQ(Seq().AddTransition(0, -1, 10, nullptr), 0); // 20 .. 29
    window->Refresh();
    host = RecordingHost();
    // Its end edge from 29 back to 25: five frames long, still ending
    // where A ends.
    Drag(QPoint(X(30) - 2, kBandY), QPoint(X(25), kBandY));
    ASSERT_EQ(Seq().GetTransitionCount(), 1);
    EXPECT_EQ(Seq().GetTransitionLength(0), 5u);
    EXPECT_EQ(Seq().GetTransitionView(0)->start, 25);
    // Its start edge dragged past its end: it goes, and the entries join
    // with a cut.
    Drag(QPoint(X(25) + 2, kBandY), QPoint(X(31), kBandY));
    EXPECT_EQ(Seq().GetTransitionCount(), 0);
    EXPECT_EQ(Seq().GetFrameCount(), 95);
    EXPECT_EQ(host.modified, 2);

    // B dragged with Ctrl into A: a transition from where it was dropped.
    window->Refresh();
    Drag(QPoint(X(45), kMainY), QPoint(X(25), kMainY), Qt::ControlModifier);
    ASSERT_EQ(Seq().GetTransitionCount(), 1);
    const auto t = Seq().GetTransitionView(0);
    EXPECT_EQ(t->a, 0);
    EXPECT_EQ(t->b, 1);
    EXPECT_EQ(t->offset, 25u);
    EXPECT_EQ(t->length, 5u);
}

class TimelineMoveTest : public TimelineMouseTest, public testing::WithParamInterface<bool> {};

TEST_P(TimelineMoveTest, DraggingAMainAVEntryMovesIt)
{
    const bool ripple = GetParam();
    Open(ripple);
    // C (65 .. 94) dropped onto A: C first; with ripple the later free
    // entries move along with the sequence, else they stay.
    Drag(QPoint(X(80), kMainY), QPoint(X(10), kMainY));
    std::string path;
    Seq().GetMainEntryInfo(0, &path, nullptr, nullptr);
    EXPECT_EQ(path, clipC);
    Seq().GetMainEntryInfo(1, &path, nullptr, nullptr);
    EXPECT_EQ(path, clipA);
    // What the engine does itself for the same move.
    CMltAvi twin;
    twin.SetRippleMode(ripple);
    ASSERT_TRUE(twin.LoadMainEntry(clipA, 0, 29, FALSE));
    ASSERT_TRUE(twin.LoadMainEntry(clipB, 5, 39, FALSE));
    ASSERT_TRUE(twin.LoadMainEntry(clipC, 0, 29, FALSE));
    ASSERT_TRUE(twin.LoadInsertEntry(clipD, 0, 9, 40));
    ASSERT_EQ(twin.MoveMainEntry(2, 0), 0);
    EXPECT_EQ(Insert(0).start, twin.GetInsertEntryStart(0));
    EXPECT_EQ(Insert(0).start, ripple ? 70 : 40);
    EXPECT_EQ(host.modified, 1);
}

INSTANTIATE_TEST_SUITE_P(Ripple, TimelineMoveTest, testing::Bool());

TEST_F(TimelineMouseTest, InsertExAudioAndTitlesFollowThePointer)
{
    Open();
    Drag(QPoint(X(45), kInsertY), QPoint(X(50), kInsertY));
    EXPECT_EQ(Insert(0), (EntryTrim{0, 9, 45}));
    Drag(QPoint(X(75), kExAudio1Y), QPoint(X(80), kExAudio1Y));
    EXPECT_EQ(ExAudio(0), (EntryTrim{0, 19, 75}));
    Drag(QPoint(X(18), kTitleY), QPoint(X(23), kTitleY));
    EXPECT_EQ(Title(0), (TitleSpan{15, 15, 5, 0}));
    // A click that does not move leaves no undo step.
    const int dropped = host.dropped;
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(X(50), kInsertY));
    EXPECT_EQ(host.dropped, dropped + 1);
    EXPECT_EQ(Insert(0).start, 45);
}

TEST_F(TimelineMouseTest, ATitleDroppedOnAnotherGoesBack)
{
    Open();
    ASSERT_EQ(Seq().AddTitle(40, 0, "", {}, 10, 0, "", {}, std::make_unique<CTitleObj>()), 1);
    Drag(QPoint(X(18), kTitleY), QPoint(X(43), kTitleY));
    EXPECT_EQ(Title(0), (TitleSpan{10, 15, 5, 0}));
    EXPECT_EQ(Title(1).start, 40);
    EXPECT_EQ(host.dropped, 1);
}

TEST_F(TimelineMouseTest, DoubleClicksOpenWhatLiesThere)
{
    Open();
    ASSERT_EQ(Seq().AddTransition(0, -1, 10, nullptr), 0); // 20 .. 29, B now at 20
    window->Refresh();
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(X(25), kBandY));
    EXPECT_EQ(host.transitions, std::vector<LONG>{0});
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(X(12), kTitleY));
    EXPECT_EQ(host.titles, std::vector<LONG>{0});
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(X(70), kMainY));
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(X(45), kInsertY));
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(X(72), kExAudio1Y));
    ASSERT_EQ(host.siblings.size(), 3u);
    EXPECT_EQ(host.siblings[0].clipType, kClipMainAV);
    EXPECT_EQ(host.siblings[0].path, clipC);
    EXPECT_EQ(host.siblings[0].index, 2);
    EXPECT_EQ(host.siblings[0].out, 29u);
    EXPECT_EQ(host.siblings[1].clipType, kClipInsertAV);
    EXPECT_EQ(host.siblings[1].path, clipD);
    EXPECT_EQ(host.siblings[2].clipType, kClipExAudio1);
    EXPECT_EQ(host.siblings[2].path, wave);
    // The film strip opens nothing.
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(X(5), 60));
    EXPECT_EQ(host.siblings.size(), 3u);
}

TEST_F(TimelineMouseTest, DoubleClicksOnTheHeaderOpenAnAviOntoTheTimeline)
{
    StartBoard();
    OpenWindow();
    const int mainTop = window->Geometry().TrackTop(kTrackMainAV);
    const QPoint header(30, mainTop + 20);
    ScriptDialogs({DialogAnswer{IDCANCEL, {}}, DialogAnswer{IDOK, {clipB}}});
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, header);
    EXPECT_EQ(Seq().GetMainCount(), 0) << "cancelled: nothing placed";
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, header);
    ASSERT_EQ(Seq().GetMainCount(), 1);
    EXPECT_EQ(Seq().GetFrameCount(), 40);
    const std::vector<DialogRecord> log = TakeDialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].kind, DialogKind::FileDialog);
    EXPECT_EQ(log[1].caption, "ファイルの設定");
    EXPECT_EQ(log[1].text, "AVI Files (*.avi)|*.avi||");
    EXPECT_NE(log[1].flags & OFN_FILEMUSTEXIST, 0u);
    char folder[1024] = {};
    GetPrivateProfileString("Config", "OpenDir2", "", folder, sizeof folder, "KoEdit.ini");
    EXPECT_EQ(std::string(folder), std::filesystem::path(clipB).parent_path().string());
    // Below Main AV's first 81 lines the header opens nothing.
    ScriptDialogs({DialogAnswer{IDOK, {clipC}}});
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(30, mainTop + 90));
    EXPECT_EQ(Seq().GetMainCount(), 1);
    EXPECT_TRUE(TakeDialogLog().empty());
    EndDialogScript();
}

TEST_F(TimelineMouseTest, HoverShowsTheCursorOfWhatAPressWouldDo)
{
    Open();
    struct Case {
        QPoint at;
        int cursor;
    } cases[] = {
        {{X(30) - 2, kMainY}, kCursorTrimEnd},
        {{X(30) + 4, kMainY}, kCursorTrimStart},
        {{X(15), kTitleY}, kCursorTitleInEffect},
        {{X(50) - 1, kInsertY}, kCursorTrimEnd},
        {{X(45), kInsertY}, kCursorArrow},
        {{X(20), kMainY}, kCursorArrow},
        {{30, kMainY}, kCursorArrow},
    };
    for (const Case& c : cases) {
        QTest::mouseMove(window.get(), c.at);
        EXPECT_EQ(window->CursorId(), c.cursor) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(TimelineMouseTest, HoveringTheStripOfTheEntryBehindBringsItToTheFront)
{
    Open();
    ASSERT_EQ(Seq().AddTransition(0, -1, 10, nullptr), 0); // 20 .. 29: B in front
    ASSERT_FALSE(Seq().GetTransitionView(0)->aSide);
    window->Refresh();
    // B lies on the lower lane: A's strip shows above it.
    QTest::mouseMove(window.get(), QPoint(X(25), 118 + 8));
    EXPECT_TRUE(Seq().GetTransitionView(0)->aSide);
    // Now A is in front: B's strip shows below it.
    QTest::mouseMove(window.get(), QPoint(X(25), 118 + 30));
    EXPECT_TRUE(Seq().GetTransitionView(0)->aSide);
    QTest::mouseMove(window.get(), QPoint(X(26), 118 + 50));
    EXPECT_FALSE(Seq().GetTransitionView(0)->aSide);
    // Outside the transition the entry under the pointer comes forward.
    QTest::mouseMove(window.get(), QPoint(X(10), 118 + 30));
    EXPECT_TRUE(Seq().GetTransitionView(0)->aSide);
}

TEST_F(TimelineMouseTest, HeaderButtonsSwitchTracksOnlyWhenReleasedOnThem)
{
    Open();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(30, 195 + 20));
    EXPECT_FALSE(Seq().IsRowEnabled(CMltAvi::kRowInsertAV));
    Screenshot("timeline-window-insert-off.png");
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(30, 269 + 20));
    QTest::mouseMove(window.get(), QPoint(30, 269 + 60));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(30, 269 + 60));
    EXPECT_TRUE(Seq().IsRowEnabled(CMltAvi::kRowExAudio1));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(30, 195 + 20));
    EXPECT_TRUE(Seq().IsRowEnabled(CMltAvi::kRowInsertAV));
}

// Qt delivers the second press of a double click as the double click
// alone; a track switch takes it as a press, so two quick clicks flip the
// switch twice, and a release away from the button leaves it.
TEST_F(TimelineMouseTest, HeaderButtonsTakeTheSecondClickOfADoubleClick)
{
    Open();
    struct Case {
        LONG row;
        QPoint at, release;
        bool enabledAfter;
    } cases[] = {
        {CMltAvi::kRowInsertAV, {30, 195 + 20}, {30, 195 + 20}, true},
        {CMltAvi::kRowExAudio1, {30, 269 + 20}, {30, 269 + 20}, true},
        {CMltAvi::kRowExAudio1, {30, 269 + 20}, {30, 269 + 60}, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Seq().IsRowEnabled(c.row));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, c.at);
        EXPECT_FALSE(Seq().IsRowEnabled(c.row)) << c.row;
        QTest::mouseDClick(window.get(), Qt::LeftButton, {}, c.at);
        QTest::mouseMove(window.get(), c.release);
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, c.release);
        EXPECT_EQ(Seq().IsRowEnabled(c.row) != 0, c.enabledAfter) << c.row << " released at " << c.release.y();
        ASSERT_TRUE(Seq().SetRowEnabled(c.row, TRUE));
    }
    EXPECT_TRUE(host.siblings.empty());
}

} // namespace
} // namespace koedit
