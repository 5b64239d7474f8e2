// The view's title commands in the running editor against a private board
// service on Qt's offscreen platform: the title menu from a right click in
// the Title row, copy and paste rendering the same frames, an edit as one
// undo step, what the view changes while the editor is open, title files
// dropped on the Title row, stills dropped on the editor's canvas and keys
// offered to the editor first.
#include "avitest.h"
#include "editorapptest.h"
#include "koedit/clipbinwindow.h"
#include "koedit/commandids.h"
#include "platform/ui/commandids.h"
#include "suite/commonmem.h"
#include "koedit/textsetting.h"
#include "koedit/timelinewindow.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/corelink.h"
#include "platform/lasterror.h"
#include "platform/ownerword.h"
#include "projectcommands.h"
#include "titlecanvas.h"
#include "trelmview.h"
#include "viewtitles.h"

#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <filesystem>
#include <optional>

using namespace koedit;
using namespace std::chrono_literals;
using kova::test::PumpUntil;

namespace {

TEST(TitleEditKeys, OnlyAltKeysAndFunctionKeysStay)
{
    const ui::UiAccel main[] = {
        {Qt::Key_Delete, 0, ID_EDIT_DELETE},       {Qt::Key_C, ui::FCONTROL, ui::ID_EDIT_COPY},
        {Qt::Key_T, ui::FALT, ID_TITLE_EDIT_HERE}, {Qt::Key_Insert, ui::FSHIFT, ui::ID_EDIT_PASTE},
        {Qt::Key_F5, 0, ID_TIMELINE_PLAY},         {Qt::Key_D, ui::FALT | ui::FSHIFT, ID_TITLE_PASTE}};
    const ui::AcceleratorTable kept = TitleEditAccelerators(ui::AcceleratorTable(main));
    EXPECT_EQ(kept.Entries().size(), 3u);
    EXPECT_EQ(kept.Find(Qt::Key_T, ui::FALT), ID_TITLE_EDIT_HERE);
    EXPECT_EQ(kept.Find(Qt::Key_F5, 0), ID_TIMELINE_PLAY);
    EXPECT_EQ(kept.Find(Qt::Key_D, ui::FALT | ui::FSHIFT), ID_TITLE_PASTE);
    EXPECT_EQ(kept.Find(Qt::Key_Delete, 0), 0);
    EXPECT_EQ(kept.Find(Qt::Key_C, ui::FCONTROL), 0);
}

class ViewTitlesTest : public EditorAppTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        // The clips are written by the engine on its own, before the editor
        // binds it to the board: 60 frames of one picture, so that a title
        // over any of them gives the same frame.
        mediatest::ResetEngine();
        const auto tape = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("clips.dv"), false, 1), 120000);
        ASSERT_GE(tape.size(), 12u);
        clip_ = Folders().Path("same.avi");
        ASSERT_NE(mediatest::WriteClipFile(clip_, std::vector<mediatest::Frame>(60, tape[10])), 0u);
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = 3;
        ASSERT_NO_FATAL_FAILURE(StartBoard(options));
        ASSERT_NO_FATAL_FAILURE(OpenEditor(nullptr));
        timeline_ = view_->Timeline();
        ASSERT_TRUE(Seq().LoadMainEntry(clip_, 0, 59, FALSE));
        timeline_->FitScale();
        // A white text over frames 5 .. 20.
        auto title = std::make_unique<CTitleObj>();
        CTextObj* text = title->AddTextObj();
        text->m_strText = "KOVA";
        text->m_nPointSize = 60;
        text->m_bodySolid.colour = 0xFFFFFF;
        text->m_nX = 100;
        text->m_nY = 150;
        ASSERT_EQ(Seq().AddTitle(5, 4, "Dissolve", {}, 16, 4, "Dissolve", {}, std::move(title)), 0);
        timeline_->RedrawAll();
    }

    CMltAvi& Seq() { return timeline_->Sequence(); }
    ViewTitles& Titles() { return view_->Titles(); }
    std::size_t UndoCount() { return view_->Project().History().UndoCount(); }

    // A screen point in the Title row at frame f.
    QPoint TitleRowAt(LONG f)
    {
        const TimelineGeometry& g = timeline_->Geometry();
        return timeline_->mapToGlobal(QPoint(g.FrameToX(static_cast<DWORD>(f)) + 1, g.TrackTop(kTrackTitle) + 10));
    }

    // The title clip's file bytes: its timing, effects and objects.
    std::string TitleBytes(LONG index)
    {
        const std::string path = Folders().Path("probe.tdf");
        EXPECT_EQ(Titles().Editing().Clips().SaveToFile(index, path), TitleFileResult::ok);
        return kova::test::ReadFileBytes(path);
    }

    mediatest::Frame TimelineFrame(LONG f)
    {
        mediatest::Frame frame(120000);
        EXPECT_TRUE(Seq().ReadTimelineFrame(f, frame.data()));
        return frame;
    }

    TimelineWindow* timeline_ = nullptr;
    std::string clip_;
};

