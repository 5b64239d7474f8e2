#include "mainframe.h"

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

const UiStatusPane kPanes[] = {{0, " "}, {32858, "Untitled"}, {32859, "----/   0"}};

const UiMenuItem kMenu[] = {
    {UI_POPUP, 0, "&File", "ファイル(&F)"},
    {0, ui::ID_FILE_NEW, "&New\tCtrl+N", nullptr},
    {0, ui::ID_FILE_OPEN, "&Open...\tCtrl+F", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32777, "New play list\tCtrl+Alt+N", nullptr},
    {0, 32778, "Open play list...\tCtrl+Alt+O", nullptr},
    {0, 32779, "Save play list\tCtrl+Alt+S", nullptr},
    {0, 32792, "Save play list as...\tCtrl+Alt+A", nullptr},
    {0, 32799, "Clear the play list...\tAlt+Del", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32813, "Start &capture\tCtrl+R", nullptr},
    {0, 32774, "&Batch capture/Seamless capture...\tAlt+B", nullptr},
    {0, 32776, "&Save as still image...\tCtrl+S", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32790, "File &properties...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_FILE_MRU_FIRST, "Recent File", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_APP_EXIT, "E&xit", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Edit", "編集(&E)"},
    {0, 32773, "Separate\tCtrl+D", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_EDIT_CUT, "Cu&t\tCtrl+X", nullptr},
    {0, ui::ID_EDIT_COPY, "&Copy\tCtrl+C", nullptr},
    {0, ui::ID_EDIT_PASTE, "&Paste\tCtrl+V", nullptr},
    {0, 32839, "&Delete\tDel", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32855, "Create AVI file(&Q)...", nullptr},
    {0, 32856, "Create ref. AVI file(&Z)...", nullptr},
    {0, 32857, "Delete file", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32860, "Add file to play list...\tCtrl+P", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Play", "再生(&P)"},
    {0, 32814, "Playback/Pause\tEnter", nullptr},
    {0, 32815, "Stop\tEsc", nullptr},
    {0, 32825, "Sync Rec", nullptr},
    {0, 32841, "Play the play list", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32800, "Repeat Playback", nullptr},
    {0, 32861, "Play the trimmed area", nullptr},
    {0, 0, nullptr, nullptr},
    {UI_POPUP, 0, "Playback audio sampling rate", nullptr},
    {0, 32808, "48 kHz 16bit", nullptr},
    {0, 32809, "44.1 kHz 16bit", nullptr},
    {0, 32810, "32 kHz 16bit", nullptr},
    {0, 32811, "32 kHz 12bit", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Search", "検索(&S)"},
    {0, 32793, "&Jump...\tCtrl+J", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32794, "Previous scene\tShift+Home", nullptr},
    {0, 32795, "Next scene\tShift+End", nullptr},
    {0, 32796, "Previous index\tAlt+Home", nullptr},
    {0, 32797, "Next index\tAlt+End", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Options", "設定(&O)"},
    {0, 32801, "Correct Square Pixel\tCtrl+Q", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32803, "&Limit Capture Time...", nullptr},
    {0, 32804, "Set new file names automatically\tCtrl+G", nullptr},
    {0, 32805, "Confirm when overwriting a file", nullptr},
    {0, 32806, "Capture as reference AVI file", nullptr},
    {0, 32802, "Still capture settings...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32812, "KOVA &properties...", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&View", "表示(&V)"},
    {0, ui::ID_VIEW_TOOLBAR, "&Toolbar", nullptr},
    {0, ui::ID_VIEW_STATUS_BAR, "&Status Bar", nullptr},
    {0, 32780, "&Play list", nullptr},
    {0, 32862, "&Full size preview", nullptr},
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
    {Qt::Key_R, ui::FCONTROL, 32813},
    {Qt::Key_R, ui::FCONTROL | ui::FSHIFT, 32813},
    {Qt::Key_Return, 0, 32814},
    {Qt::Key_Return, ui::FCONTROL, 32814},
    {Qt::Key_Return, ui::FSHIFT, 32814},
    {Qt::Key_Space, 0, 32814},
    {Qt::Key_Space, ui::FCONTROL, 32814},
    {Qt::Key_Space, ui::FSHIFT, 32814},
    {Qt::Key_Escape, 0, 32815},
    {Qt::Key_Home, ui::FCONTROL, 32827},
    {Qt::Key_Home, 0, 32828},
    {Qt::Key_Left, 0, 32829},
    {Qt::Key_Left, ui::FSHIFT, 32829},
    {Qt::Key_Right, 0, 32830},
    {Qt::Key_Right, ui::FSHIFT, 32830},
    {Qt::Key_End, 0, 32831},
    {Qt::Key_End, ui::FCONTROL, 32832},
    {Qt::Key_I, ui::FCONTROL, 32833},
    {Qt::Key_O, ui::FCONTROL, 32834},
    {Qt::Key_PageUp, 0, 32849},
    {Qt::Key_PageDown, 0, 32850},
    {Qt::Key_D, ui::FCONTROL, 32773},
    {Qt::Key_S, ui::FCONTROL, 32776},
    {Qt::Key_Q, ui::FCONTROL, 32801},
    {Qt::Key_G, ui::FCONTROL, 32804},
    {Qt::Key_N, ui::FCONTROL | ui::FALT, 32777},
    {Qt::Key_O, ui::FCONTROL | ui::FALT, 32778},
    {Qt::Key_F, ui::FCONTROL | ui::FALT, 32778},
    {Qt::Key_S, ui::FCONTROL | ui::FALT, 32779},
    {Qt::Key_A, ui::FCONTROL | ui::FALT, 32792},
    {Qt::Key_Delete, ui::FALT, 32799},
    {Qt::Key_X, ui::FCONTROL, ui::ID_EDIT_CUT},
    {Qt::Key_Delete, ui::FSHIFT, ui::ID_EDIT_CUT},
    {Qt::Key_C, ui::FCONTROL, ui::ID_EDIT_COPY},
    {Qt::Key_Insert, ui::FCONTROL, ui::ID_EDIT_COPY},
    {Qt::Key_V, ui::FCONTROL, ui::ID_EDIT_PASTE},
    {Qt::Key_Insert, ui::FSHIFT, ui::ID_EDIT_PASTE},
    {Qt::Key_Delete, 0, 32839},
    {Qt::Key_P, ui::FCONTROL, 32860},
    {Qt::Key_B, ui::FALT, 32774},
    {Qt::Key_J, ui::FCONTROL, 32793},
    {Qt::Key_Home, ui::FSHIFT, 32794},
    {Qt::Key_End, ui::FSHIFT, 32795},
    {Qt::Key_Home, ui::FALT, 32796},
    {Qt::Key_End, ui::FALT, 32797},
    {Qt::Key_F1, 0, 32818},
    {Qt::Key_F2, 0, 32817},
    {Qt::Key_F3, 0, 32819},
    {Qt::Key_F4, 0, 32823},
    {Qt::Key_F5, 0, 32824},
    {Qt::Key_F6, 0, 32821},
    {Qt::Key_F7, 0, 32822},
    {Qt::Key_F8, 0, 32844},
    {Qt::Key_F9, 0, 32845},
    {Qt::Key_F10, 0, 32846},
    {Qt::Key_F11, 0, 32847},
    {Qt::Key_F12, 0, 32848},
    {Qt::Key_F10, ui::FCONTROL, 32820},
    {Qt::Key_F2, ui::FCONTROL | ui::FALT, 32868},
    {Qt::Key_Comma, ui::FCONTROL, 32864},
    {Qt::Key_Period, ui::FCONTROL, 32865},
    {Qt::Key_Return, ui::FCONTROL | ui::FALT, 32866},
    {Qt::Key_Space, ui::FCONTROL | ui::FALT, 32867},
    {Qt::Key_U, ui::FCONTROL, 32835},
};

bool PlacementSaved(const SavedPlacement& p) { return p.width != -1 && p.height != -1; }

} // namespace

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
    SetAccelerators(ui::AcceleratorTable(kAccelerators));
    BuildBars();
    DragAcceptFiles(true);

    const SavedPlacement saved{ConfigInt("WindowLeft", 5), ConfigInt("WindowTop", 4), ConfigInt("WindowWidth", -1),
                               ConfigInt("WindowHeight", -1)};
    const InitialPlacement first = InitialFrameSize(modes_, saved);
    resize(first.size);
    if (first.position && PlacementSaved(saved))
        move(*first.position);

    Commands().On(32780, [this] { TogglePlayList(); });
    Commands().OnUpdate(32780, [this](ui::CmdUi& ui) {
        ui.Enable(!modes_.editorJob && !modes_.player);
        ui.SetCheck(modes_.playList);
    });
    Commands().On(32862, [this] { ToggleFullSize(); });
    Commands().OnUpdate(32862, [this](ui::CmdUi& ui) {
        ui.Enable(!modes_.editorJob);
        ui.SetCheck(modes_.fullSize);
    });
    Commands().On(ui::ID_APP_EXIT, [this] { close(); });
    Commands().On(ui::ID_APP_ABOUT, [this] { ShowAbout(); });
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
        if (view_)
            view_->OnButtonNotify(command);
    });
    auto* bar = new QToolBar("Main", this);
    bar->setObjectName("Main");
    bar->setMovable(false);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->layout()->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(toolBar_);
    addToolBar(Qt::TopToolBarArea, bar);
    toolBar_->Place(modes_.fullSize && !modes_.editorJob);
    toolBar_->ShowPlayListState(modes_.playList && !modes_.editorJob);
    SetStatusPanes(kPanes, static_cast<int>(std::size(kPanes)));
}

