// The view's own buttons following its state, the prompt of a held button,
// the commands a running capture turns off, the square-pixel preview
// toggled and the slider's colour, on a private board service.
#include "kovideotest.h"

#include "avitest.h"
#include "kovideo/commandids.h"
#include "kovideo/deckctrl.h"
#include "kovideo/playlistwindow.h"
#include "kovideo/videotexts.h"
#include "maintoolbar.h"
#include "platform/ui/commandids.h"
#include "suite/deckpanel.h"
#include "videodoc.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTimer>

#include <optional>

using namespace kovideo;
using kova::test::PumpUntil;
using kovideo::test::KoVideoTest;
using namespace std::chrono_literals;

namespace {

class ViewSettingsTest : public KoVideoTest {
protected:
    // A clip of a second of the tape, opened as the document.
    void OpenClip()
    {
        BuildAviHeader();
        const std::string clip = Folders().Path("Clip0001.avi");
        ASSERT_NE(mediatest::WriteClipFile(
                      clip, mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("source.dv"), false, 1), 120000)),
                  0u);
        ASSERT_TRUE(app_->Document()->OnOpenDocument(clip));
    }
};

TEST_F(ViewSettingsTest, ButtonsSquarePixelsAndTheSliderColour)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    // Nothing open: no transport; a clip opened: transport, and the list's
    // play button stays off while the list is empty.
    EXPECT_TRUE(PumpUntil([&] { return !view_->Button(ID_PLAY_PAUSE)->isEnabled(); }, 5s));
    ASSERT_NO_FATAL_FAILURE(OpenClip());
    EXPECT_TRUE(PumpUntil(
        [&] { return view_->Button(ID_PLAY_PAUSE)->isEnabled() && view_->Button(ID_PLAY_NEXT_FRAME)->isEnabled(); },
        5s));
    EXPECT_FALSE(view_->Button(ID_PLAYLIST_PLAY)->isEnabled());

    const QRect corrected = view_->PictureArea();
    ASSERT_TRUE(frame_->RunCommand(ID_OPTIONS_SQUARE_PIXEL));
    EXPECT_EQ(view_->Settings().squarePixel, 0);
    EXPECT_EQ(GetPrivateProfileInt("Config", "SquarePixel", 1, KoVideoProfile()), 0);
    EXPECT_NE(view_->PictureArea(), corrected);
    ASSERT_TRUE(frame_->RunCommand(ID_OPTIONS_SQUARE_PIXEL));
    EXPECT_EQ(view_->PictureArea(), corrected);

    EXPECT_EQ(view_->Slider()->palette().color(QPalette::Window), QColor(0, 20, 85));
}

