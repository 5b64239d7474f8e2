#include "mainframe.h"

#include "exportmenu.h"
#include "projectcommands.h"

#include "koedit/deckicons.h"
#include "koedit/editorprofile.h"
#include "koedit/timelinewindow.h"
#include "platform/profile.h"
#include "platform/shm.h"
#include "platform/ui/commandids.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/recentfiles.h"
#include "platform/ui/splash.h"
#include "suite/aboutbox.h"
#include "suite/commonmem.h"
#include "suite/droppedfiles.h"
#include "suite/siblinglink.h"
#include "suite/timecodetext.h"
#include "trelmview.h"
#include "viewtransitions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSessionManager>
#include <QWheelEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QToolBar>

#include <cstdio>
#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

namespace koedit {

namespace {

const UiToolButton kMainBar[] = {
    {ui::ID_FILE_NEW, "New"}, {ui::ID_FILE_OPEN, "Open"}, {ui::ID_FILE_SAVE, "Save"}, {0, nullptr},
    {32858, "Add clip to bin"},
    {32980, "Add colour clip"}, {0, nullptr}, {32776, "Open KoVideo"}, {32843, "Open KoAudio"},
    {32811, "Batch capture"}, {32899, "Close all edit windows"}, {0, nullptr}, {ui::ID_EDIT_CUT, "Cut"},
    {ui::ID_EDIT_COPY, "Copy"},
    {ui::ID_EDIT_PASTE, "Paste"}, {32877, "Separate"}, {0, nullptr}, {33000, "Add transition"}, {32981, "Add fade in"},
    {32982, "Add fade out"}, {32970, "Add/edit title"}, {33001, "Render all effects"}, {0, nullptr},
    {ui::ID_EDIT_UNDO, "Undo"}, {ui::ID_EDIT_REDO, "Redo"}, {0, nullptr}, {32775, "1/2 preview size"},
    {32819, "Full preview size"},
    {32861, "Restore previous preview size"},
};
const UiToolButton kAviBar[] = {
    {32778, "Stop"}, {32779, "Play"}, {0, nullptr}, {32784, "Top frame"}, {32785, "Previous clip"},
    {32833, "Scroll left"}, {32781, "Previous frame"}, {32782, "Next frame"}, {32832, "Scroll right"},
    {32787, "Next clip"}, {32786, "End frame"}, {0, nullptr}, {32830, "Set in point"}, {32831, "Set out point"},
    {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {32870, "Jump"},
};
const UiToolButton kDeckBar[] = {
    {32789, "Stop"}, {32790, "Play"}, {32791, "Pause"}, {32792, "Rewind"}, {32793, "Previous frame"},
    {0, nullptr}, {32794, "Next frame"}, {32795, "Forward"}, {0, nullptr}, {32813, "Rec"}, {32812, "Sync Rec"},
};
const UiStatusPane kPanes[] = {
    {0, ""},
    {32927, "DV"},
    {32928, "SHUTTLE STOP"},
    {32929, "00:00:00:00"},
    {32930, "00000000"},
    {32931, "Total Time : 00:00:00:00"},
    {32932, "00000000"},
    {32961, "44.1kHz 16bit"},
    {32933, "00:00"},
};

const UiMenuItem kMenu[] = {
    {UI_POPUP, 0, "&File", nullptr},
    {0, ui::ID_FILE_NEW, "&New\tCtrl+N", nullptr},
    {0, ui::ID_FILE_OPEN, "&Open...\tCtrl+O", nullptr},
    {0, ui::ID_FILE_SAVE, "&Save\tCtrl+S", nullptr},
    {0, ui::ID_FILE_SAVE_AS, "Save &As...", nullptr},
    {0, 33028, "Load the &playlist file...\tCtrl+Shift+P", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32956, "Create AVI file from timeline(&Q)...", nullptr},
    {0, 32955, "Create ref. AVI file from timeline(&Z)...", nullptr},
    {0, 33055, "Create &MPEG file from timeline...", nullptr},
    {0, 33066, "Create &ASF file from timeline...", nullptr},
    {0, 33069, "Create Quick&Time file from timeline...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_FILE_MRU_FIRST, "Recent File", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_APP_EXIT, "E&xit", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Edit", nullptr},
    {0, ui::ID_EDIT_UNDO, "&Undo\tCtrl+Z", nullptr},
    {0, ui::ID_EDIT_REDO, "&Redo\tCtrl+Y", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ui::ID_EDIT_COPY, "&Copy\tCtrl+C", nullptr},
    {0, 32904, "Paste to bi&n window\tCtrl+B", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32875, "&Add smart playback data to bin window", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 33002, "&Clear all temporary files", nullptr},
    {0, 33020, "Clear all &unused temporary files", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Settings", nullptr},
    {0, 32998, "&Default edit settings...", nullptr},
    {0, 32862, "KOVA &Properties ...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32864, "&Repeat playback", nullptr},
    {0, 32860, "Correct s&quare pixel\tCtrl+Q", nullptr},
    {0, 32965, "Ripple &editing\tAlt+R", nullptr},
    {0, 32985, "&Always show Main AV track", nullptr},
    {0, 33024, "Show th&umbnails in timeline\tAlt+K", nullptr},
    {0, 32983, "S&mall thumbnails in timeline\tAlt+M", nullptr},
    {0, 32984, "Small thumbnails in &bin window\tAlt+N", nullptr},
    {0, 33027, "&16:9 editing", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32845, "Record to &track 3,4 from Ex Audio 2 (32kHz)", nullptr},
    {0, 32808, "Capture &audio from track 3 and 4", nullptr},
    {0, 32816, "Capture witho&ut audio track", nullptr},
    {0, 32859, "&Capture to hard disk when recording to DV camera", nullptr},
    {0, 32885, "Capture as reference A&VI file", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32958, "4&8 kHz\t16bit", nullptr},
    {0, 32959, "&44.1 kHz\t16bit", nullptr},
    {0, 32963, "&32 kHz\t16bit", nullptr},
    {0, 32960, "3&2 kHz\t12bit", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&View", nullptr},
    {0, 32783, "&Control Bar", nullptr},
    {0, 32863, "&Deck Controller", nullptr},
    {0, 0, nullptr, nullptr},
    {0, 32776, "Open &KoVideo", nullptr},
    {0, 32843, "Open Ko&Audio", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Help", nullptr},
    {0, ui::ID_APP_ABOUT, "&About KoEdit...", nullptr},
    {UI_END, 0, nullptr, nullptr},
};

// The editor's keys; arrows and Tab reach the view first, Ctrl+[ and Ctrl+]
// are the fade keys of PreTranslateKey.
constexpr int C = ui::FCONTROL, S = ui::FSHIFT, A = ui::FALT;
const ui::UiAccel kAccelerators[] = {
    // Transport of the timeline.
    {Qt::Key_Escape, 0, 32778}, {Qt::Key_Return, 0, 32779}, {Qt::Key_Enter, 0, 32779}, {Qt::Key_Space, 0, 32779},
    {Qt::Key_Home, 0, 32785}, {Qt::Key_End, 0, 32787}, {Qt::Key_Home, C, 32784}, {Qt::Key_End, C, 32786},
    {Qt::Key_Left, 0, 32781}, {Qt::Key_Left, S, 32781}, {Qt::Key_Right, 0, 32782}, {Qt::Key_Right, S, 32782},
    {Qt::Key_PageUp, 0, 32807}, {Qt::Key_PageDown, 0, 32806}, {Qt::Key_Left, C, 32833}, {Qt::Key_Right, C, 32832},
    {Qt::Key_Home, S, 32834}, {Qt::Key_End, S, 32835}, {Qt::Key_Home, A, 32919}, {Qt::Key_End, A, 32920},
    {Qt::Key_Backspace, 0, 32969}, {Qt::Key_J, C, 32902},
    // The document, undo and the clipboard.
    {Qt::Key_N, C, ui::ID_FILE_NEW}, {Qt::Key_S, C, ui::ID_FILE_SAVE}, {Qt::Key_P, C | S, 33028},
    {Qt::Key_Z, C, ui::ID_EDIT_UNDO},
    {Qt::Key_Y, C, ui::ID_EDIT_REDO}, {Qt::Key_C, C, ui::ID_EDIT_COPY}, {Qt::Key_Insert, C, ui::ID_EDIT_COPY},
    {Qt::Key_X, C, ui::ID_EDIT_CUT},
    {Qt::Key_Delete, S, ui::ID_EDIT_CUT}, {Qt::Key_V, C, ui::ID_EDIT_PASTE}, {Qt::Key_Insert, S, ui::ID_EDIT_PASTE},
    {Qt::Key_B, C, 32904},
    {Qt::Key_Delete, 0, 32780},
    // Timeline and bin edits.
    {Qt::Key_Delete, C, 32846}, {Qt::Key_Delete, A, 32876}, {Qt::Key_D, C, 32877}, {Qt::Key_U, C, 32953},
    {Qt::Key_G, C, 32945}, {Qt::Key_H, C, 32949}, {Qt::Key_T, C, 32900}, {Qt::Key_I, C, 32830},
    {Qt::Key_O, C, 32831}, {Qt::Key_A, C, 32858}, {Qt::Key_A, A, 32980}, {Qt::Key_N, A, 32984},
    // Transitions, fades and titles.
    {Qt::Key_0, A, 33003}, {Qt::Key_1, A, 32966}, {Qt::Key_2, A, 32967}, {Qt::Key_3, A, 32968},
    {Qt::Key_P, C, 33000}, {Qt::Key_K, C, 32989}, {Qt::Key_L, C, 32990}, {Qt::Key_Z, C | A, 33022},
    {Qt::Key_X, C | A, 33023}, {Qt::Key_T, A, 32970}, {Qt::Key_S, A, 32997}, {Qt::Key_D, A, 32994},
    // The time scale.
    {Qt::Key_1, C, 32820}, {Qt::Key_2, C, 32821}, {Qt::Key_3, C, 32823}, {Qt::Key_4, C, 32971},
    {Qt::Key_5, C, 32828}, {Qt::Key_6, C, 32824}, {Qt::Key_7, C, 32829}, {Qt::Key_8, C, 32825},
    {Qt::Key_9, C, 32826}, {Qt::Key_E, C, 32827},
    // Settings toggles and batch capture.
    {Qt::Key_Q, C, 32860}, {Qt::Key_R, A, 32965}, {Qt::Key_K, A, 33024}, {Qt::Key_B, A, 32811},
    {Qt::Key_M, A, 32983},
    // The preview's split points.
    {Qt::Key_R, C, 32861}, {Qt::Key_Q, 0, 32986}, {Qt::Key_R, 0, 32987},
    // The deck.
    {Qt::Key_F1, 0, 32789}, {Qt::Key_F2, 0, 32790}, {Qt::Key_F3, 0, 32791}, {Qt::Key_F4, 0, 32792},
    {Qt::Key_F5, 0, 32795}, {Qt::Key_F6, 0, 32793}, {Qt::Key_F7, 0, 32794}, {Qt::Key_F8, 0, 32797},
    {Qt::Key_F9, 0, 32796}, {Qt::Key_F10, 0, 32800}, {Qt::Key_F11, 0, 32798}, {Qt::Key_F12, 0, 32799},
    {Qt::Key_F10, C, 32813}, {Qt::Key_F2, C | A, 32890}, {Qt::Key_Period, C, 32887}, {Qt::Key_Comma, C, 32886},
    {Qt::Key_Return, C | A, 32888}, {Qt::Key_Space, C | A, 32889}, {Qt::Key_F, C | S, 32905},
    {Qt::Key_O, C | S, 32906}, {Qt::Key_E, C | S, 32907},
};

const UiString kStrings[] = {
    {102, "%lu KB", nullptr},
    {103, "%lu KB (Folder %s)", nullptr},
    {104, "Unknown", nullptr},
};

// The restore-position flag that every running editor shares: 1 when the
// first editor starts, cleared when a main window is made, set again when one
// closes. A window takes its saved left and top only while it is 1.
std::unique_ptr<SharedSection> OpenRestorePositionFlag()
{
    return SharedSection::Open("KoEdit.restorepos", sizeof(std::uint32_t),
                               [](void* word) { *static_cast<std::uint32_t*>(word) = 1; });
}

std::atomic_ref<std::uint32_t> RestoreFlag(const SharedSection& section)
{
    return std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(section.data()));
}

void WriteConfigInt(const char* key, int value)
{
    WritePrivateProfileString("Config", key, std::to_string(value).c_str(), kEditorProfile);
}

// The splash's bitmap, drawn here.
QImage SplashBitmap()
{
    QImage bitmap(360, 150, QImage::Format_RGB32);
    QPainter painter(&bitmap);
    QLinearGradient sky(0, 0, 0, bitmap.height());
    sky.setColorAt(0, QColor(16, 32, 96));
    sky.setColorAt(1, QColor(0, 0, 24));
    painter.fillRect(bitmap.rect(), sky);
    painter.setPen(Qt::white);
    QFont title = painter.font();
    title.setPixelSize(40);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(bitmap.rect().adjusted(0, 0, 0, -30), Qt::AlignCenter, "KoEdit");
    QFont caption = painter.font();
    caption.setPixelSize(14);
    caption.setBold(false);
    painter.setFont(caption);
    painter.drawText(bitmap.rect().adjusted(0, 70, 0, 0), Qt::AlignCenter, "DV Editor");
    return bitmap;
}

// The key code of a key as the system numbers the keys right of P.
int VirtualKeyOf(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return kVkOem4;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return kVkOem6;
    default: return 0;
    }
}

} // namespace

unsigned long long GetDiskFreeBytes(const std::string& path)
{
    // A drive's root becomes the folder the path lies on: its file system's
    // free blocks, all of them (not only those free to this user).
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0)
        return 0;
    return static_cast<unsigned long long>(info.f_bfree) * info.f_frsize;
}

std::string CaptureTimeText(unsigned long long freeBytes)
{
    // The editor counts NTSC's frame size on either standard.
    const long frames = koedit::CaptureFramesThatFit(freeBytes, false);
    char text[96];
    std::snprintf(text, sizeof text, "%s   [ %08ld frame ]", FormatFrameTimecode(static_cast<DWORD>(frames)).c_str(),
                  frames);
    return text;
}

CMainFrame::CMainFrame(CommonMem memory) : FrameWindow("CMainFrame"), memory_(memory)
{
    setWindowTitle("KoEdit");
    SetMenu(kMenu, static_cast<int>(std::size(kMenu)));
    SetAccelerators(kAccelerators);
    BuildBars();
    Commands().On(ui::ID_APP_ABOUT, [this] { ShowAbout(); });
    Commands().On(ui::ID_APP_EXIT, [this] { close(); });
    const auto previewSize = [this](int id) {
        if (view_)
            view_->PreviewSize(id);
    };
    Commands().OnRange(32775, 32775, previewSize);
    Commands().OnRange(32819, 32819, previewSize);
    Commands().OnRange(32861, 32861, previewSize);
    RouteTimelineCommands();
    koedit::RegisterExportCommands(
        Commands(), [this] { return view_ ? view_->Port() : nullptr; },
        [this](const std::string& text) { SetPaneText(0, QString::fromStdString(text)); });
    koedit::RegisterSaveAsCommands(Commands(), [this] { return view_; });
    resize(static_cast<int>(GetPrivateProfileInt("Config", "WindowWidth", 1007, kEditorProfile)),
           static_cast<int>(GetPrivateProfileInt("Config", "WindowHeight", 736, kEditorProfile)));
    restorePosition_ = OpenRestorePositionFlag();
    if (restorePosition_ && RestoreFlag(*restorePosition_).exchange(0) == 1)
        move(static_cast<int>(GetPrivateProfileInt("Config", "WindowLeft", 5, kEditorProfile)),
             static_cast<int>(GetPrivateProfileInt("Config", "WindowTop", 4, kEditorProfile)));
    char state[4096] = {};
    GetPrivateProfileString("BarState", "State", "", state, sizeof state, kEditorProfile);
    restoreState(QByteArray::fromBase64(state));
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& session) {
        if (!QueryEndSession())
            session.cancel();
    });
    // The session ends: the editor lets go of the board and its siblings.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (view_)
            view_->Shutdown();
    });
}