TEST_F(ViewTitlesTest, TheTitleMenuCopiesAndAPastedTitleRendersTheSameFrames)
{
    // Beside the title the menu offers a new title, paste (nothing copied
    // yet: off) and loading; on it, every title command.
    EXPECT_TRUE(Titles().HitTitleForMenu(TitleRowAt(40)));
    EXPECT_EQ(Titles().MenuTitle(), -1);
    std::unique_ptr<QMenu> beside(Titles().BuildTitleMenu(nullptr));
    const auto enabled = [](QMenu* menu, int id) { return ui::FindMenuAction(menu, id)->isEnabled(); };
    EXPECT_TRUE(enabled(beside.get(), ID_TITLE_EDIT));
    EXPECT_FALSE(enabled(beside.get(), ID_TITLE_COPY));
    EXPECT_FALSE(enabled(beside.get(), ID_TITLE_PASTE));
    EXPECT_FALSE(enabled(beside.get(), ID_TITLE_SAVE_FILE));
    EXPECT_TRUE(enabled(beside.get(), ID_TITLE_LOAD_FILE));
    // Below the Title row's band nothing is hit.
    const QPoint below = TitleRowAt(10) + QPoint(0, 20);
    EXPECT_FALSE(Titles().HitTitleForMenu(below));

    // A right click on the title: the real menu, its clip shown inverted,
    // "Copy title" chosen.
    const QPoint on = TitleRowAt(10);
    bool copyEnabled = false;
    QRect shownInverted;
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        pick.stop();
        shownInverted = timeline_->DragRect();
        EXPECT_TRUE(kova::test::SaveScreenshot(menu, KOEDIT_TEST_OUTPUT, "koedit_titlemenu.png"));
        QAction* copy = ui::FindMenuAction(menu, ID_TITLE_COPY);
        copyEnabled = copy->isEnabled();
        menu->setActiveAction(copy);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    pick.start(20);
    QContextMenuEvent click(QContextMenuEvent::Mouse, view_->mapFromGlobal(on), on);
    QApplication::sendEvent(view_, &click);
    EXPECT_TRUE(copyEnabled);
    EXPECT_EQ(Titles().MenuTitle(), 0);
    const TimelineGeometry& g = timeline_->Geometry();
    EXPECT_EQ(shownInverted, g.EntryRect(kTrackTitle, 5, 16));
    EXPECT_TRUE(timeline_->DragRect().isNull());
    EXPECT_TRUE(frame_->Commands().Update(ID_TITLE_PASTE).enabled);

    // Pasted at frame 30: the same frames as the title's own, in and out
    // motion included; the title shows (a frame without it differs).
    timeline_->OnPositionScroll(4, 30, false);
    const std::size_t undo = UndoCount();
    ASSERT_TRUE(frame_->RunCommand(ID_TITLE_PASTE));
    ASSERT_EQ(Seq().GetTitleCount(), 2u);
    EXPECT_EQ(Seq().GetTitleView(1)->start, 30u);
    EXPECT_EQ(Seq().GetTitleView(1)->duration, 16u);
    EXPECT_EQ(UndoCount(), undo + 1);
    // Both rendered from the title menu, then compared.
    for (LONG f : {10, 35}) {
        ASSERT_TRUE(Titles().HitTitleForMenu(TitleRowAt(f)));
        ASSERT_TRUE(frame_->RunCommand(ID_TITLE_RENDER));
    }
    for (LONG k : {0, 2, 8, 15})
        EXPECT_TRUE(mediatest::SameVideoBlocks(TimelineFrame(5 + k), TimelineFrame(30 + k))) << k;
    EXPECT_FALSE(mediatest::SameVideoBlocks(TimelineFrame(13), TimelineFrame(0)));
    // Pasting where a title lies does nothing.
    timeline_->OnPositionScroll(4, 35, false);
    EXPECT_TRUE(frame_->RunCommand(ID_TITLE_PASTE));
    EXPECT_EQ(Seq().GetTitleCount(), 2u);
    EXPECT_EQ(UndoCount(), undo + 1);

    // Delete from the menu of the pasted one, then undo brings it back.
    ASSERT_TRUE(Titles().HitTitleForMenu(TitleRowAt(32)));
    ASSERT_TRUE(frame_->RunCommand(ID_TITLE_DELETE));
    EXPECT_EQ(Seq().GetTitleCount(), 1u);
    ASSERT_TRUE(frame_->RunCommand(ui::ID_EDIT_UNDO));
    EXPECT_EQ(Seq().GetTitleCount(), 2u);
}