TEST_F(ViewSettingsTest, FrameKeepsItsSizeAndItsLabelsFit)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    // A caption, the system menu and the minimise box; no maximise box,
    // and pulled larger, the frame keeps the size the view needs.
    const Qt::WindowFlags flags = frame_->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    const QSize size = frame_->size();
    frame_->resize(size + QSize(300, 200));
    QApplication::processEvents();
    EXPECT_EQ(frame_->size(), size);
    EXPECT_EQ(view_->size(), QSize(708, 503));

    // The deck panel's Sync Rec label whole inside its button: drawn, and
    // not cut at the button's sides (nothing of it in the columns along
    // the border).
    DVDeckCtrl* panel = view_->DeckPanel();
    // The desktop's font may be larger than the offscreen one.
    QFont large = panel->font();
    large.setPixelSize(16);
    panel->setFont(large);
    const QImage image = panel->grab().toImage();
    const DeckButton& sync = DeckButtonTable()[kSyncRecRow];
    const QRgb face = panel->palette().button().color().rgb() & 0xFFFFFF;
    const int left = sync.position.x() + 1, right = sync.position.x() + sync.width - 2;
    int inside = 0, atTheSides = 0;
    for (int y = sync.position.y() + 1; y < sync.position.y() + sync.height - 1; ++y)
        for (int x = left; x <= right; ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == face)
                continue;
            ++(x == left || x == right ? atTheSides : inside);
        }
    EXPECT_GT(inside, 10);
    EXPECT_EQ(atTheSides, 0);
    Save(panel, "kovideo_deck_panel.png");

    // The tool bar: thirteen bitmap buttons at their places, inside the
    // window, each with a picture of its own.
    MainToolBar* bar = frame_->ToolBar();
    EXPECT_EQ(bar->height(), 32);
    const int commands[] = {ui::ID_FILE_NEW,       ui::ID_FILE_OPEN,      ID_EDIT_SEPARATE, ID_FILE_SAVE_STILL,
                            ID_FILE_BATCH_CAPTURE, ID_VIEW_PLAYLIST,      ID_PLAYLIST_NEW,  ID_PLAYLIST_OPEN,
                            ID_PLAYLIST_SAVE,      ID_PLAYLIST_ADD_FILES, ui::ID_EDIT_CUT,  ui::ID_EDIT_COPY,
                            ui::ID_EDIT_PASTE};
    const int normal[] = {0, 23, 46, 69, 92, 451, 482, 505, 528, 559, 590, 613, 636};
    std::vector<QImage> pictures;
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        MyBitmapBtn* button = bar->Button(commands[i]);
        ASSERT_NE(button, nullptr) << commands[i];
        EXPECT_EQ(button->pos(), QPoint(normal[i], 2)) << commands[i];
        EXPECT_LE(button->mapTo(frame_, QPoint(button->width(), 0)).x(), frame_->width()) << commands[i];
        const QImage picture = button->grab().toImage();
        for (const QImage& other : pictures)
            EXPECT_NE(picture, other) << commands[i];
        pictures.push_back(picture);
    }
    EXPECT_TRUE(PumpUntil([&] { return !bar->Button(ui::ID_EDIT_CUT)->isEnabled(); }, 5s)) << "no entry to cut";
    Save(frame_, "kovideo_tool_bar.png");
    // The play list button hides the strip and shows that it is hidden; the
    // full-size preview moves the buttons right of the first five.
    QTest::mouseClick(bar->Button(ID_VIEW_PLAYLIST), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return view_->width() == 480; }, 5s));
    EXPECT_NE(bar->Button(ID_VIEW_PLAYLIST)->grab().toImage(), pictures[5]);
    QTest::mouseClick(bar->Button(ID_VIEW_PLAYLIST), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return view_->width() == 708; }, 5s));
    ASSERT_TRUE(frame_->RunCommand(ID_VIEW_FULL_SIZE));
    EXPECT_EQ(bar->Button(ID_VIEW_PLAYLIST)->pos(), QPoint(691, 2));
    EXPECT_EQ(bar->Button(ui::ID_EDIT_PASTE)->pos(), QPoint(876, 2));
    EXPECT_EQ(bar->Button(ID_FILE_BATCH_CAPTURE)->pos(), QPoint(92, 2));
    Save(frame_, "kovideo_tool_bar_full_size.png");
    ASSERT_TRUE(frame_->RunCommand(ID_VIEW_FULL_SIZE));
    EXPECT_EQ(bar->Button(ID_VIEW_PLAYLIST)->pos(), QPoint(451, 2));
}