void CMainFrame::RouteTimelineCommands()
{
    // The transport and the scale go to the timeline window.
    using Operation = void (TimelineWindow::*)();
    static constexpr std::pair<int, Operation> kTransport[] = {
        {32779, &TimelineWindow::Play},         {32781, &TimelineWindow::StepPrevFrame},
        {32782, &TimelineWindow::StepNextFrame}, {32784, &TimelineWindow::TopFrame},
        {32785, &TimelineWindow::PrevClip},      {32786, &TimelineWindow::EndFrame},
        {32787, &TimelineWindow::NextClip},      {32806, &TimelineWindow::PageForward},
        {32807, &TimelineWindow::PageBack},      {32832, &TimelineWindow::ScrollRight},
        {32833, &TimelineWindow::ScrollLeft},
    };
    for (const auto& [id, operation] : kTransport)
        Commands().On(id, [this, operation = operation] {
            if (view_)
                (view_->Timeline()->*operation)();
        });
    Commands().On(32778, [this] {
        if (view_)
            view_->Timeline()->StopCommand(false);
    });
    slider_->scrolled = [this](WORD code, int position) {
        if (view_)
            view_->Timeline()->OnPositionScroll(code, position, true);
    };
    Commands().OnRange(32820, 32829, [this](int id) {
        if (view_)
            view_->Timeline()->ScaleCommand(static_cast<UINT>(id));
    });
}

