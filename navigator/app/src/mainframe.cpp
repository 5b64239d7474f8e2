/*
 * Holds the application's main window and ties the document, the tape view, the shared instance
 * section and the profile together. Menu, key and tool bar actions arrive as command ids and reach
 * the handlers registered in BuildCommands, which work on the view's editor, panel or monitor;
 * edits finish in AfterEdit, which brings list, panes and command states up to date.
 * OpenDocumentFile asks about unsaved changes before it replaces a document. Window position, bars
 * and thumbnail mode are read from the profile in the constructor and written back in closeEvent.
 */
#include "mainframe.h"

#include "konavi/commandids.h"
#include "konavi/instance.h"
#include "kovaconf/kovaconf.h"
#include "kovacore/kovaapi.h"
#include "navicontrols/boardformat.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "navicontrols/dvframeinfo.h"
#include "navicontrols/navitexts.h"
#include "navicontrols/naviprofile.h"
#include "navicontrols/thumbnail.h"
#include "platform/ui/commandids.h"
#include "platform/ui/dialog.h"
#include "navitoolbar.h"
#include "smalldialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QSessionManager>
#include <QWindow>

#include <filesystem>

namespace navi {

namespace {

constexpr int kTimerNotify = 0x7FFF;
constexpr const char* kBarStateSection = "BarState";

// The text after each tab only shows the shortcut; the key itself works through kAccelerators, so
// both have to be changed together.
const UiMenuItem kMenu[] = {
    {UI_POPUP, 0, "&File", nullptr},
    {0, ui::ID_FILE_NEW, "&New\tCtrl+N", nullptr},
    {0, ui::ID_FILE_OPEN, "&Open...\tCtrl+O", nullptr},
    {0, ui::ID_FILE_SAVE, "&Save\tCtrl+S", nullptr},
    {0, ui::ID_FILE_SAVE_AS, "Save &As...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_FILE_PRINT, "&Print...\tCtrl+P", nullptr},
    {0, ui::ID_FILE_PRINT_PREVIEW, "Print pre&view", nullptr},
    {0, ui::ID_FILE_PRINT_SETUP, "Print s&ettings...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_FILE_MRU_FIRST, "Recent File", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_APP_EXIT, "E&xit", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Edit", nullptr},
    {0, ui::ID_EDIT_UNDO, "&Undo\tCtrl+Z", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_EDIT_CUT, "Cu&t\tCtrl+X", nullptr},
    {0, ui::ID_EDIT_COPY, "&Copy\tCtrl+C", nullptr},
    {0, ui::ID_EDIT_PASTE, "&Paste\tCtrl+V", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_LIST_ADD, "&Add\tCtrl+A", nullptr},
    {0, ID_LIST_DELETE, "&Delete\tDel", nullptr},
    {0, ID_LIST_DELETE_ALL, "Delete a&ll\tAlt+Del", nullptr},
    {0, ID_LIST_COMMENTS, "Co&mments...\tCtrl+M", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_VIEW_THUMBNAIL, "T&humbnail", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Settings", nullptr},
    {0, ID_INDEX_SEARCH, "&Index search...", nullptr},
    {0, ID_DECK_CONTROL, "Deck &control...", nullptr},
    {0, ID_BOARD_PROPERTIES, "&KOVA properties...", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Help", nullptr},
    {0, ui::ID_APP_ABOUT, "&About KoNavi...", nullptr},
    {UI_END, 0, nullptr, nullptr},
};

const UiControlTemplate kAboutControls[] = {
    {UI_STATIC, -1, 16, 16, 300, 20, "KoNavi  Tape Navigator", nullptr, 0, 0},
    {UI_STATIC, -1, 16, 44, 300, 20, "An index of a tape's recordings, for the KOVA board.", nullptr, 0, 0},
    {UI_DEFBUTTON, IDOK, 120, 80, 80, 26, "OK", nullptr, 0, 0},
};
const UiDialogTemplate kAboutTemplate = {110, 320, 118, "About KoNavi", nullptr, kAboutControls, 3};

// The list's context menu.
const UiMenuItem kContextMenu[] = {
    {0, ID_LIST_ADD, "&Add\tCtrl+A", nullptr},
    {0, ID_LIST_DELETE, "&Delete\tDel", nullptr},
    {0, ID_LIST_DELETE_ALL, "Delete a&ll\tAlt+Del", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_EDIT_CUT, "Cu&t\tCtrl+X", nullptr},
    {0, ui::ID_EDIT_COPY, "&Copy\tCtrl+C", nullptr},
    {0, ui::ID_EDIT_PASTE, "&Paste\tCtrl+V", nullptr},
    {0, ui::ID_EDIT_UNDO, "&Undo\tCtrl+Z", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_LIST_COMMENTS, "Co&mments...\tCtrl+M", nullptr},
};

const UiStatusPane kPanes[] = {{0, ""}, {ID_PANE_SELECTION, "000000/-000000"}, {ID_PANE_TIMECODE, "          --:--:--:--"}};

// The plain numbers 310 to 317 lie in the range 310 to 324 that BuildCommands passes to the panel.
// 311 has no row because PreTranslateKey sends it for F1.
const ui::UiAccel kAccelerators[] = {
    {Qt::Key_A, ui::FCONTROL, ID_LIST_ADD},
    {Qt::Key_Delete, ui::FALT, ID_LIST_DELETE_ALL},
    {Qt::Key_Delete, 0, ID_LIST_DELETE},
    {Qt::Key_M, ui::FCONTROL, ID_LIST_COMMENTS},
    {Qt::Key_C, ui::FCONTROL, ui::ID_EDIT_COPY},
    {Qt::Key_X, ui::FCONTROL, ui::ID_EDIT_CUT},
    {Qt::Key_V, ui::FCONTROL, ui::ID_EDIT_PASTE},
    {Qt::Key_Z, ui::FCONTROL, ui::ID_EDIT_UNDO},
    {Qt::Key_F2, 0, 310},
    {Qt::Key_F3, 0, 312},
    {Qt::Key_F6, 0, 314},
    {Qt::Key_F7, 0, 315},
    {Qt::Key_F4, 0, 316},
    {Qt::Key_F5, 0, 317},
    {Qt::Key_N, ui::FCONTROL, ui::ID_FILE_NEW},
    {Qt::Key_O, ui::FCONTROL, ui::ID_FILE_OPEN},
    {Qt::Key_S, ui::FCONTROL, ui::ID_FILE_SAVE},
    {Qt::Key_P, ui::FCONTROL, ui::ID_FILE_PRINT},
    {Qt::Key_Comma, ui::FCONTROL, ID_JOG_STEP_TOWARD},
    {Qt::Key_Period, ui::FCONTROL, ID_JOG_STEP_AWAY},
    {Qt::Key_Return, ui::FCONTROL | ui::FALT, ID_JOG_TOGGLE},
    {Qt::Key_F2, ui::FCONTROL | ui::FALT, ID_JOG_PLAY_PAUSE},
};

// The last folder of a file dialog ("Directly"/"DirPath"), or the current one.
std::string LastFolder()
{
    char folder[1024] = {};
    GetPrivateProfileString("Directly", "DirPath", "", folder, sizeof folder, kNaviProfile);
    return folder[0] ? std::string(folder) : std::filesystem::current_path().string();
}

// Only the folder is kept: /tapes/a.rnl is stored as /tapes.
void RememberFolder(const std::string& path)
{
    WritePrivateProfileString("Directly", "DirPath", std::filesystem::path(path).parent_path().string().c_str(),
                              kNaviProfile);
}

} // namespace

// The view must exist before the callbacks are hung on it and before BuildCommands takes a
// reference to its editor. instance may be null; the position and hand-over steps are then
// skipped.
CMainFrame::CMainFrame(koedit::CommonMem memory, NavigatorInstanceSection* instance, std::function<int()> deviceCheck)
    : FrameWindow("CMainFrame"), memory_(memory), instance_(instance),
      recentFiles_(kNaviProfile, static_cast<int>(GetPrivateProfileInt("Config", "MRU", 8, kNaviProfile)))
{
    recentFiles_.Load();
    SetRecentFileList(&recentFiles_, [this](const std::string& path) { return OpenDocumentFile(path); });
    setWindowTitle("Untitled - KoNavi");
    setMinimumSize(272, 500);
    SetMenu(kMenu, static_cast<int>(std::size(kMenu)));
    toolBar_ = new NaviToolBar(this, Hwnd());
    toolBar_->enabled = [this](int command) { return Commands().Update(command).enabled; };
    toolBar_->prompt = [this](const QString& text) { SetPaneText(0, text); };
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // The bar docks where it was left at the last close.
    toolBar_->setObjectName("NaviToolBar");
    char barState[4096] = {};
    GetPrivateProfileString(kBarStateSection, "State", "", barState, sizeof barState, kNaviProfile);
    // Qt matches saved tool bars by object name, so the bar has to be added and named by now. With
    // nothing saved the call fails and the default layout stays.
    restoreState(QByteArray::fromBase64(barState));
    SetStatusPanes(kPanes, static_cast<int>(std::size(kPanes)));
    SetAccelerators(ui::AcceleratorTable(kAccelerators));
    thumbnailShown_ = GetPrivateProfileInt("Thumbnail", "Thumbnail", 1, kNaviProfile) != 0;

    // Copied before the move below, since the frame's own Add needs the check as well.
    deviceCheck_ = deviceCheck;
    view_ = new CTapeNaviView(this, Hwnd(), document_, memory_, std::move(deviceCheck));
    setCentralWidget(view_);
    view_->frameHandle = [this] { return Hwnd(); };
    view_->setPane = [this](int pane, const QString& text) { SetPaneText(pane, text); };
    view_->comments = [this] { Comments(); };
    contextMenu_ = ui::BuildMenu(kContextMenu, static_cast<int>(std::size(kContextMenu)), this);
    connect(contextMenu_, &QMenu::triggered, this, [this](QAction* action) { RunCommand(action->data().toInt()); });
    // The menu's item states are brought up to date each time the list asks for it.
    view_->List()->contextMenu = [this] {
        ui::UpdateMenu(contextMenu_, Commands());
        return contextMenu_;
    };
    // The rows hold plain pointers to the document's entries, so they have to go when the contents
    // are deleted. The edit flags are reset because they describe the old list.
    document_.contentsDeleted = [this] {
        view_->Editor().Flags() = EditFlags{};
        view_->List()->Model().Clear();
        view_->List()->Relayout();
    };
    // Posted and not called directly, so the new document is made only after the code that
    // reported the rejection has returned.
    document_.rejected = [this] { PostMessage(Hwnd(), WM_COMMAND, ui::ID_FILE_NEW, 0); };
    BuildCommands();
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { EndSession(); });
    RestorePlacement();
    view_->List()->SetThumbnailMode(thumbnailShown_);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildCommands()
{
    ui::CommandRouter& c = Commands();
    IndexEditor& editor = view_->Editor();
    c.On(ui::ID_FILE_NEW, [this] {
        if (document_.SaveModified(Hwnd()))
            NewDocument();
    });
    c.On(ui::ID_FILE_OPEN, [this] {
        FileDialogRequest request;
        request.owner = Hwnd();
        request.filter = "RNL Files (*.rnl)|*.rnl||";
        request.defaultExt = "rnl";
        request.fileName = "Untitled.rnl";
        request.folder = LastFolder();
        request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        std::vector<std::string> chosen;
        if (FileDialog(request, chosen) == IDOK && !chosen.empty()) {
            OpenDocumentFile(chosen.front());
            RememberFolder(chosen.front());
        }
    });
    c.On(ui::ID_FILE_SAVE, [this] { Save(false); });
    c.On(ui::ID_FILE_SAVE_AS, [this] { Save(true); });
    c.On(ui::ID_APP_EXIT, [this] { close(); });
    c.On(ui::ID_APP_ABOUT, [this] { ShowAbout(); });
    c.On(ID_LIST_ADD, [this] { Add(); });
    c.On(ID_LIST_DELETE_ALL, [this] {
        view_->List()->Model().SelectAll();
        view_->Editor().Delete();
        AfterEdit();
    });
    c.On(ID_LIST_DELETE, [this] {
        view_->Editor().Delete();
        AfterEdit();
    });
    c.On(ID_LIST_COMMENTS, [this] { Comments(); });
    c.On(ID_VIEW_THUMBNAIL, [this] { ToggleThumbnail(); });
    c.On(ui::ID_EDIT_COPY, [this] {
        view_->Editor().Copy();
        AfterEdit();
    });
    c.On(ui::ID_EDIT_CUT, [this] {
        view_->Editor().Cut();
        AfterEdit();
    });
    c.On(ui::ID_EDIT_PASTE, [this] {
        view_->Editor().Paste(std::make_unique<CIndexData>());
        AfterEdit();
    });
    c.On(ui::ID_EDIT_UNDO, [this] {
        view_->Editor().Undo();
        AfterEdit();
    });
    c.On(ID_BOARD_PROPERTIES, [this] { BoardProperties(); });
    c.On(ID_INDEX_SEARCH, [this] { view_->SearchSettings(); });
    c.On(ID_DECK_CONTROL, [this] {
        PrerollDialog dialog(this);
        // The dialog works on its own copy, so a cancel leaves the jump settings as they were.
        dialog.preroll = view_->Jump().Settings().preroll;
        if (dialog.DoModal() == IDOK)
            view_->Jump().Settings().preroll = dialog.preroll;
    });
    c.On(ui::ID_FILE_PRINT, [this] { Print(); });
    c.On(ui::ID_FILE_PRINT_DIRECT, [this] { Print(); });
    c.On(ui::ID_FILE_PRINT_PREVIEW, [this] { PrintPreview(); });
    c.On(ui::ID_FILE_PRINT_SETUP, [this] {
        // The dialog writes into printer_, which the frame keeps, so the choices hold for the next
        // Print.
        QPrintDialog dialog(&printer_, this);
        dialog.exec();
    });
    c.OnRange(310, 324, [this](int id) { view_->Panel()->OnCommand(id); });
    // The range form relies on the jog ids being numbered together, with no other command's id
    // between the first and the last.
    c.OnRange(ID_JOG_STEP_TOWARD, ID_JOG_PLAY_PAUSE, [this](int id) { view_->OnJogCommand(id); });
    // The lambda outlives this call, but a reference captured by reference means the editor itself
    // and not the local name. The flag is read through the member pointer at each update, so a
    // later change shows.
    const auto flag = [&editor](bool EditFlags::*member) {
        return [&editor, member](ui::CmdUi& ui) { ui.Enable(editor.Flags().*member); };
    };
    c.OnUpdate(ui::ID_EDIT_UNDO, flag(&EditFlags::undo));
    c.OnUpdate(ui::ID_EDIT_CUT, flag(&EditFlags::cut));
    c.OnUpdate(ui::ID_EDIT_COPY, flag(&EditFlags::copy));
    c.OnUpdate(ui::ID_EDIT_PASTE, flag(&EditFlags::paste));
    c.OnUpdate(ID_LIST_DELETE_ALL, flag(&EditFlags::deleteAll));
    c.OnUpdate(ID_LIST_COMMENTS, flag(&EditFlags::comments));
    c.OnUpdate(ID_LIST_DELETE,
               [this](ui::CmdUi& ui) { ui.Enable(view_->Editor().Flags().DeleteEnabled(view_->List()->Model())); });
    c.OnUpdate(ID_VIEW_THUMBNAIL, [this](ui::CmdUi& ui) { ui.SetCheck(thumbnailShown_); });
}

// Asks nothing: unsaved changes are lost unless the caller has been through SaveModified.
void CMainFrame::NewDocument()
{
    document_.OnNewDocument();
    setWindowTitle("Untitled - KoNavi");
    view_->OnInitialUpdate();
}

// Also serves the recent file list and names handed over by another process. False covers two
// states: a refused save question leaves the old document in place, while a failed load leaves an
// empty untitled one.
bool CMainFrame::OpenDocumentFile(const std::string& path)
{
    if (!document_.SaveModified(Hwnd()))
        return false;
    if (!document_.OnOpenDocument(path)) {
        NewDocument();
        return false;
    }
    Opened(path);
    view_->OnInitialUpdate();
    return true;
}

void CMainFrame::Opened(const std::string& path)
{
    setWindowTitle(QString::fromStdString(std::filesystem::path(path).filename().string()) + " - KoNavi");
    recentFiles_.Add(path);
}

void CMainFrame::RestorePlacement()
{
    const auto value = [](const char* key, int fallback) {
        return static_cast<int>(GetPrivateProfileInt("WindowStyles", key, fallback, kNaviProfile));
    };
    resize(value("Width", 1024), value("Height", 640));
    // The size is restored in any case, but the position only by the frame that takes the flag, so
    // one started while the first is open keeps its default position. Taking the flag clears it,
    // and a complete save at close sets it again.
    if (instance_ && instance_->TakePlacementFlag())
        move(value("Left", x()), value("Top", y()));
    if (value("TopMost", 0))
        setWindowFlag(Qt::WindowStaysOnTopHint);
    startMaximized_ = value("Maximize", 0) != 0;
}

// A maximized window saves its normal size and position next to the Maximize mark, not the
// enlarged ones. The first failed write ends the loop with false, and closeEvent then does not set
// the placement flag.
bool CMainFrame::SavePlacement()
{
    // The frame's own position, as move() takes it back.
    const QRect normal = isMaximized() ? normalGeometry() : QRect(pos(), size());
    const std::pair<const char*, int> keys[] = {
        {"Left", normal.x()},
        {"Top", normal.y()},
        {"Width", normal.width()},
        {"Height", normal.height()},
        {"TopMost", (windowFlags() & Qt::WindowStaysOnTopHint) ? 8 : 0},
        {"Maximize", isMaximized() ? 1 : 0},
    };
    // Each written only after the one before it was.
    for (const auto& [key, v] : keys)
        if (!WritePrivateProfileString("WindowStyles", key, std::to_string(v).c_str(), kNaviProfile))
            return false;
    return true;
}

void CMainFrame::ShowAbout()
{
    ui::Dialog about(this, kAboutTemplate);
    about.DoModal();
}

void CMainFrame::showEvent(QShowEvent* event)
{
    FrameWindow::showEvent(event);
    // The client area's own position, which moves also when only the
    // window's frame is laid around it, as the system's move message says.
    if (QWindow* window = windowHandle(); window && !followingMoves_) {
        // A window can be shown many times, and a second connection would make each move run
        // twice. windowHandle() can be null before the native window exists; the flag then stays
        // false and the next show tries again.
        followingMoves_ = true;
        connect(window, &QWindow::xChanged, this, [this] { view_->Monitor().FollowMove(); });
        connect(window, &QWindow::yChanged, this, [this] { view_->Monitor().FollowMove(); });
    }
}

void CMainFrame::OnActivateApp(bool active)
{
    // A retry left over from the last deactivation could otherwise stop the monitor again after it
    // has been restarted.
    releaseRetry_.Stop();
    if (active) {
        view_->Monitor().StartMonitor();
        return;
    }
    view_->Monitor().StopMonitor();
    // StopMonitor may leave the stop pending, so the retry gets both the call to repeat and the
    // test for whether it is still pending.
    releaseRetry_.Start(memory_, [this] { view_->Monitor().StopMonitor(); },
                        [this] { return view_->Monitor().StopPending(); });
}

void CMainFrame::Save(bool askName)
{
    std::string path = document_.PathName();
    if (askName || path.empty()) {
        FileDialogRequest request;
        request.owner = Hwnd();
        request.open = false;
        request.filter = "RNL Files (*.rnl)|*.rnl||";
        request.defaultExt = "rnl";
        request.fileName = "Untitled.rnl";
        request.folder = LastFolder();
        request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        std::vector<std::string> chosen;
        if (FileDialog(request, chosen) != IDOK || chosen.empty())
            return;
        path = chosen.front();
        RememberFolder(path);
    }
    if (document_.OnSaveDocument(path))
        Opened(path);
}

// An edit command finishes here, since it can change the rows as well as the flags that enable
// commands.
void CMainFrame::AfterEdit()
{
    view_->List()->Relayout();
    view_->UpdateStatusPanes();
    UpdateCommands();
}

void CMainFrame::Add()
{
    view_->Editor().Flags().multipleDelete = false;
    if (deviceCheck_() != 0)
        return;
    tapeindex::IndexEntry grabbed;
    try {
        // Creating the entry can fail because a library has to be loaded for it; nothing has been
        // added by then.
        grabbed.data = tapeindex::NewIndexData(tapeindex::kStillCodecLibrary);
    } catch (const tapeindex::CFileException& e) {
        const std::string text = "Cannot load " + e.m_strFileName;
        MessageBox(Hwnd(), text.c_str(), "KoNavi", MB_OK | MB_ICONSTOP);
        return;
    }
    // A result of 0 or more is the grabbed frame's number. A negative one also reaches the
    // editor's Add, with a default time code, and Add's return value decides whether a row is
    // refreshed.
    const LONG result = view_->Panel()->GrabFrame(grabbed, true, false);
    if (result == -2)
        MessageBox(Hwnd(), "MEMORY_EXCEPTION_ERROR\n", "KoNavi", MB_OK);
    const CTimeCode at =
        result >= 0 ? FrameNumberToTimecode(static_cast<DWORD>(result), BoardPal(), view_->Panel()->DropFrame())
                    : CTimeCode();
    // Add takes only the data, so the picture is put into the entry afterwards. The code relies on
    // the new entry being last in the index and its row last in the list.
    tapeindex::DisplayBitmap display = std::move(grabbed.display);
    if (view_->Editor().Add(std::move(grabbed.data), result, at)) {
        document_.Index().Entries().back().display = std::move(display);
        IndexListItem* row = view_->List()->Model().LastRow();
        view_->List()->RefreshRow(row);
        view_->List()->EnsureVisible(row);
    }
    AfterEdit();
}

// A printer is built for each print or preview, so it takes the columns, thumbnail mode and
// drop-frame setting of that moment. The row callback holds the view pointer by value because the
// printer outlives this function.
IndexListPrinter CMainFrame::ListPrinter()
{
    CTapeNaviView* view = view_;
    IndexListPrinter printer(
        view_->List()->Model(), [view](CIndexData* entry) { return view->RowData(entry); }, thumbnailShown_,
        view_->Panel()->DropFrame());
    printer.SetColumns(view_->List()->Columns());
    printer.paperPicture = [](CIndexData* entry) { return ThumbnailPicture(entry->m_thumbnail); };
    return printer;
}

void CMainFrame::Print()
{
    QPrintDialog dialog(&printer_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ListPrinter().Print(printer_);
}

// The monitor stays stopped while the preview runs. A frame narrower than 575 is widened first and
// keeps that width afterwards.
void CMainFrame::PrintPreview()
{
    view_->Monitor().StopMonitor();
    if (width() < 575)
        resize(575, height());
    IndexListPrinter printer = ListPrinter();
    IndexPrintPreview preview(this, printer);
    preview.message = [this](const QString& text) { SetPaneText(0, text); };
    preview.exec();
    view_->Monitor().StartMonitor();
}

void CMainFrame::EndSession()
{
    view_->StopWorkers();
    // Another window may have taken over the callback by now, and its registration must stay.
    if (GetCallbackWindowHandle() == Hwnd())
        SetCallbackWindowHandle(0);
}

void CMainFrame::Comments()
{
    IndexListModel& model = view_->List()->Model();
    view_->Editor().Flags().multipleDelete = false;
    EditCommentDialog dialog(this, model.Current() ? model.Current()->entry->m_comment : std::string());
    // The text starts from the current row but is stored only if exactly one row is selected; with
    // none or several it is dropped.
    if (dialog.DoModal() != IDOK || model.Selection().size() != 1)
        return;
    view_->Editor().SetComment(dialog.comment);
    view_->List()->RefreshRow(model.Selection().front());
    AfterEdit();
}

void CMainFrame::ToggleThumbnail()
{
    thumbnailShown_ = !thumbnailShown_;
    view_->List()->SetThumbnailMode(thumbnailShown_);
    UpdateCommands();
}

void CMainFrame::BoardProperties()
{
    // The sheet's handle is 0 until it runs: it is passed on as it is.
    const HWND sheet = KDVConfigConstruct(nullptr, Hwnd());
    KDVConfigDoModal(sheet);
    KDVConfigDestruct(sheet);
    // The sheet may have changed the board's drop-frame setting, so it is read again for the view.
    view_->SetDropFrame(BoardDropFrame());
    update();
}

bool CMainFrame::OnCommand(int id, LPARAM lParam)
{
    if (id == kTimerNotify) {
        view_->Monitor().UpdateMonitor();
        // The monitor is updated on each tick, the picture shape and the status on every second
        // one: a tick that turns the toggle to true does only the first part.
        timerToggle_ = !timerToggle_;
        if (!timerToggle_) {
            view_->Monitor().FollowPictureShape();
            view_->RepaintStatus();
        }
        return true;
    }
    return FrameWindow::OnCommand(id, lParam);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NAVI_OPEN_HANDED_FILE) {
        // The sender waits in HandOver for at most 3000 ms. A save question raised here can last
        // longer; the sender then goes on, and the file is still opened once the question is
        // answered with consent.
        if (instance_)
            OpenDocumentFile(instance_->HandedFile());
        return 0;
    }
    return FrameWindow::WindowProc(message, wParam, lParam);
}

bool CMainFrame::PreTranslateKey(QKeyEvent* event)
{
    // F1 never reaches help: it stops the deck.
    if (event->key() == Qt::Key_F1 && event->type() == QEvent::KeyPress) {
        view_->Panel()->OnCommand(311);
        return true;
    }
    return false;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!document_.SaveModified(Hwnd())) {
        event->ignore();
        return;
    }
    // The settings are written; a failed write never keeps the frame open,
    // it only leaves the next start at the default position.
    WritePrivateProfileString("Thumbnail", "Thumbnail", thumbnailShown_ ? "1" : "0", kNaviProfile);
    // The state is binary, so it is stored as base64 text and decoded in the constructor.
    WritePrivateProfileString(kBarStateSection, "State", saveState().toBase64().constData(), kNaviProfile);
    recentFiles_.Save();
    // The flag is set only after a complete save, so a half-written position does not raise it.
    // The placement is saved even without an instance section.
    if (SavePlacement() && instance_)
        instance_->SetPlacementFlag();
    SetCallbackWindowHandle(0);
    event->accept();
}

} // namespace navi
