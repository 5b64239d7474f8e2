/*
 * Builds the main window around the video view and joins the two: menu, keys, tool bar and status
 * panes belong to the frame, playback and capture to the view. CreateMainWindow is the way in,
 * since the constructor leaves the view out and several methods do little or nothing until it
 * exists. Notifications from the engine arrive in OnCommand and are passed on to the view. The
 * display modes in modes_ decide the layout, and AdjustToView has to run after each change to
 * them. Closing is refused during a search and put off while the view waits for the engine.
 */
#include "mainframe.h"

#include "kovideo/commandids.h"
#include "suite/deckkeys.h"
#include "suite/siblinglink.h"
#include "kovacore/kovaapi.h"
#include "maintoolbar.h"
#include "platform/ui/commandids.h"
#include "platform/ui/recentfiles.h"
#include "settings.h"
#include "videodoc.h"
#include "videoview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QSessionManager>
#include <QToolBar>

#include <cstdio>

namespace kovideo {

namespace {

// The row order gives the index that SetPane takes: 1 is the file name and 2 the frame position.
const UiStatusPane kPanes[] = {{0, " "}, {ID_PANE_FILE, "Untitled"}, {ID_PANE_FRAME, "----/   0"}};

// A flat table of nested menus: UI_POPUP opens a level and UI_END closes it, so the two must
// balance. The sampling rate menu sits inside Play, hence the two UI_END rows after it. Rows of
// zeros are separators. The key names after a tab are label text; the bindings are in
// kAccelerators, so a changed key has to be entered in both tables.
const UiMenuItem kMenu[] = {
    {UI_POPUP, 0, "&File", "ファイル(&F)"},
    {0, ui::ID_FILE_NEW, "&New\tCtrl+N", nullptr},
    {0, ui::ID_FILE_OPEN, "&Open...\tCtrl+F", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_PLAYLIST_NEW, "New play list\tCtrl+Alt+N", nullptr},
    {0, ID_PLAYLIST_OPEN, "Open play list...\tCtrl+Alt+O", nullptr},
    {0, ID_PLAYLIST_SAVE, "Save play list\tCtrl+Alt+S", nullptr},
    {0, ID_PLAYLIST_SAVE_AS, "Save play list as...\tCtrl+Alt+A", nullptr},
    {0, ID_PLAYLIST_CLEAR, "Clear the play list...\tAlt+Del", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_CAPTURE, "Start &capture\tCtrl+R", nullptr},
    {0, ID_FILE_BATCH_CAPTURE, "&Batch capture/Seamless capture...\tAlt+B", nullptr},
    {0, ID_FILE_SAVE_STILL, "&Save as still image...\tCtrl+S", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_FILE_PROPERTIES, "File &properties...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_FILE_MRU_FIRST, "Recent File", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_APP_EXIT, "E&xit", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Edit", "編集(&E)"},
    {0, ID_EDIT_SEPARATE, "Separate\tCtrl+D", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_EDIT_CUT, "Cu&t\tCtrl+X", nullptr},
    {0, ui::ID_EDIT_COPY, "&Copy\tCtrl+C", nullptr},
    {0, ui::ID_EDIT_PASTE, "&Paste\tCtrl+V", nullptr},
    {0, ID_LIST_DELETE, "&Delete\tDel", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_EDIT_CREATE_AVI, "Create AVI file(&Q)...", nullptr},
    {0, ID_EDIT_CREATE_REF_AVI, "Create ref. AVI file(&Z)...", nullptr},
    {0, ID_EDIT_DELETE_FILE, "Delete file", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_PLAYLIST_ADD_FILES, "Add file to play list...\tCtrl+P", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Play", "再生(&P)"},
    {0, ID_PLAY_PAUSE, "Playback/Pause\tEnter", nullptr},
    {0, ID_STOP, "Stop\tEsc", nullptr},
    {0, ID_SYNC_REC, "Sync Rec", nullptr},
    {0, ID_PLAYLIST_PLAY, "Play the play list", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_PLAY_REPEAT, "Repeat Playback", nullptr},
    {0, ID_PLAY_TRIMMED, "Play the trimmed area", nullptr},
    {0, 0, nullptr, nullptr},
    {UI_POPUP, 0, "Playback audio sampling rate", nullptr},
    {0, ID_PLAY_RATE_48KHZ_16BIT, "48 kHz 16bit", nullptr},
    {0, ID_PLAY_RATE_44KHZ_16BIT, "44.1 kHz 16bit", nullptr},
    {0, ID_PLAY_RATE_32KHZ_16BIT, "32 kHz 16bit", nullptr},
    {0, ID_PLAY_RATE_32KHZ_12BIT, "32 kHz 12bit", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Search", "検索(&S)"},
    {0, ID_SEARCH_JUMP, "&Jump...\tCtrl+J", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_SEARCH_PREV_SCENE, "Previous scene\tShift+Home", nullptr},
    {0, ID_SEARCH_NEXT_SCENE, "Next scene\tShift+End", nullptr},
    {0, ID_SEARCH_PREV_INDEX, "Previous index\tAlt+Home", nullptr},
    {0, ID_SEARCH_NEXT_INDEX, "Next index\tAlt+End", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Options", "設定(&O)"},
    {0, ID_OPTIONS_SQUARE_PIXEL, "Correct Square Pixel\tCtrl+Q", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_OPTIONS_LIMIT_CAPTURE_TIME, "&Limit Capture Time...", nullptr},
    {0, ID_OPTIONS_AUTO_NAMES, "Set new file names automatically\tCtrl+G", nullptr},
    {0, ID_OPTIONS_CONFIRM_OVERWRITE, "Confirm when overwriting a file", nullptr},
    {0, ID_OPTIONS_CAPTURE_REF_AVI, "Capture as reference AVI file", nullptr},
    {0, ID_OPTIONS_STILL_SETTINGS, "Still capture settings...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_OPTIONS_BOARD_PROPERTIES, "KOVA &properties...", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&View", "表示(&V)"},
    {0, ui::ID_VIEW_TOOLBAR, "&Toolbar", nullptr},
    {0, ui::ID_VIEW_STATUS_BAR, "&Status Bar", nullptr},
    {0, ID_VIEW_PLAYLIST, "&Play list", nullptr},
    {0, ID_VIEW_FULL_SIZE, "&Full size preview", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Help", "ヘルプ(&H)"},
    {0, ui::ID_APP_ABOUT, "&About KoVideo...", nullptr},
    {UI_END, 0, nullptr, nullptr},
};

// Ctrl+Shift+R reaches the capture as Ctrl+R does, and Shift+Left and
// Shift+Right the frame steps: the commands read Shift.
const ui::UiAccel kAccelerators[] = {
    {Qt::Key_N, ui::FCONTROL, ui::ID_FILE_NEW},
    {Qt::Key_F, ui::FCONTROL, ui::ID_FILE_OPEN},
    {Qt::Key_R, ui::FCONTROL, ID_CAPTURE},
    {Qt::Key_R, ui::FCONTROL | ui::FSHIFT, ID_CAPTURE},
    {Qt::Key_Return, 0, ID_PLAY_PAUSE},
    {Qt::Key_Return, ui::FCONTROL, ID_PLAY_PAUSE},
    {Qt::Key_Return, ui::FSHIFT, ID_PLAY_PAUSE},
    {Qt::Key_Space, 0, ID_PLAY_PAUSE},
    {Qt::Key_Space, ui::FCONTROL, ID_PLAY_PAUSE},
    {Qt::Key_Space, ui::FSHIFT, ID_PLAY_PAUSE},
    {Qt::Key_Escape, 0, ID_STOP},
    {Qt::Key_Home, ui::FCONTROL, ID_PLAY_TOP_FRAME},
    {Qt::Key_Home, 0, ID_PLAY_PREV_CLIP},
    {Qt::Key_Left, 0, ID_PLAY_PREV_FRAME},
    {Qt::Key_Left, ui::FSHIFT, ID_PLAY_PREV_FRAME},
    {Qt::Key_Right, 0, ID_PLAY_NEXT_FRAME},
    {Qt::Key_Right, ui::FSHIFT, ID_PLAY_NEXT_FRAME},
    {Qt::Key_End, 0, ID_PLAY_NEXT_CLIP},
    {Qt::Key_End, ui::FCONTROL, ID_PLAY_END_FRAME},
    {Qt::Key_I, ui::FCONTROL, ID_PLAY_SET_IN},
    {Qt::Key_O, ui::FCONTROL, ID_PLAY_SET_OUT},
    {Qt::Key_PageUp, 0, ID_PLAY_SECOND_BACK},
    {Qt::Key_PageDown, 0, ID_PLAY_SECOND_ON},
    {Qt::Key_D, ui::FCONTROL, ID_EDIT_SEPARATE},
    {Qt::Key_S, ui::FCONTROL, ID_FILE_SAVE_STILL},
    {Qt::Key_Q, ui::FCONTROL, ID_OPTIONS_SQUARE_PIXEL},
    {Qt::Key_G, ui::FCONTROL, ID_OPTIONS_AUTO_NAMES},
    {Qt::Key_N, ui::FCONTROL | ui::FALT, ID_PLAYLIST_NEW},
    {Qt::Key_O, ui::FCONTROL | ui::FALT, ID_PLAYLIST_OPEN},
    {Qt::Key_F, ui::FCONTROL | ui::FALT, ID_PLAYLIST_OPEN},
    {Qt::Key_S, ui::FCONTROL | ui::FALT, ID_PLAYLIST_SAVE},
    {Qt::Key_A, ui::FCONTROL | ui::FALT, ID_PLAYLIST_SAVE_AS},
    {Qt::Key_Delete, ui::FALT, ID_PLAYLIST_CLEAR},
    {Qt::Key_X, ui::FCONTROL, ui::ID_EDIT_CUT},
    {Qt::Key_Delete, ui::FSHIFT, ui::ID_EDIT_CUT},
    {Qt::Key_C, ui::FCONTROL, ui::ID_EDIT_COPY},
    {Qt::Key_Insert, ui::FCONTROL, ui::ID_EDIT_COPY},
    {Qt::Key_V, ui::FCONTROL, ui::ID_EDIT_PASTE},
    {Qt::Key_Insert, ui::FSHIFT, ui::ID_EDIT_PASTE},
    {Qt::Key_Delete, 0, ID_LIST_DELETE},
    {Qt::Key_P, ui::FCONTROL, ID_PLAYLIST_ADD_FILES},
    {Qt::Key_B, ui::FALT, ID_FILE_BATCH_CAPTURE},
    {Qt::Key_J, ui::FCONTROL, ID_SEARCH_JUMP},
    {Qt::Key_Home, ui::FSHIFT, ID_SEARCH_PREV_SCENE},
    {Qt::Key_End, ui::FSHIFT, ID_SEARCH_NEXT_SCENE},
    {Qt::Key_Home, ui::FALT, ID_SEARCH_PREV_INDEX},
    {Qt::Key_End, ui::FALT, ID_SEARCH_NEXT_INDEX},
    {Qt::Key_F10, ui::FCONTROL, ID_DECK_RECORD},
    {Qt::Key_U, ui::FCONTROL, ID_PLAY_SEND_IN_OUT},
};

// KoVideo's own numbers for the suite's deck keys.
constexpr suite::DeckKeyCommands kDeckKeys = {
    .stop = ID_DECK_STOP,
    .play = ID_DECK_PLAY,
    .pause = ID_DECK_PAUSE,
    .rewind = ID_DECK_REWIND,
    .forward = ID_DECK_FORWARD,
    .prevFrame = ID_DECK_PREV_FRAME,
    .nextFrame = ID_DECK_NEXT_FRAME,
    .slow1_10 = ID_DECK_SLOW_1_10,
    .slow1_5 = ID_DECK_SLOW_1_5,
    .speedX1 = ID_DECK_SPEED_X1,
    .fastX2 = ID_DECK_FAST_X2,
    .fastX20 = ID_DECK_FAST_X20,
    .playPause = ID_DECK_PLAY_PAUSE,
    .stepBack = ID_DECK_STEP_BACK,
    .stepOn = ID_DECK_STEP_ON,
    .shuttleOrJog = ID_DECK_SHUTTLE_OR_JOG,
    .stopShuttle = ID_DECK_STOP_SHUTTLE,
};

// The same test as in InitialFrameSize: -1 is the default read when no size was stored.
bool PlacementSaved(const SavedPlacement& p) { return p.width != -1 && p.height != -1; }

} // namespace

// Reads the modes first, because the bars and the first size depend on them. The view does not
// exist yet at this point, so nothing here may use it.
CMainFrame::CMainFrame(koedit::CommonMem memory, const CommandLine& line, CMltVideoDoc* document)
    : FrameWindow("KoVideo"), memory_(memory), line_(line), document_(document)
{
    modes_.editorJob = line.mode == StartMode::EditorJob;
    modes_.player = line.mode == StartMode::Player;
    modes_.fullSize = ConfigInt("FullSize", 0) != 0;
    modes_.playList = ConfigInt("DrawPlayList", 1) != 0;
    modes_.pal = KdvGetAdjustment(257) == 1;
    showBehind_ = ConfigInt("DspBehind", 0) != 0;
    setWindowTitle("Untitled - KoVideo");
    // The view's layout fixes the size: a caption, the system menu and the
    // minimise box, no sizing border and no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    SetMenu(kMenu, static_cast<int>(std::size(kMenu)));
    // The suite's deck keys are added to KoVideo's own table, using the numbers given in
    // kDeckKeys.
    SetAccelerators(suite::WithDeckKeys(kAccelerators, kDeckKeys));
    BuildBars();
    DragAcceptFiles(true);

    const SavedPlacement saved{ConfigInt("WindowLeft", 5), ConfigInt("WindowTop", 4), ConfigInt("WindowWidth", -1),
                               ConfigInt("WindowHeight", -1)};
    // This size lasts only until CreateMainWindow calls AdjustToView, which fixes the final one
    // before the window is shown. The position remains.
    const InitialPlacement first = InitialFrameSize(modes_, saved);
    resize(first.size);
    if (first.position && PlacementSaved(saved))
        move(*first.position);

    Commands().On(ID_VIEW_PLAYLIST, [this] { TogglePlayList(); });
    // The menu entry is greyed in the modes where TogglePlayList would return without doing
    // anything, and its tick follows modes_.
    Commands().OnUpdate(ID_VIEW_PLAYLIST, [this](ui::CmdUi& ui) {
        ui.Enable(!modes_.editorJob && !modes_.player);
        ui.SetCheck(modes_.playList);
    });
    Commands().On(ID_VIEW_FULL_SIZE, [this] { ToggleFullSize(); });
    Commands().OnUpdate(ID_VIEW_FULL_SIZE, [this](ui::CmdUi& ui) {
        ui.Enable(!modes_.editorJob);
        ui.SetCheck(modes_.fullSize);
    });
    Commands().On(ui::ID_APP_EXIT, [this] { close(); });
    Commands().On(ui::ID_APP_ABOUT, [this] { ShowAbout(); });
    // Qt sends this signal when the desktop session ends and programs should store their data.
    // With the frame as context object, the connection goes when the frame does.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { EndSession(); });
}

CMainFrame::~CMainFrame()
{
    // The view ends while the frame's window still exists.
    if (view_)
        view_->Shutdown();
}

void CMainFrame::BuildBars()
{
    // A held tool bar button's prompt shows in the status bar, as the view's own buttons' do.
    toolBar_ = new MainToolBar(this, Hwnd(), [this](int command) {
        // The tool bar is made before the view, so the callback tests for the view each time.
        if (view_)
            view_->OnButtonNotify(command);
    });
    auto* bar = new QToolBar("Main", this);
    bar->setObjectName("Main");
    bar->setMovable(false);
    bar->setContentsMargins(0, 0, 0, 0);
    // The tool bar's layout has margins of its own, so they are cleared in addition to those of
    // the widget.
    bar->layout()->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(toolBar_);
    addToolBar(Qt::TopToolBarArea, bar);
    // An editor job keeps the small layout even when the stored setting asks for full size.
    toolBar_->Place(modes_.fullSize && !modes_.editorJob);
    toolBar_->ShowPlayListState(modes_.playList && !modes_.editorJob);
    SetStatusPanes(kPanes, static_cast<int>(std::size(kPanes)));
}

void CMainFrame::UpdateToolBar()
{
    // Each button's state comes from the same update handlers as the menu, so the two agree.
    toolBar_->Enable([this](int command) { return Commands().Update(command).enabled; });
}

void CMainFrame::SetPane(int index, const std::string& text, std::string& last)
{
    // Unchanged text is not set again, which makes frequent calls cheap. The remembered text has
    // to match what the pane shows, so changes to a pane should go through here.
    if (text == last)
        return;
    last = text;
    SetPaneText(index, QString::fromStdString(text));
}

void CMainFrame::SetPlayListName(const std::string& name) { SetPane(1, name.empty() ? "Untitled" : name, pane1_); }

void CMainFrame::ShowPlayListPosition(int current, int count)
{
    // This pane is shared with ShowBehindCount. Both use pane2_ as the remembered text; with
    // separate ones, a position could be skipped as unchanged while the count was still on show.
    SetPane(2, PlayListPositionText(current, count), pane2_);
}

void CMainFrame::ShowBehindCount(LONG count)
{
    // The count appears only when the DspBehind setting is on; otherwise the play list position
    // stays in the pane.
    if (!showBehind_)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%02ld", static_cast<long>(count));
    SetPane(2, text, pane2_);
}

void CMainFrame::AdjustToView()
{
    if (!view_)
        return;
    // The order matters: the view gets its size first, the layout is then recalculated, and only
    // after that does its minimum size fit the window. Full size PAL with the play list gives a
    // view of 948 by 719.
    view_->setFixedSize(WantedViewClient(modes_));
    layout()->activate();
    // The tool bar folds what does not fit; the view sets the width.
    setFixedSize(layout()->minimumSize());
    // The overlay is placed last, when the view has its final size.
    view_->PlaceOverlay();
}

bool CMainFrame::OnCommand(int id, LPARAM lParam)
{
    // Until the view exists, all commands go to the base class.
    if (!view_)
        return FrameWindow::OnCommand(id, lParam);
    switch (id) {
    case koedit::KovaLinkUpdateNotify: view_->LinkUpdate(); return true;
    // A new frame and a new status text get the same treatment: both refresh the picture and the
    // status.
    case koedit::KovaFrameNotify:
    case koedit::KovaStatusTextNotify:
        view_->OnFrameNotify();
        view_->UpdateStatus(false);
        return true;
    case koedit::KovaTimerNotify: view_->UpdateStatus(false); return true;
    // A finished capture may have changed the length of the clip, so the position range is renewed
    // before the job display ends.
    case koedit::KovaCaptureDoneNotify:
        view_->RefreshPositionRange();
        view_->EndJobDisplay();
        view_->SetPlayButtonRunning(false);
        ShowBehindCount(0);
        return true;
    // The end of playback and of other jobs share one path. It also refreshes status and picture,
    // and sets the play button and the count back to rest.
    case koedit::KovaPlayDoneNotify:
    case koedit::KovaJobDoneNotify:
        view_->EndJobDisplay();
        view_->UpdateStatus(false);
        view_->OnFrameNotify();
        view_->SetPlayButtonRunning(false);
        ShowBehindCount(0);
        return true;
    default: return FrameWindow::OnCommand(id, lParam);
    }
}

void CMainFrame::OnActivateApp(bool active)
{
    // While the batch dialog is open the preview is left alone, whichever way the activation
    // changes.
    if (!view_ || view_->BatchDialogOpen())
        return;
    // Stopped in both cases: a retry left from an earlier switch away could otherwise suspend the
    // preview that is about to resume.
    releaseRetry_.Stop();
    if (active) {
        view_->ResumePreview();
        return;
    }
    view_->SuspendPreview();
    // One attempt may not be enough, so the retry gets the same suspend call and a test that says
    // whether it is still pending.
    releaseRetry_.Start(memory_, [this] { view_->SuspendPreview(); }, [this] { return view_->SuspendPending(); });
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths)
{
    activateWindow();
    // A set drag flag in the shared memory means the drop is a clip the view has to fetch, and the
    // path list is ignored.
    if (memory_.Load(koedit::KOVA_DRAG_FLAG) != 0) {
        view_->TakeDroppedClip();
        return;
    }
    if (paths.empty())
        return;
    // Only the first of several dropped files is opened.
    document_->OnOpenDocument(paths.front());
}

void CMainFrame::TogglePlayList()
{
    if (modes_.editorJob || modes_.player)
        return;
    modes_.playList = !modes_.playList;
    toolBar_->ShowPlayListState(modes_.playList);
    AdjustToView();
    // Written at once, so the next start finds the choice however this run ends.
    WriteConfigInt("DrawPlayList", modes_.playList);
}

void CMainFrame::ToggleFullSize()
{
    if (modes_.editorJob)
        return;
    modes_.fullSize = !modes_.fullSize;
    // The view is switched before AdjustToView measures and places everything. The tool bar needs
    // no test for an editor job here, as that case has already returned.
    view_->SetFullSize(modes_.fullSize);
    toolBar_->Place(modes_.fullSize);
    AdjustToView();
    WriteConfigInt("FullSize", modes_.fullSize);
}

void CMainFrame::SavePlacement()
{
    const QRect r = geometry();
    WriteConfigInt("WindowLeft", r.left());
    WriteConfigInt("WindowTop", r.top());
    WriteConfigInt("WindowWidth", frameGeometry().width());
    WriteConfigInt("WindowHeight", frameGeometry().height());
}

void CMainFrame::JobWaitEnded()
{
    if (closeRequested_) {
        // Cleared before the close is posted, so one request leads to one close. Posting lets the
        // caller finish before closeEvent runs.
        closeRequested_ = false;
        PostMessage(Hwnd(), WM_CLOSE, 0, 0);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A close during a search is dropped and not remembered, so it has to be asked for again.
    if (view_ && view_->SearchRunning()) {
        event->ignore();
        return;
    }
    if (view_ && view_->WaitingForEngine()) {
        // Left to the view, which posts the close again when its wait ends.
        closeRequested_ = true;
        view_->RequestClose();
        event->ignore();
        return;
    }
    if (view_) {
        // Playback or capture is stopped before the question about saving the play list, and the
        // view is shut down only after both.
        view_->OnStop();
        view_->AskSavePlayList();
    }
    // A player window does not use the stored placement, and so does not overwrite it either.
    if (!modes_.player)
        SavePlacement();
    if (view_)
        view_->Shutdown();
    event->accept();
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    FrameWindow::moveEvent(event);
    // The overlay does not follow the window by itself, so it is placed again after each move.
    if (view_)
        view_->PlaceOverlay();
}

std::unique_ptr<CMainFrame> CreateMainWindow(koedit::CommonMem memory, const CommandLine& line, CMltVideoDoc* document)
{
    auto frame = std::make_unique<CMainFrame>(memory, line, document);
    // The view is created with the frame as its parent, which then owns it through Qt. The
    // document and the command chain are connected before the window is shown, so the first events
    // already find a complete frame.
    frame->view_ = new CMltVideoView(frame.get(), memory, line, document);
    document->SetView(frame->view_);
    frame->setCentralWidget(frame->view_);
    // Links the view's commands behind the frame's, so that menu and tool bar also reach those the
    // view handles.
    frame->Commands().SetNext(&frame->view_->Commands());
    frame->AdjustToView();
    frame->show();
    return frame;
}

} // namespace kovideo