void CMainFrame::BuildBars()
{
    mainBar_ = AddToolBar("Main", kMainBar, static_cast<int>(std::size(kMainBar)), Qt::TopToolBarArea);
    QToolBar* deck = AddToolBar("Deck Controller", kDeckBar, static_cast<int>(std::size(kDeckBar)), Qt::TopToolBarArea);
    deckBar_ = deck;
    QToolBar* avi = AddToolBar("AVI Controller", kAviBar, static_cast<int>(std::size(kAviBar)), Qt::BottomToolBarArea);
    // The buttons show their pictures; the name is the tip.
    for (QToolBar* bar : {mainBar_, avi})
        for (QAction* action : bar->actions())
            if (const QImage image = ToolButtonImage(action->data().toInt()); !image.isNull())
                action->setIcon(QIcon(QPixmap::fromImage(image)));
    // "Deck Controller" and "Control Bar" show or hide their bars, checked while shown.
    for (const auto& [id, bar] : {std::pair{32863, deck}, std::pair{32783, avi}}) {
        Commands().On(id, [bar = bar] { bar->setVisible(!bar->isVisible()); });
        Commands().OnUpdate(id, [bar = bar](ui::CmdUi& cmd) { cmd.SetCheck(bar->isVisible()); });
    }
    slider_ = new ui::Trackbar(avi);
    slider_->setObjectName("PositionSlider");
    slider_->setTickInterval(300);
    slider_->setSingleStep(1);
    slider_->setPageStep(300);
    slider_->setRange(0, 0);
    slider_->setMinimumWidth(200);
    slider_->setMaximumWidth(5000);
    EmbedControl(avi, 17, slider_);
    const bool lag = GetPrivateProfileInt("Config", "DspBehind", 0, kEditorProfile) != 0;
    SetStatusPanes(kPanes, lag ? 9 : 8);
    SetPaneText(2, "STOP");
    SetPaneText(7, " ");
}