void CMainFrame::UpdateToolBar()
{
    toolBar_->Enable([this](int command) { return Commands().Update(command).enabled; });
}

void CMainFrame::SetPane(int index, const std::string& text, std::string& last)
{
    if (text == last)
        return;
    last = text;
    SetPaneText(index, QString::fromStdString(text));
}

void CMainFrame::SetPlayListName(const std::string& name) { SetPane(1, name.empty() ? "Untitled" : name, pane1_); }

void CMainFrame::ShowPlayListPosition(int current, int count)
{
    SetPane(2, PlayListPositionText(current, count), pane2_);
}

void CMainFrame::ShowBehindCount(LONG count)
{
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
    view_->setFixedSize(WantedViewClient(modes_));
    layout()->activate();
    // The tool bar folds what does not fit; the view sets the width.
    setFixedSize(layout()->minimumSize());
    view_->PlaceOverlay();
}

bool CMainFrame::OnCommand(int id, LPARAM lParam)
{
    if (!view_)
        return FrameWindow::OnCommand(id, lParam);
    switch (id) {
    case koedit::KovaLinkUpdateNotify: view_->LinkUpdate(); return true;
    case koedit::KovaFrameNotify:
    case koedit::KovaStatusTextNotify:
        view_->OnFrameNotify();
        view_->UpdateStatus(false);
        return true;
    case koedit::KovaTimerNotify: view_->UpdateStatus(false); return true;
    case koedit::KovaCaptureDoneNotify:
        view_->RefreshPositionRange();
        view_->EndJobDisplay();
        view_->SetPlayButtonRunning(false);
        ShowBehindCount(0);
        return true;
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
    if (!view_ || view_->BatchDialogOpen())
        return;
    releaseRetry_.Stop();
    if (active) {
        view_->ResumePreview();
        return;
    }
    view_->SuspendPreview();
    releaseRetry_.Start(memory_, [this] { view_->SuspendPreview(); }, [this] { return view_->SuspendPending(); });
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths)
{
    activateWindow();
    if (memory_.Load(koedit::KOVA_DRAG_FLAG) != 0) {
        view_->TakeDroppedClip();
        return;
    }
    if (paths.empty())
        return;
    document_->OnOpenDocument(paths.front());
}

void CMainFrame::TogglePlayList()
{
    if (modes_.editorJob || modes_.player)
        return;
    modes_.playList = !modes_.playList;
    toolBar_->ShowPlayListState(modes_.playList);
    AdjustToView();
    WriteConfigInt("DrawPlayList", modes_.playList);
}

void CMainFrame::ToggleFullSize()
{
    if (modes_.editorJob)
        return;
    modes_.fullSize = !modes_.fullSize;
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
        closeRequested_ = false;
        PostMessage(Hwnd(), WM_CLOSE, 0, 0);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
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
        view_->OnStop();
        view_->AskSavePlayList();
    }
    if (!modes_.player)
        SavePlacement();
    if (view_)
        view_->Shutdown();
    event->accept();
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    FrameWindow::moveEvent(event);
    if (view_)
        view_->PlaceOverlay();
}

std::unique_ptr<CMainFrame> CreateMainWindow(koedit::CommonMem memory, const CommandLine& line, CMltVideoDoc* document)
{
    auto frame = std::make_unique<CMainFrame>(memory, line, document);
    frame->view_ = new CMltVideoView(frame.get(), memory, line, document);
    document->SetView(frame->view_);
    frame->setCentralWidget(frame->view_);
    frame->Commands().SetNext(&frame->view_->Commands());
    frame->AdjustToView();
    frame->show();
    return frame;
}

} // namespace kovideo