TEST_F(ViewSettingsTest, HeldButtonsShowTheirPromptInTheStatusBar)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(OpenClip());
    ASSERT_TRUE(PumpUntil([&] { return view_->Button(ID_PLAY_PAUSE)->isEnabled(); }, 5s));
    const auto prompt = [&](const char* text) {
        return PumpUntil([&] { return frame_->PaneText(0) == QString::fromUtf8(text); }, 5s);
    };
    const auto leave = [](QWidget* widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    };

    // The view's play button held, then let go away from it (no command).
    // While it is held, the clip's entry in the play list is deleted: the
    // buttons of an entry, turned off, leave the held button's prompt alone
    // (the step that turns them off is the one that shows the prompt).
    MyBitmapBtn* cut = frame_->ToolBar()->Button(ui::ID_EDIT_CUT);
    ASSERT_TRUE(frame_->RunCommand(ID_LIST_ADD));
    PlayListWindow* list = view_->PlayList();
    ASSERT_EQ(list->GetCount(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CellRect(list->GetClipAt(0)).center());
    ASSERT_TRUE(PumpUntil([&] { return cut->isEnabled(); }, 5s));
    MyBitmapBtn* play = view_->Button(ID_PLAY_PAUSE);
    QTest::mousePress(play, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(prompt("Playback/Pause"));
    Save(frame_, "kovideo-held-button-prompt.png");
    ASSERT_TRUE(frame_->RunCommand(ID_LIST_DELETE));
    ASSERT_TRUE(PumpUntil([&] { return !cut->isEnabled(); }, 5s));
    EXPECT_EQ(frame_->PaneText(0), "Playback/Pause");
    QTest::mouseRelease(play, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(prompt(""));
    EXPECT_EQ(view_->EngineState(), 0) << "let go away from the button, it does not play";
    // Held again and released on it, the pointer still over it: the prompt
    // goes with the press, and the clip plays.
    QTest::mousePress(play, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(prompt("Playback/Pause"));
    QTest::mouseRelease(play, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(prompt(""));
    EXPECT_TRUE(PumpUntil([&] { return view_->EngineState() != 0; }, 5s));
    ASSERT_TRUE(frame_->RunCommand(ID_STOP));

    // The deck panel's button under the pointer.
    DVDeckCtrl* panel = view_->DeckPanel();
    const DeckButton& deckPlay = DeckButtonTable()[4];
    const QPoint over = deckPlay.position + QPoint(3, 3);
    QMouseEvent move(QEvent::MouseMove, over, panel->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    EXPECT_TRUE(prompt(CommandPrompt(deckPlay.command).toUtf8().constData()));
    EXPECT_FALSE(CommandPrompt(deckPlay.command).isEmpty());
    leave(panel);
    EXPECT_TRUE(prompt(""));

    // A tool bar button held.
    QWidget* open = frame_->ToolBar()->Button(ui::ID_FILE_OPEN);
    ASSERT_NE(open, nullptr);
    QTest::mousePress(open, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(prompt("Open a clip"));
    // Slid off the button and let go: no command.
    QTest::mouseMove(open, QPoint(-20, -20));
    QTest::mouseRelease(open, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(prompt(""));
}

// While the batch dialog is open a capture counts as running: the commands
// whose rule excludes a capture (the in and out points, their update, the
// file's properties; New, Open and the separate-capture setting) are off,
// and on again once it closes.
TEST_F(ViewSettingsTest, CaptureCommandsAreOffWhileTheBatchDialogIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    ASSERT_NO_FATAL_FAILURE(OpenClip());
    const int commands[] = {ID_PLAY_SET_IN,  ID_PLAY_SET_OUT,  ID_PLAY_SEND_IN_OUT,       ID_FILE_PROPERTIES,
                            ui::ID_FILE_NEW, ui::ID_FILE_OPEN, ID_OPTIONS_CAPTURE_REF_AVI};
    const auto enabled = [&] {
        std::vector<int> on;
        for (int id : commands)
            if (frame_->Commands().Update(id).enabled)
                on.push_back(id);
        return on;
    };
    const std::vector<int> all(std::begin(commands), std::end(commands));
    ASSERT_EQ(enabled(), all);
    std::optional<std::vector<int>> during;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<ui::Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        during = enabled();
        QTest::mouseClick(dialog->ItemAs<QAbstractButton>(IDCANCEL), Qt::LeftButton);
    });
    ASSERT_TRUE(frame_->RunCommand(ID_FILE_BATCH_CAPTURE));
    ASSERT_TRUE(during);
    EXPECT_EQ(*during, std::vector<int>{});
    EXPECT_EQ(enabled(), all);
}

} // namespace