std::unique_ptr<CMainFrame> CreateMainWindow(CommonMem memory, const std::string& pendingPath)
{
    auto frame = std::make_unique<CMainFrame>(memory);
    auto* view = new CTrelmView(frame.get(), memory);
    frame->setCentralWidget(view);
    frame->SetView(view);
    view->Project().Route(frame->Commands());
    RouteTimelineEditCommands(frame.get(), frame->Commands(), *view->Timeline(), view->Project());
    if (!pendingPath.empty())
        view->SetPendingOpen(pendingPath);
    frame->DragAcceptFiles(true);
    if (GetPrivateProfileInt("Config", "Maximize", 0, kEditorProfile) != 0)
        frame->showMaximized();
    else
        frame->show();
    new ui::SplashWindow(SplashBitmap(), frame.get());
    return frame;
}

CMainFrame::~CMainFrame()
{
    // The view ends while the frame it reaches through still exists.
    delete view_;
}

void CMainFrame::ArrangeBars()
{
    if (!mainBar_ || !deckBar_ || toolBarArea(deckBar_) != toolBarArea(mainBar_))
        return;
    // The deck bar sits right of the main bar while both fit in the window;
    // otherwise it takes the row below, so that no button falls out of reach.
    const int needed = mainBar_->sizeHint().width() + deckBar_->sizeHint().width() + 16;
    const bool fits = needed <= width();
    if (fits == !toolBarBreak(deckBar_))
        return;
    if (fits)
        removeToolBarBreak(deckBar_);
    else
        insertToolBarBreak(deckBar_);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    FrameWindow::resizeEvent(event);
    ArrangeBars();
}