TEST_F(ViewTitlesTest, AnEditIsOneUndoStepAndTheViewIsPutBackWhenTheEditorCloses)
{
    const ui::UiAccel main[] = {{Qt::Key_Delete, 0, ID_EDIT_DELETE}, {Qt::Key_T, ui::FALT, ID_TITLE_EDIT_HERE}};
    frame_->SetAccelerators(ui::AcceleratorTable(main));
    ASSERT_FALSE(view_->Project().Toggles().Get(kToggleSquarePixel));
    const std::string before = TitleBytes(0);
    const std::size_t undo = UndoCount();

    // "Edit title" on the title: square pixels forced on, only the Alt keys
    // left, every title command off.
    ASSERT_TRUE(Titles().HitTitleForMenu(TitleRowAt(10)));
    ASSERT_TRUE(frame_->RunCommand(ID_TITLE_EDIT));
    CTextSetting* editor = Titles().Editing().Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(view_->Project().Toggles().Get(kToggleSquarePixel));
    // The editor belongs to the main window, so that it stays over that
    // window while the user works on its canvas there.
    ASSERT_NE(editor->windowHandle(), nullptr);
    EXPECT_EQ(editor->windowHandle()->transientParent(), frame_->windowHandle());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(frame_->Accelerators().Find(Qt::Key_T, ui::FALT), ID_TITLE_EDIT_HERE);
    EXPECT_EQ(frame_->Accelerators().Find(Qt::Key_Delete, 0), 0);
    for (int id : kTitleCommands)
        EXPECT_EQ(frame_->Commands().Update(id).enabled, id == ID_TITLE_LOAD_FILE) << id;

    // Typed and accepted: the title changed, one undo step.
    ASSERT_NE(editor->Entry(), nullptr);
    editor->Entry()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->Entry(), "!");
    editor->Accept();
    Titles().Poll();
    EXPECT_FALSE(Titles().EditorOpen());
    EXPECT_EQ(Seq().GetTitleObject(0)->m_objects[0]->m_strText, "KOVA!");
    EXPECT_TRUE(TitleBytes(0) != before);
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_TRUE(view_->Project().Document().IsModified());
    EXPECT_FALSE(view_->Project().Toggles().Get(kToggleSquarePixel));
    EXPECT_EQ(frame_->Accelerators().Find(Qt::Key_Delete, 0), ID_EDIT_DELETE);

    // Undo puts the title's bytes back.
    ASSERT_TRUE(frame_->RunCommand(ui::ID_EDIT_UNDO));
    EXPECT_TRUE(TitleBytes(0) == before);

    // A new title at frame 40 (Alt+T's command): no keys at all while it is
    // open; cancelled, it leaves no title and no undo step.
    timeline_->OnPositionScroll(4, 40, false);
    const std::size_t undoNow = UndoCount();
    ASSERT_TRUE(frame_->RunCommand(ID_TITLE_EDIT_HERE));
    ASSERT_TRUE(Titles().EditorOpen());
    EXPECT_EQ(Seq().GetTitleCount(), 2u);
    EXPECT_TRUE(frame_->Accelerators().Empty());
    Titles().Editing().Editor()->Cancel();
    Titles().Poll();
    EXPECT_EQ(Seq().GetTitleCount(), 1u);
    EXPECT_EQ(UndoCount(), undoNow);
    EXPECT_EQ(frame_->Accelerators().Find(Qt::Key_Delete, 0), ID_EDIT_DELETE);

    // "Title motion": no text entry, the preview keeps its size.
    const QPoint split = view_->SplitPoint();
    ASSERT_TRUE(Titles().HitTitleForMenu(TitleRowAt(10)));
    ASSERT_TRUE(frame_->RunCommand(ID_TITLE_MOTION));
    ASSERT_TRUE(Titles().EditorOpen());
    EXPECT_FALSE(Titles().Editing().Editor()->m_textMode);
    EXPECT_EQ(view_->SplitPoint(), split);
    Titles().Editing().Editor()->Cancel();
    Titles().Poll();
    EXPECT_EQ(UndoCount(), undoNow);
}

