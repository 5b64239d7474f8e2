/*
 * Builds the recorder's fixed-size main window and passes what happens in it on to the view.
 * Buttons, notifications, timers, the wheel, the jog slider and application activation end up as
 * calls on view_, which is handed over by SetView after the window has been built; until then the
 * handlers find it null and do without it. Notifications from a running job come in through
 * OnCommand and keep the slider, the status text and the view up to date. Closing during a stop
 * takes two passes, the first refused and a later one accepted, and the accepted one saves the bar
 * layout that the constructor restores.
 */
#include "mainframe.h"

#include "audiodoc.h"
#include "audioview.h"
#include "koaudio/commandids.h"
#include "kovacore/kovaapi.h"
#include "platform/profile.h"
#include "platform/ui/commandids.h"
#include "platform/ui/controls.h"
#include "settings.h"
#include "suite/deckcommands.h"
#include "suite/siblinglink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QToolBar>
#include <QWheelEvent>

namespace koaudio {

namespace {

const UiToolButton kStandardBar[] = {{ui::ID_FILE_NEW, "New"}, {ui::ID_FILE_OPEN, "Open File"}};
// The order matters: BuildBars puts the position slider in at index 11, where ID_POSITION_SLIDER
// stands. The slider's width also counts on 13 entries.
const UiToolButton kWavBar[] = {
    {ID_CAPTURE_START, "Start capture"},
    {ID_CAPTURE_SYNC_START, "Start Sync Capture"},
    {ID_PLAY_STOP, "Stop"},
    {ID_PLAY_PAUSE, "Playback/Pause"},
    {ID_PLAY_TOP_FRAME, "Jump to the top frame"},
    {ID_PLAY_PREV_FRAME, "Previous frame"},
    {ID_PLAY_NEXT_FRAME, "Next frame"},
    {ID_PLAY_END_FRAME, "Jump to the end frame"},
    {ID_PLAY_SET_IN, "Set the in point"},
    {ID_PLAY_SET_OUT, "Set the out point"},
    {ID_PLAY_SEND_IN_OUT, "Inform the IN/OUT point"},
    {ID_POSITION_SLIDER, ""},
    {ID_BOARD_PROPERTIES, "Properties of KOVA"},
};
// The empty entry at index 5 is the place of the jog slider, which BuildBars embeds by that
// number; moving entries around means changing it there.
const UiToolButton kDeckBar[] = {
    {koedit::ID_DECK_STOP, "DVdeck Stop"},
    {koedit::ID_DECK_PLAY, "DVdeck Play"},
    {koedit::ID_DECK_PAUSE, "DVdeck Pause"},
    {koedit::ID_DECK_REWIND, "DVdeck Rewind"},
    {koedit::ID_DECK_PREV_FRAME, "DVdeck Previous frame"},
    {0, nullptr},
    {koedit::ID_DECK_NEXT_FRAME, "DVdeck Next frame"},
    {koedit::ID_DECK_FORWARD, "DVdeck Forward"},
    {koedit::ID_DECK_REC, "DVdeck Rec"},
    {koedit::ID_DECK_SYNC_REC, "Sync Rec"},
};
const UiStatusPane kPanes[] = {{0, "Ready"}};

// The buttons' images, drawn here: a short glyph per command.
const std::pair<int, const char*> kGlyphs[] = {
    {ui::ID_FILE_NEW, "N"},
    {ui::ID_FILE_OPEN, "O"},
    {ID_CAPTURE_START, "●"},
    {ID_CAPTURE_SYNC_START, "◎"},
    {ID_PLAY_STOP, "■"},
    {ID_PLAY_PAUSE, "▶"},
    {ID_PLAY_TOP_FRAME, "|◀"},
    {ID_PLAY_PREV_FRAME, "◀|"},
    {ID_PLAY_NEXT_FRAME, "|▶"},
    {ID_PLAY_END_FRAME, "▶|"},
    {ID_PLAY_SET_IN, "["},
    {ID_PLAY_SET_OUT, "]"},
    {ID_PLAY_SEND_IN_OUT, "✉"},
    {ID_BOARD_PROPERTIES, "K"},
    {koedit::ID_DECK_STOP, "■"},
    {koedit::ID_DECK_PLAY, "▶"},
    {koedit::ID_DECK_PAUSE, "||"},
    {koedit::ID_DECK_REWIND, "◀◀"},
    {koedit::ID_DECK_PREV_FRAME, "◀|"},
    {koedit::ID_DECK_NEXT_FRAME, "|▶"},
    {koedit::ID_DECK_FORWARD, "▶▶"},
    {koedit::ID_DECK_REC, "●"},
    {koedit::ID_DECK_SYNC_REC, "S"},
};

// Draws a glyph centred on a transparent pixmap of 20 by 18, the icon size BuildBars sets on the
// bars. The fill is needed because a new QPixmap has undefined contents, and fromUtf8 because many
// glyphs are not ASCII.
QIcon GlyphIcon(const char* glyph, QColor colour)
{
    QPixmap pixmap(20, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(glyph));
    return QIcon(pixmap);
}

// A flat list: UI_POPUP opens a menu, the entries after it belong to it, and UI_END closes it, so
// the two must stay paired. Entries with neither id nor text divide the groups.
const UiMenuItem kMenu[] = {
    {UI_POPUP, 0, "&File", nullptr},
    {0, ui::ID_FILE_NEW, "&New\tCtrl+N", nullptr},
    {0, ui::ID_FILE_OPEN, "Open &File...\tCtrl+F", nullptr},
    {0, ID_FILE_PROPERTIES, "&Properties...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_FILE_MRU_FIRST, "Recent File", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_APP_EXIT, "E&xit", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Capture", nullptr},
    {0, ID_CAPTURE_START, "Start capture\tCtrl+R", nullptr},
    {0, ID_CAPTURE_SYNC_START, "Start Sync Capture\tCtrl+C", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_INPUT_1, "Input 1\tCtrl+F1", nullptr},
    {0, ID_INPUT_2, "Input 2\tCtrl+F2", nullptr},
    {0, ID_INPUT_DV1, "DV 1\tCtrl+F3", nullptr},
    {0, ID_INPUT_DV2, "DV 2\tCtrl+F4", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_CAPTURE_TRACKS_3_4, "Capture &Audio From Track 3 and 4", nullptr},
    {0, ID_CAPTURE_LIMIT_TIME, "Limit Capture &Time...", nullptr},
    {0, ID_CAPTURE_AUTO_NAMES, "Set new &file names automatically\tCtrl+G", nullptr},
    {0, ID_CAPTURE_CONFIRM_OVERWRITE, "Confirm when over&writing a file", nullptr},
    {0, ID_REC_LEVEL, "&Rec Level setting...", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Play", nullptr},
    {0, ID_PLAY_PAUSE, "Playback/Pause\tSpace", nullptr},
    {0, ID_PLAY_STOP, "Stop\tEsc", nullptr},
    {0, ID_PLAY_SET_IN, "Set &In Point\tCtrl+I", nullptr},
    {0, ID_PLAY_SET_OUT, "Set &Out Point\tCtrl+O", nullptr},
    {0, ID_PLAY_SEND_IN_OUT, "In/Out Me&ssage\tCtrl+S", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_PLAY_REPEAT, "&Repeat Playback", nullptr},
    {0, ID_PLAY_FRAME_COUNTER, "&Frame Counter\tCtrl+L", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Deck", nullptr},
    {0, koedit::ID_DECK_SYNC_REC, "Sync Rec", nullptr},
    {0, ID_DECK_END_SEARCH, "DVdeck ENDSEARCH", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&View", nullptr},
    {0, ui::ID_VIEW_TOOLBAR, "&Toolbar", nullptr},
    {0, ui::ID_VIEW_STATUS_BAR, "&Status Bar", nullptr},
    {0, ID_VIEW_CONTROL_BAR, "&Control Bar", nullptr},
    {0, ID_VIEW_DECK_CONTROLLER, "&Deck Controller", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_BOARD_PROPERTIES, "&Properties of KOVA...", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Help", nullptr},
    {0, ui::ID_APP_ABOUT, "&About KoAudio...", nullptr},
    {UI_END, 0, nullptr, nullptr},
};

} // namespace

CMainFrame::CMainFrame() : FrameWindow("KoAudioMainFrame")
{
    setWindowTitle("KoAudio");
    SetMenu(kMenu, static_cast<int>(std::size(kMenu)));
    // The bars must exist before restoreState below, which can only place bars the window already
    // has.
    BuildBars();
    // Fixed: the window cannot be resized.
    setFixedSize(556, 345);
    // The layout is binary, so closeEvent stores it as Base64 text under the same section and key.
    // On a first run the default is empty, restoreState rejects it and the bars stay as built. A
    // stored text longer than the buffer would be cut and the layout lost.
    char state[4096] = {};
    GetPrivateProfileString("Bars", "State", "", state, sizeof state, kProfile);
    restoreState(QByteArray::fromBase64(state));
}

CMainFrame::~CMainFrame()
{
    // The view ends while the frame it reaches through still exists.
    delete view_;
}

// Creates the three bars, gives them their images and embeds the two sliders. It runs before there
// is a view, so the callbacks set here test view_ when they fire or go through methods that do.
void CMainFrame::BuildBars()
{
    QToolBar* standard = AddToolBar("Standard", kStandardBar, 2, Qt::TopToolBarArea);
    deckBar_ = AddToolBar("Deck Controller", kDeckBar, static_cast<int>(std::size(kDeckBar)), Qt::TopToolBarArea);
    wavBar_ = AddToolBar("WAV Controller", kWavBar, static_cast<int>(std::size(kWavBar)), Qt::BottomToolBarArea);
    for (QToolBar* bar : {standard, deckBar_, wavBar_}) {
        bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bar->setIconSize(QSize(20, 18));
        // The whole glyph table is tried on each bar; ToolAction finds nothing for commands that
        // belong to another bar, and those are skipped.
        for (const auto& [id, glyph] : kGlyphs)
            if (QAction* action = ToolAction(bar, id))
                action->setIcon(
                    GlyphIcon(glyph, id == ID_CAPTURE_START || id == koedit::ID_DECK_REC ? Qt::red : Qt::black));
    }
    RouteBarToggle(ID_VIEW_CONTROL_BAR, wavBar_);
    RouteBarToggle(ID_VIEW_DECK_CONTROLLER, deckBar_);
    RouteBarToggle(ui::ID_VIEW_TOOLBAR, standard);
    // With the window 556 wide, 16 kept free and 13 entries of 26 pixels each, the width set below
    // is 556 - 16 - 338 = 202, so the cap of 270 has no effect at present. The 556 repeats the
    // constructor's setFixedSize and must change with it.
    slider_ = ui::MakePositionSlider(wavBar_);
    // From its left edge to 16 pixels before the frame's right edge, at most 270.
    slider_->setFixedWidth(std::min(270, 556 - 16 - 13 * 26));
    EmbedControl(wavBar_, 11, slider_);
    slider_->scrolled = [this](WORD code, int position) {
        if (view_)
            view_->ScrollPosition(code, position, true);
    };
    // Rests at 0 in the middle of its range; the sign of the position gives the direction and its
    // distance from 0 the speed passed to the view.
    jog_ = new QSlider(Qt::Horizontal, deckBar_);
    jog_->setObjectName("DeckJog");
    jog_->setRange(-5, 5);
    jog_->setValue(0);
    jog_->setFixedWidth(80);
    EmbedControl(deckBar_, 5, jog_);
    // sliderMoved comes only from a drag by the user, so the setValue(0) in JogReleased does not
    // lead back into JogMoved.
    connect(jog_, &QSlider::sliderMoved, this, [this](int position) { JogMoved(position); });
    connect(jog_, &QSlider::sliderReleased, this, [this] { JogReleased(); });
    // The deck bar's right-button menu: the Rec Information of the tape.
    deckBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew for each click, so its entry is enabled or greyed by the state of
    // ID_REC_INFORMATION at that moment. The point arrives in the bar's own coordinates and has to
    // be mapped to the screen.
    connect(deckBar_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* properties = menu.addAction("&Properties...");
        properties->setEnabled(Commands().Update(ID_REC_INFORMATION).enabled);
        connect(properties, &QAction::triggered, this, [this] { RunCommand(ID_REC_INFORMATION); });
        menu.exec(deckBar_->mapToGlobal(at));
    });
    SetStatusPanes(kPanes, 1);
}

// The first move of a drag starts the jog and the later ones only change its speed: dragging over
// 1, 2 and 3 gives one JogStart and three JogSpeed calls.
void CMainFrame::JogMoved(int position)
{
    if (!view_)
        return;
    if (!jogDragged_) {
        jogDragged_ = true;
        view_->JogStart();
    }
    view_->JogSpeed(position);
}

// Ends the drag, so that the next move starts a new jog, and springs the handle back to the
// middle. The deck is sent to pause even if the handle was pressed and released without moving.
void CMainFrame::JogReleased()
{
    jogDragged_ = false;
    jog_->setValue(0);
    if (view_)
        view_->DeckTransport(koedit::ID_DECK_PAUSE);
}

// setCentralWidget makes the view a child of the window. The destructor still deletes it first; a
// deleted child leaves its parent, so Qt doesn't delete it again. The document is only pointed to
// and not deleted here.
void CMainFrame::SetView(CAudioRecView* view, CAudioRecDoc* doc)
{
    view_ = view;
    doc_ = doc;
    setCentralWidget(view);
}

// Only the image changes; the button keeps its command, ID_PLAY_PAUSE, in both states.
void CMainFrame::SetBusyImage(bool busy)
{
    busy_ = busy;
    // Image 12 (pause) while a job runs, image 3 (play) otherwise.
    if (QAction* play = ToolAction(wavBar_, ID_PLAY_PAUSE))
        play->setIcon(GlyphIcon(busy ? "||" : "\u25B6", Qt::black));
}

// Notifications arrive as command ids alongside the menu's commands. Those listed are handled here
// and reported as done; other ids, and all ids while there is no view, go to the base class.
bool CMainFrame::OnCommand(int id, LPARAM lParam)
{
    if (!view_)
        return FrameWindow::OnCommand(id, lParam);
    switch (id) {
    case koedit::KovaLinkUpdateNotify: view_->ReceiveLinkUpdate(); return true;
    case koedit::KovaFrameNotify:
        // During a capture this notification leaves the slider where it is, but the view is still
        // updated.
        if (view_->Engine().GetState() != kStateCapturing)
            slider_->setValue(view_->Engine().GetCurrentFrame());
        view_->PeriodicUpdate(false);
        return true;
    case koedit::KovaTimerNotify: view_->PeriodicUpdate(false); return true;
    case koedit::KovaCaptureDoneNotify: view_->JobEnded(true); return true;
    case koedit::KovaStatusTextNotify:
        // For this notification lParam is a pointer to UTF-8 text. It must be valid during the
        // call; the QString made from it is a copy.
        SetPaneText(0, QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
        slider_->setValue(view_->Engine().GetCurrentFrame());
        view_->PeriodicUpdate(false);
        return true;
    case koedit::KovaPlayDoneNotify:
    case koedit::KovaJobDoneNotify:
        // The job is ended first, so that the update after it works on the state JobEnded leaves
        // behind. The argument is true for a finished capture and false for playback and other
        // jobs.
        view_->JobEnded(false);
        view_->PeriodicUpdate(false);
        return true;
    default: return FrameWindow::OnCommand(id, lParam);
    }
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (!view_)
        return;
    if (id == 2)
        view_->ReacquireTick();
    else if (id == 3)
        view_->DeckStepTimer();
}

// Gives the board up when the application goes to the background and takes it back when it
// returns. The retry is stopped first in either case; one left over from an earlier deactivation
// could otherwise release the board just after it was reacquired.
void CMainFrame::OnActivateApp(bool active)
{
    releaseRetry_.Stop();
    if (!view_)
        return;
    if (active) {
        view_->ReacquireBoard();
        return;
    }
    view_->ReleaseBoard();
    // The release may not succeed at once, so the retry gets both the release itself and
    // ReleasePending, which tells whether one is still outstanding.
    releaseRetry_.Start(view_->Memory(), [this] { view_->ReleaseBoard(); },
                        [this] { return view_->ReleasePending(); });
}

void CMainFrame::OpenDroppedFile(const std::string& path)
{
    if (doc_)
        doc_->OnOpenDocument(path);
}

// Only the first of several dropped files is opened. The window comes to the front even if the
// list is empty.
void CMainFrame::OnDropFiles(const std::vector<std::string>& paths)
{
    raise();
    activateWindow();
    if (!paths.empty())
        OpenDroppedFile(paths.front());
}

bool CMainFrame::PreTranslateWheel(QWheelEvent* event)
{
    // A wheel event that arrives while an earlier one is still being handled is swallowed, so
    // steps do not nest.
    if (!view_ || inWheel_)
        return true;
    inWheel_ = true;
    // Towards the user is forward.
    const bool forward = event->angleDelta().y() < 0;
    const bool ctrl = event->modifiers() & Qt::ControlModifier, right = event->buttons() & Qt::RightButton;
    // The wheel moves the position in the file while output is on, or with Ctrl or the right
    // button held; otherwise it steps the deck.
    if (view_->OutputOn() || ctrl || right)
        view_->ScrollPosition(forward ? 1 : 0, 0, false);
    else
        view_->DeckStep(forward, false);
    inWheel_ = false;
    return true;
}

void CMainFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && view_)
        view_->ToggleShuttleOrJog();
    FrameWindow::mousePressEvent(event);
}

// Posts the message instead of closing directly, so the caller can finish before the window
// handles the close.
void CMainFrame::CloseAfterStop()
{
    PostMessage(Hwnd(), WM_CLOSE, 0, 0);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The close is noted in the view before the engine is asked to stop, so the request is already
    // on record when the job ends. The event is refused for now and nothing is saved on this pass.
    if (view_ && view_->Stopping()) {
        // The job is being stopped: close once it has.
        view_->RequestCloseAfterStop();
        view_->Engine().RequestStop();
        event->ignore();
        return;
    }
    if (view_)
        view_->Stop();
    // Reached only when the window really closes, after the view has stopped; the constructor
    // reads this entry at the next start.
    WritePrivateProfileString("Bars", "State", saveState().toBase64().constData(), kProfile);
    event->accept();
}

} // namespace koaudio