void CMainFrame::SetInputText(DWORD inputChannel)
{
    const QString text = inputChannel == 0xFFFF ? "AVI" : "DV";
    if (PaneText(1) != text)
        SetPaneText(1, text);
}

void CMainFrame::SetModeText(const QString& text)
{
    if (PaneText(2) != text)
        SetPaneText(2, text);
}

void CMainFrame::UpdatePosition(LONG frame)
{
    if (frame != lastPosition_) {
        lastPosition_ = frame;
        if (frame < 0) {
            SetPaneText(3, "");
            SetPaneText(4, "");
        } else {
            char count[16];
            std::snprintf(count, sizeof count, "%08d", static_cast<int>(frame));
            SetPaneText(3, QString::fromStdString(FormatFrameTimecode(static_cast<DWORD>(frame))));
            SetPaneText(4, count);
        }
    }
    if (view_ && view_->Timeline()) {
        CMltAvi& sequence = view_->Timeline()->Sequence();
        ShowTotal(sequence.IsOpen() ? sequence.GetFrameCount() : 0);
    }
}

void CMainFrame::ShowTotal(LONG total)
{
    if (total == lastTotal_)
        return;
    lastTotal_ = total;
    char count[16];
    std::snprintf(count, sizeof count, "%08d", static_cast<int>(total));
    SetPaneText(5, QString::fromStdString("Total Time : " + FormatFrameTimecode(static_cast<DWORD>(total))));
    SetPaneText(6, count);
}