TEST_F(ViewTitlesTest, DroppedTitleFilesStillsAndKeysGoWhereTheyBelong)
{
    // A title file dropped on the Title row lands at the drop frame.
    const std::string file = Folders().Path("saved.tdf");
    ASSERT_EQ(Titles().Editing().Clips().SaveToFile(0, file), TitleFileResult::ok);
    const std::size_t undo = UndoCount();
    QPoint point = timeline_->mapFromGlobal(TitleRowAt(40));
    timeline_->DropClip(file, 0, 0, &point);
    ASSERT_EQ(Seq().GetTitleCount(), 2u);
    EXPECT_EQ(Seq().GetTitleView(1)->start, 40u);
    EXPECT_TRUE(TitleBytes(1) == kova::test::ReadFileBytes(file));
    EXPECT_EQ(UndoCount(), undo + 1);
    // Onto the title just placed: refused, no undo step.
    point = timeline_->mapFromGlobal(TitleRowAt(45));
    timeline_->DropClip(file, 0, 0, &point);
    EXPECT_EQ(Seq().GetTitleCount(), 2u);
    EXPECT_EQ(UndoCount(), undo + 1);

    ASSERT_TRUE(Titles().HitTitleForMenu(TitleRowAt(10)));
    ASSERT_TRUE(frame_->RunCommand(ID_TITLE_EDIT));
    CTextSetting* editor = Titles().Editing().Editor();
    ASSERT_NE(editor, nullptr);
    // While it is open a title file is not placed.
    point = timeline_->mapFromGlobal(TitleRowAt(25));
    timeline_->DropClip(file, 0, 0, &point);
    EXPECT_EQ(Seq().GetTitleCount(), 2u);

    // A still dragged onto the canvas becomes a picture of the title where
    // it was dropped.
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::string still = Folders().Path("red.png");
    ASSERT_TRUE(red.save(QString::fromStdString(still)));
    QWidget* canvas = editor->Canvas();
    const QPoint drop = editor->CanvasToClient(TitleRect{360, 240, 361, 241}).topLeft();
    const auto dragOf = [](const std::string& path) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        return data;
    };
    std::unique_ptr<QMimeData> stillData(dragOf(still));
    QDragEnterEvent enter(drop, Qt::CopyAction, stillData.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(drop), Qt::CopyAction, stillData.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &dropped);
    ASSERT_EQ(editor->m_title->m_objects.size(), 2u);
    const CTextObj& picture = *editor->m_title->m_objects[1];
    EXPECT_EQ(picture.m_strText, still);
    EXPECT_NEAR(picture.m_nX, 360, 2);
    EXPECT_NEAR(picture.m_nY, 240, 2);

    // Arrow keys typed anywhere reach the editor while an object is dragged:
    // 1 pixel, 10 with Shift; without a drag they are left to the window.
    CTextObj* current = editor->Current();
    const QPoint inside = editor->CanvasToClient(current->m_rcBounds).center();
    editor->OnCanvasLButtonDown(inside, Qt::NoModifier);
    ASSERT_TRUE(editor->m_dragging);
    const LONG x0 = current->m_nX, y0 = current->m_nY;
    timeline_->setFocus();
    QTest::keyClick(timeline_, Qt::Key_Right);
    QTest::keyClick(timeline_, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(current->m_nX, x0 + 1);
    EXPECT_EQ(current->m_nY, y0 + 10);
    editor->OnCanvasLButtonUp();
    QTest::keyClick(timeline_, Qt::Key_Right);
    EXPECT_EQ(current->m_nX, x0 + 1);

    // A double click on the title in the timeline is a right press on the
    // canvas where the mouse is: the text there becomes current, in text mode.
    CTextObj* text = editor->m_title->m_objects[0].get();
    ASSERT_NE(editor->Current(), text);
    QCursor::setPos(canvas->mapToGlobal(editor->CanvasToClient(text->m_rcBounds).center()));
    QTest::mouseDClick(timeline_, Qt::LeftButton, Qt::NoModifier, timeline_->mapFromGlobal(TitleRowAt(10)));
    EXPECT_EQ(editor->Current(), text);
    EXPECT_TRUE(editor->m_textMode);

    // The title moved on the timeline by 5 frames: the editor's times follow;
    // cancelled, the title goes back to where it was when the editor opened.
    const QPoint from = timeline_->mapFromGlobal(TitleRowAt(10)), to = timeline_->mapFromGlobal(TitleRowAt(15));
    QTest::mousePress(timeline_, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(timeline_, (from + to) / 2);
    QTest::mouseMove(timeline_, to);
    QTest::mouseRelease(timeline_, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(Seq().GetTitleView(0)->start, 10u);
    EXPECT_EQ(editor->m_timing.start, 10u);
    editor->Cancel();
    Titles().Poll();
    EXPECT_FALSE(Titles().EditorOpen());
    EXPECT_EQ(Seq().GetTitleView(0)->start, 5u);
}

// The mean of a picture's channels.
double Brightness(const std::vector<std::uint32_t>& pixels)
{
    double sum = 0;
    for (std::uint32_t p : pixels)
        sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return pixels.empty() ? 0 : sum / (3.0 * static_cast<double>(pixels.size()));
}

// A new title from Alt+T and the fades from their keys, in the running
// editor: the engine holds the typed title at the position, a fade-in of the
// default length and a fade-out from the position to the clip's end; after
// Render All the board shows the frames the engine makes: the title over
// the picture, and the fades' outer frames nearly black.
TEST_F(ViewTitlesTest, TheTitleKeyAndTheFadeKeysReachTheEngineAndTheBoard)
{
    const mediatest::Frame plain = TimelineFrame(40);
    const std::string work = Folders().Path("pictures");
    std::filesystem::create_directories(work);
    const std::vector<std::uint32_t> plainPicture = mediatest::FfmpegPicture(work, plain);
    ASSERT_FALSE(plainPicture.empty());
    const EditDefaults& defaults = view_->Project().Defaults().values;

    timeline_->OnPositionScroll(4, 30, false);
    QTest::keyClick(view_, Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(Titles().EditorOpen());
    CTextSetting* editor = Titles().Editing().Editor();
    ASSERT_NE(editor->Entry(), nullptr);
    QTest::keyClicks(editor->Entry(), "KOVA");
    editor->Accept();
    ASSERT_TRUE(PumpUntil([&] { return !Titles().EditorOpen(); }, 5s));
    ASSERT_EQ(Seq().GetTitleCount(), 2u);
    EXPECT_EQ(Seq().GetTitleView(1)->start, 30u);
    EXPECT_EQ(Seq().GetTitleObject(1)->m_objects[0]->m_strText, "KOVA");

    timeline_->OnPositionScroll(4, 0, false);
    QTest::keyClick(view_, Qt::Key_BracketLeft, Qt::ControlModifier);
    ASSERT_EQ(Seq().GetTransitionCount(), 1);
    EXPECT_EQ(Seq().GetTransitionLength(0), static_cast<DWORD>(defaults.fadeInDuration));
    const LONG total = Seq().GetFrameCount();
    timeline_->OnPositionScroll(4, 45, false);
    QTest::keyClick(view_, Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Seq().GetTransitionCount(), 2);
    EXPECT_EQ(Seq().GetTransitionLength(1), static_cast<DWORD>(total - 45));
    ASSERT_TRUE(frame_->RunCommand(ID_RENDER_ALL_EFFECTS));

    const auto boardShows = [&](LONG f) {
        timeline_->OnPositionScroll(4, f, false);
        const mediatest::Frame made = TimelineFrame(f);
        mediatest::Frame shown;
        EXPECT_TRUE(PumpUntil(
            [&] {
                const BYTE* at = KdvGetPlaybackFrameAddr(KdvGetPlaybackFrame());
                if (at)
                    shown.assign(at, at + made.size());
                return at && mediatest::SameVideoBlocks(shown, made);
            },
            5s))
            << f;
        return mediatest::FfmpegPicture(work, shown);
    };
    const LONG titled = 30 + static_cast<LONG>(Seq().GetTitleView(1)->inDuration) + 1;
    EXPECT_GT(mediatest::MeanDifference(boardShows(titled), plainPicture), 1.0);
    const double plainBrightness = Brightness(plainPicture);
    EXPECT_LT(Brightness(boardShows(0)), 0.15 * plainBrightness);
    EXPECT_LT(Brightness(boardShows(Seq().GetFrameCount() - 1)), 0.15 * plainBrightness);
}

// A still dragged out of the bin (its file, the bin's own format, the drag
// flag and the link header) onto the open canvas becomes a picture of the
// title where it was dropped and is drawn there; the drag flag goes a
// second after the drag.
TEST_F(ViewTitlesTest, AStillDraggedOutOfTheBinLandsOnTheOpenCanvas)
{
    QImage blue(64, 48, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    const std::string still = Folders().Path("blue.png");
    ASSERT_TRUE(blue.save(QString::fromStdString(still)));
    ClipBinWindow* bin = view_->Bin();
    ASSERT_TRUE(bin->AddClip(still, -1, -1, true));
    ASSERT_EQ(bin->Items().size(), 1u);

    timeline_->OnPositionScroll(4, 40, false);
    ASSERT_TRUE(frame_->RunCommand(ID_TITLE_EDIT_HERE));
    CTextSetting* editor = Titles().Editing().Editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return editor->m_active != FALSE; }, 5s));

    std::unique_ptr<QMimeData> data(bin->BeginDrag(0));
    ASSERT_EQ(memory_.Load(KOVA_DRAG_FLAG), 1u);
    EXPECT_EQ(memory_.HeaderClip().file, still);
    QWidget* canvas = editor->Canvas();
    const QPoint drop = editor->CanvasToClient(TitleRect{200, 120, 201, 121}).topLeft();
    QDragEnterEvent enter(drop, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(drop), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    bin->EndDrag(true);

    // The new title's empty text gives way to the picture.
    ASSERT_EQ(editor->m_title->m_objects.size(), 1u);
    const CTextObj& picture = *editor->m_title->m_objects.back();
    EXPECT_EQ(picture.m_strText, still);
    EXPECT_NEAR(picture.m_nX, 200, 2);
    EXPECT_NEAR(picture.m_nY, 120, 2);
    EXPECT_EQ(editor->Current(), &picture);
    // The canvas shows the still's blue just inside its top-left corner.
    const QImage shown = canvas->grab().toImage();
    const QColor inside = shown.pixelColor(editor->CanvasToClient(TitleRect{210, 130, 211, 131}).topLeft());
    EXPECT_LT(inside.red(), 40);
    EXPECT_LT(inside.green(), 40);
    EXPECT_GT(inside.blue(), 200);
    EXPECT_TRUE(kova::test::SaveScreenshot(canvas, KOEDIT_TEST_OUTPUT, "koedit_title_binstill.png"));

    EXPECT_TRUE(PumpUntil([&] { return memory_.Load(KOVA_DRAG_FLAG) == 0; }, 3s));
    editor->Cancel();
    Titles().Poll();
}

} // namespace