void CMainFrame::ShowLag(LONG lag)
{
    if (PaneCount() <= 8)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(lag));
    SetPaneText(8, text);
}

void CMainFrame::ResetStatus()
{
    for (int pane = 3; pane <= 6; ++pane)
        SetPaneText(pane, kPanes[pane].text);
    if (PaneCount() > 8)
        SetPaneText(8, "00");
    lastPosition_ = 0;
    lastTotal_ = 0;
}

void CMainFrame::PeriodicWork()
{
    // A render's progress window lets messages run while the render holds
    // the timeline's clips; the view's periodic work would read them under it.
    if (!frameShown_)
        view_->TimerWork();
}

bool CMainFrame::OnCommand(int id, LPARAM lParam)
{
    if (!view_)
        return FrameWindow::OnCommand(id, lParam);
    switch (id) {
    case KovaDeferredOpenNotify:
        view_->DeferredOpen();
        return true;
    case KovaLinkUpdateNotify:
        view_->SetLinkReread(1);
        return true;
    case KovaFrameNotify:
        // While a render runs, its frames only count its progress.
        if (frameShown_) {
            frameShown_(static_cast<LONG>(lParam));
            return true;
        }
        UpdatePosition(static_cast<LONG>(lParam));
        PeriodicWork();
        view_->SyncPositionSlider(false);
        return true;
    case KovaTimerNotify:
        PeriodicWork();
        return true;
    case KovaStatusTextNotify:
        SetPaneText(0, QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
        PeriodicWork();
        view_->SyncPositionSlider(false);
        return true;
    case KovaCaptureDoneNotify:
        view_->SyncPositionSlider(true);
        [[fallthrough]];
    case KovaPlayDoneNotify:
    case KovaJobDoneNotify:
        PeriodicWork();
        UpdatePosition(static_cast<LONG>(lParam));
        if (PaneCount() > 8)
            SetPaneText(8, "00");
        SetModeText("STOP");
        return true;
    default:
        return FrameWindow::OnCommand(id, lParam);
    }
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    // A render's progress window lets the timer run while the render's
    // worker holds the engine: taking the board would wait on that worker
    // from inside the render. The wait goes on once the render has ended.
    if (id == 2 && view_ && !frameShown_)
        view_->BoardWaitTick();
}

void CMainFrame::OnActivateApp(bool active)
{
    appActive_ = active;
    releaseRetry_.Stop();
    if (!view_)
        return;
    if (active) {
        view_->TakeBoardBack();
        return;
    }
    view_->ReleaseBoard();
    releaseRetry_.Start(memory_, [this] { view_->ReleaseBoard(); }, [this] { return view_->ReleasePending(); });
}

void CMainFrame::DropClip(const std::string& path)
{
    if (appActive_ && view_->Overlay().Active()) {
        view_->TakeDroppedClip(path);
        return;
    }
    // The clip waits until the editor holds the board (the bin takes the
    // queue at the end of the next board wait); a sibling's drag waits in
    // the link header.
    if (memory_.Load(KOVA_DRAG_FLAG) != 0) {
        memory_.Store(KOVA_DRAG_FLAG, 0);
        view_->DraggedClipDropped();
        view_->SetLinkReread(1);
    } else {
        view_->SetLinkReread(2);
        view_->QueueDroppedFile(path);
    }
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths)
{
    if (!view_)
        return;
    raise();
    activateWindow();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& name = paths[i];
        if (HasClipExtension(name)) {
            DropClip(name);
        } else if (i == 0 && DeferredOpenTarget(name) == OpenTarget::Project) {
            // A project opens only as the first name; the rest is ignored.
            OpenDocumentFile(name);
            return;
        } else {
            const std::vector<std::string> clips = CollectDroppedClips({name});
            for (const std::string& clip : clips)
                view_->QueueDroppedFile(clip);
            if (!clips.empty())
                view_->SetLinkReread(2);
        }
    }
}

bool CMainFrame::OpenDocumentFile(const std::string& path)
{
    // The view's own document unless a port stands in for it.
    EditorPort* port = view_ ? view_->Port() : nullptr;
    if (!view_ || !(port ? port->OpenProject(path) : view_->Project().OpenProject(path)))
        return false;
    if (recentFiles_)
        recentFiles_->Add(path);
    return true;
}

void CMainFrame::SetRecentFiles(ui::RecentFileList* list)
{
    recentFiles_ = list;
    SetRecentFileList(list, [this](const std::string& path) { return OpenDocumentFile(path); });
}

void CMainFrame::NoteRecentFile(const std::string& path)
{
    if (recentFiles_)
        recentFiles_->Add(path);
}

bool CMainFrame::PreTranslateKey(QKeyEvent* event)
{
    if (!view_)
        return false;
    const bool shift = event->modifiers() & Qt::ShiftModifier, ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab: return view_->Port() && view_->Port()->KeyDown(event->key(), shift, ctrl);
    default: break;
    }
    if (event->key() == Qt::Key_F10 && shift && !ctrl) {
        view_->KeyboardContextMenu();
        return true;
    }
    if (const int fade = FadeCommandOfKey(VirtualKeyOf(event), ctrl, shift)) {
        RunCommand(fade);
        return true;
    }
    return false;
}

bool CMainFrame::PreTranslateWheel(QWheelEvent* event)
{
    EditorPort* port = view_ ? view_->Port() : nullptr;
    WheelState state;
    state.viewActive = view_ != nullptr && view_->isVisible();
    state.batchCapture = port && port->BatchCaptureRunning();
    state.inWheel = inWheel_;
    state.outputActive = port && port->OutputActive();
    state.rightButton = event->buttons() & Qt::RightButton;
    state.boardWait = view_ && view_->BoardWaitRunning();
    const WheelDecision d = RouteWheel(state, event->angleDelta().y() < 0);
    if (d.action == WheelAction::Framework)
        return false;
    if (d.action == WheelAction::Swallow && state.inWheel)
        return true;
    inWheel_ = true;
    if (d.action == WheelAction::DeckJog && port)
        port->DeckJog(d.direction);
    else if (d.action == WheelAction::LineStep && port)
        port->LineStep(d.direction == 1);
    if (d.suppressContextMenu)
        view_->SuppressNextContextMenu();
    inWheel_ = false;
    return true;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if ((press || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton && view_) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            const bool busy = memory_.Load(KOVA_CAPTURE_BUSY_FLAG) != 0;
            EditorPort* port = view_->Port();
            if (!press)
                middle_.Release(busy);
            else if (const auto action = middle_.Press(busy, port && port->OutputActive(), view_->BoardWaitRunning());
                     port && action == MiddleButton::Action::Scrub)
                port->StartScrub();
            else if (port && action == MiddleButton::Action::DeckPlayPause)
                port->DeckPlayPause();
        }
    }
    return FrameWindow::eventFilter(watched, event);
}

void CMainFrame::ShowAbout()
{
    const auto about = MakeAboutBox(this, {"KoEdit  DV Editor", 360, 1000, 1001, 1002});
    const ui::StringTable strings(kStrings);
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    about->SetItemText(1000, strings.Load(102).replace("%lu", QString::number(pages / 1024 * pageSize / 1024)));
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    const unsigned long long free = GetDiskFreeBytes(folder);
    if (free == 0)
        about->SetItemText(1001, strings.Load(104));
    else
        about->SetItemText(1001, strings.Load(103)
                                     .replace("%lu", QString::number(free / 1024))
                                     .replace("%s", QString::fromStdString(folder)));
    about->SetItemText(1002, QString::fromStdString(CaptureTimeText(free)));
    about->DoModal();
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    FrameWindow::moveEvent(event);
    if (view_)
        view_->PlaceOverlay();
}

void CMainFrame::SavePlacement()
{
    // The frame's corner of the normal placement, as the start moves it.
    const QRect normal = normalGeometry();
    const QPoint corner = normal.topLeft() - (geometry().topLeft() - pos());
    WriteConfigInt("WindowLeft", corner.x());
    WriteConfigInt("WindowTop", corner.y());
    WriteConfigInt("WindowWidth", normal.width());
    WriteConfigInt("WindowHeight", normal.height());
    WriteConfigInt("Maximize", isMaximized() ? 1 : 0);
}

// The close's steps up to the framework's save question; false when the
// window stays.
bool CMainFrame::CloseSteps()
{
    EditorPort* port = view_->Port();
    if (port && (port->Busy() || port->TimelinePlaying()))
        return false;
    // Losing the focus during the close must not hand the board over.
    const int release = view_->ReleaseSetting();
    view_->SetReleaseSetting(0);
    if (port && port->WaitingForJobStop()) {
        // The close comes again when the wait ends.
        closeRequested_ = true;
        view_->SetReleaseSetting(release);
        return false;
    }
    if (port)
        port->StopPlayback();
    SavePlacement();
    if (restorePosition_)
        RestoreFlag(*restorePosition_).store(1);
    WritePrivateProfileString("BarState", "State", saveState().toBase64().constData(), kEditorProfile);
    if (!(port ? port->SaveModified() : view_->Project().SaveModified())) {
        view_->SetReleaseSetting(release);
        return false;
    }
    return true;
}

bool CMainFrame::QueryEndSession()
{
    EditorPort* port = view_ ? view_->Port() : nullptr;
    if (port ? !port->SaveModified() || port->Busy() : view_ && !view_->Project().SaveModified())
        return false;
    if (port)
        port->StopPlayback();
    return true;
}

void CMainFrame::JobStopWaitEnded()
{
    if (std::exchange(closeRequested_, false))
        PostMessage(Hwnd(), WM_CLOSE, 0, 0);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (view_ && !CloseSteps()) {
        event->ignore();
        return;
    }
    if (recentFiles_)
        recentFiles_->Save();
    if (view_)
        view_->Shutdown();
    event->accept();
}

} // namespace koedit
