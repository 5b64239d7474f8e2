/*
 * Builds the editor's main window from tables of buttons, panes, menu entries and keys, and links
 * it to the view that does the editing. CreateMainWindow makes the frame first, then the view,
 * then routes the project and timeline commands; handlers registered earlier therefore look the
 * view up when they run. Notifications arrive in OnCommand, which updates the status panes and
 * gives the view its periodic work, unless a render has set frameShown_. Keys, wheel turns, middle
 * clicks and dropped files are sorted here and passed to the view or its port. Closing runs
 * CloseSteps, then saves the recent files and shuts the view down.
 */
#include "mainframe.h"

#include "exportmenu.h"
#include "koedit/commandids.h"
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
#include "suite/deckcommands.h"
#include "suite/deckkeys.h"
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

// An entry with id 0 and no name separates groups of buttons. BuildBars looks up each button's
// picture by its command id.
const UiToolButton kMainBar[] = {
    {ui::ID_FILE_NEW, "New"},
    {ui::ID_FILE_OPEN, "Open"},
    {ui::ID_FILE_SAVE, "Save"},
    {0, nullptr},
    {ID_BIN_ADD_CLIP, "Add clip to bin"},
    {ID_BIN_ADD_COLOR_CLIP, "Add colour clip"},
    {0, nullptr},
    {ID_VIEW_OPEN_KOVIDEO, "Open KoVideo"},
    {ID_VIEW_OPEN_KOAUDIO, "Open KoAudio"},
    {ID_BATCH_CAPTURE, "Batch capture"},
    {ID_CLOSE_EDIT_WINDOWS, "Close all edit windows"},
    {0, nullptr},
    {ui::ID_EDIT_CUT, "Cut"},
    {ui::ID_EDIT_COPY, "Copy"},
    {ui::ID_EDIT_PASTE, "Paste"},
    {ID_CLIP_SEPARATE, "Separate"},
    {0, nullptr},
    {ID_TRANSITION_DEFAULT, "Add transition"},
    {ID_FADE_IN_DEFAULT, "Add fade in"},
    {ID_FADE_OUT_DEFAULT, "Add fade out"},
    {ID_TITLE_EDIT_HERE, "Add/edit title"},
    {ID_RENDER_ALL_EFFECTS, "Render all effects"},
    {0, nullptr},
    {ui::ID_EDIT_UNDO, "Undo"},
    {ui::ID_EDIT_REDO, "Redo"},
    {0, nullptr},
    {ID_PREVIEW_HALF, "1/2 preview size"},
    {ID_PREVIEW_FULL, "Full preview size"},
    {ID_PREVIEW_RESTORE, "Restore previous preview size"},
};
// Positions in this table matter: BuildBars puts the position slider at index 17, the last of the
// four empty entries before Jump, counting Stop as 0. Adding or removing an entry ahead of it
// means changing that number too.
const UiToolButton kAviBar[] = {
    {ID_TIMELINE_STOP, "Stop"},
    {ID_TIMELINE_PLAY, "Play"},
    {0, nullptr},
    {ID_TIMELINE_TOP_FRAME, "Top frame"},
    {ID_TIMELINE_PREV_CLIP, "Previous clip"},
    {ID_TIMELINE_SCROLL_LEFT, "Scroll left"},
    {ID_TIMELINE_PREV_FRAME, "Previous frame"},
    {ID_TIMELINE_NEXT_FRAME, "Next frame"},
    {ID_TIMELINE_SCROLL_RIGHT, "Scroll right"},
    {ID_TIMELINE_NEXT_CLIP, "Next clip"},
    {ID_TIMELINE_END_FRAME, "End frame"},
    {0, nullptr},
    {ID_CLIP_SET_IN, "Set in point"},
    {ID_CLIP_SET_OUT, "Set out point"},
    {0, nullptr},
    {0, nullptr},
    {0, nullptr},
    {0, nullptr},
    {ID_TIMELINE_AVI_JUMP, "Jump"},
};
const UiToolButton kDeckBar[] = {
    {ID_DECK_STOP, "Stop"},
    {ID_DECK_PLAY, "Play"},
    {ID_DECK_PAUSE, "Pause"},
    {ID_DECK_REWIND, "Rewind"},
    {ID_DECK_PREV_FRAME, "Previous frame"},
    {0, nullptr},
    {ID_DECK_NEXT_FRAME, "Next frame"},
    {ID_DECK_FORWARD, "Forward"},
    {0, nullptr},
    {ID_DECK_REC, "Rec"},
    {ID_DECK_SYNC_REC, "Sync Rec"},
};
// The methods below address the panes by their index here, not by id: 1 input, 2 mode, 3 and 4
// position, 5 and 6 total, 7 audio format, 8 lag. The lag pane has to stay last, because BuildBars
// leaves it out by passing a count of 8 instead of 9.
const UiStatusPane kPanes[] = {
    {0, ""},
    {ID_PANE_INPUT, "DV"},
    {ID_PANE_MODE, "SHUTTLE STOP"},
    {ID_PANE_TIMECODE, "00:00:00:00"},
    {ID_PANE_FRAME, "00000000"},
    {ID_PANE_TOTAL_TIME, "Total Time : 00:00:00:00"},
    {ID_PANE_TOTAL_FRAMES, "00000000"},
    {ID_PANE_AUDIO_FORMAT, "44.1kHz 16bit"},
    {ID_PANE_LAG, "00:00"},
};

// UI_POPUP opens a menu and the next UI_END closes it, so the two must stay paired. A separator
// has the same zero id and null text as UI_END and differs from it only in the first field.
const UiMenuItem kMenu[] = {
    {UI_POPUP, 0, "&File", nullptr},
    {0, ui::ID_FILE_NEW, "&New\tCtrl+N", nullptr},
    {0, ui::ID_FILE_OPEN, "&Open...\tCtrl+O", nullptr},
    {0, ui::ID_FILE_SAVE, "&Save\tCtrl+S", nullptr},
    {0, ui::ID_FILE_SAVE_AS, "Save &As...", nullptr},
    {0, ID_FILE_LOAD_PLAYLIST, "Load the &playlist file...\tCtrl+Shift+P", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_TIMELINE_CREATE_AVI, "Create AVI file from timeline(&Q)...", nullptr},
    {0, ID_TIMELINE_CREATE_REF_AVI, "Create ref. AVI file from timeline(&Z)...", nullptr},
    {0, ID_FILE_CREATE_MPEG, "Create &MPEG file from timeline...", nullptr},
    {0, ID_FILE_CREATE_ASF, "Create &ASF file from timeline...", nullptr},
    {0, ID_FILE_CREATE_QUICKTIME, "Create Quick&Time file from timeline...", nullptr},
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
    {0, ID_EDIT_PASTE_TO_BIN, "Paste to bi&n window\tCtrl+B", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_EDIT_ADD_SMART_PLAYBACK, "&Add smart playback data to bin window", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_EDIT_CLEAR_TEMP_FILES, "&Clear all temporary files", nullptr},
    {0, ID_EDIT_CLEAR_UNUSED_TEMP_FILES, "Clear all &unused temporary files", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Settings", nullptr},
    {0, ID_SETTINGS_EDIT_DEFAULTS, "&Default edit settings...", nullptr},
    {0, ID_SETTINGS_BOARD_PROPERTIES, "KOVA &Properties ...", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_SETTINGS_REPEAT, "&Repeat playback", nullptr},
    {0, ID_SETTINGS_SQUARE_PIXEL, "Correct s&quare pixel\tCtrl+Q", nullptr},
    {0, ID_SETTINGS_RIPPLE, "Ripple &editing\tAlt+R", nullptr},
    {0, ID_SETTINGS_FIXED_MAIN_AV, "&Always show Main AV track", nullptr},
    {0, ID_SETTINGS_FILM_STRIP, "Show th&umbnails in timeline\tAlt+K", nullptr},
    {0, ID_SETTINGS_SMALL_TIMELINE_THUMBNAILS, "S&mall thumbnails in timeline\tAlt+M", nullptr},
    {0, ID_SETTINGS_SMALL_BIN_THUMBNAILS, "Small thumbnails in &bin window\tAlt+N", nullptr},
    {0, ID_SETTINGS_WIDE, "&16:9 editing", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_SETTINGS_RECORD_TRACKS_3_4, "Record to &track 3,4 from Ex Audio 2 (32kHz)", nullptr},
    {0, ID_SETTINGS_CAPTURE_TRACKS_3_4, "Capture &audio from track 3 and 4", nullptr},
    {0, ID_SETTINGS_CAPTURE_NO_AUDIO, "Capture witho&ut audio track", nullptr},
    {0, ID_SETTINGS_CAPTURE_WHILE_RECORDING, "&Capture to hard disk when recording to DV camera", nullptr},
    {0, ID_SETTINGS_CAPTURE_REF_AVI, "Capture as reference A&VI file", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_SETTINGS_AUDIO_48KHZ_16BIT, "4&8 kHz\t16bit", nullptr},
    {0, ID_SETTINGS_AUDIO_44KHZ_16BIT, "&44.1 kHz\t16bit", nullptr},
    {0, ID_SETTINGS_AUDIO_32KHZ_16BIT, "&32 kHz\t16bit", nullptr},
    {0, ID_SETTINGS_AUDIO_32KHZ_12BIT, "3&2 kHz\t12bit", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&View", nullptr},
    {0, ID_VIEW_CONTROL_BAR, "&Control Bar", nullptr},
    {0, ID_VIEW_DECK_CONTROLLER, "&Deck Controller", nullptr},
    {0, 0, nullptr, nullptr},
    {0, ID_VIEW_OPEN_KOVIDEO, "Open &KoVideo", nullptr},
    {0, ID_VIEW_OPEN_KOAUDIO, "Open Ko&Audio", nullptr},
    {UI_END, 0, nullptr, nullptr},
    {UI_POPUP, 0, "&Help", nullptr},
    {0, ui::ID_APP_ABOUT, "&About KoEdit...", nullptr},
    {UI_END, 0, nullptr, nullptr},
};

// The editor's keys; arrows and Tab reach the view first, Ctrl+[ and Ctrl+]
// are the fade keys of PreTranslateKey.
constexpr int C = ui::FCONTROL, S = ui::FSHIFT, A = ui::FALT;
// Each entry is a key, its modifiers and a command, and the same key with other modifiers is a
// separate entry: Home alone goes to the previous clip, with Ctrl to the top frame, with Shift to
// the previous scene, with Alt to the previous index. The constructor joins the suite's deck keys
// to this table. A key that PreTranslateKey consumes does not get as far as these entries.
const ui::UiAccel kAccelerators[] = {
    // Transport of the timeline.
    {Qt::Key_Escape, 0, ID_TIMELINE_STOP},
    {Qt::Key_Return, 0, ID_TIMELINE_PLAY},
    {Qt::Key_Enter, 0, ID_TIMELINE_PLAY},
    {Qt::Key_Space, 0, ID_TIMELINE_PLAY},
    {Qt::Key_Home, 0, ID_TIMELINE_PREV_CLIP},
    {Qt::Key_End, 0, ID_TIMELINE_NEXT_CLIP},
    {Qt::Key_Home, C, ID_TIMELINE_TOP_FRAME},
    {Qt::Key_End, C, ID_TIMELINE_END_FRAME},
    {Qt::Key_Left, 0, ID_TIMELINE_PREV_FRAME},
    {Qt::Key_Left, S, ID_TIMELINE_PREV_FRAME},
    {Qt::Key_Right, 0, ID_TIMELINE_NEXT_FRAME},
    {Qt::Key_Right, S, ID_TIMELINE_NEXT_FRAME},
    {Qt::Key_PageUp, 0, ID_TIMELINE_PAGE_BACK},
    {Qt::Key_PageDown, 0, ID_TIMELINE_PAGE_FORWARD},
    {Qt::Key_Left, C, ID_TIMELINE_SCROLL_LEFT},
    {Qt::Key_Right, C, ID_TIMELINE_SCROLL_RIGHT},
    {Qt::Key_Home, S, ID_TIMELINE_PREV_SCENE},
    {Qt::Key_End, S, ID_TIMELINE_NEXT_SCENE},
    {Qt::Key_Home, A, ID_TIMELINE_PREV_INDEX},
    {Qt::Key_End, A, ID_TIMELINE_NEXT_INDEX},
    {Qt::Key_Backspace, 0, ID_TIMELINE_RETURN_TO_START},
    {Qt::Key_J, C, ID_TIMELINE_JUMP},
    // The document, undo and the clipboard.
    {Qt::Key_N, C, ui::ID_FILE_NEW},
    {Qt::Key_S, C, ui::ID_FILE_SAVE},
    {Qt::Key_P, C | S, ID_FILE_LOAD_PLAYLIST},
    {Qt::Key_Z, C, ui::ID_EDIT_UNDO},
    {Qt::Key_Y, C, ui::ID_EDIT_REDO},
    {Qt::Key_C, C, ui::ID_EDIT_COPY},
    {Qt::Key_Insert, C, ui::ID_EDIT_COPY},
    {Qt::Key_X, C, ui::ID_EDIT_CUT},
    {Qt::Key_Delete, S, ui::ID_EDIT_CUT},
    {Qt::Key_V, C, ui::ID_EDIT_PASTE},
    {Qt::Key_Insert, S, ui::ID_EDIT_PASTE},
    {Qt::Key_B, C, ID_EDIT_PASTE_TO_BIN},
    {Qt::Key_Delete, 0, ID_EDIT_DELETE},
    // Timeline and bin edits.
    {Qt::Key_Delete, C, ID_CLEAR_TIMELINE},
    {Qt::Key_Delete, A, ID_CLEAR_BIN},
    {Qt::Key_D, C, ID_CLIP_SEPARATE},
    {Qt::Key_U, C, ID_CLIP_MAIN_AV_TO_BIN},
    {Qt::Key_G, C, ID_BIN_AUTO_ARRANGE},
    {Qt::Key_H, C, ID_BIN_AUTO_ARRANGE_BEHIND},
    {Qt::Key_T, C, ID_CLIP_TRIM},
    {Qt::Key_I, C, ID_CLIP_SET_IN},
    {Qt::Key_O, C, ID_CLIP_SET_OUT},
    {Qt::Key_A, C, ID_BIN_ADD_CLIP},
    {Qt::Key_A, A, ID_BIN_ADD_COLOR_CLIP},
    {Qt::Key_N, A, ID_SETTINGS_SMALL_BIN_THUMBNAILS},
    // Transitions, fades and titles.
    {Qt::Key_0, A, ID_TRANSITION_HALF_SEC},
    {Qt::Key_1, A, ID_TRANSITION_1_SEC},
    {Qt::Key_2, A, ID_TRANSITION_2_SEC},
    {Qt::Key_3, A, ID_TRANSITION_3_SEC},
    {Qt::Key_P, C, ID_TRANSITION_DEFAULT},
    {Qt::Key_K, C, ID_TRANSITION_START_HERE},
    {Qt::Key_L, C, ID_TRANSITION_END_HERE},
    {Qt::Key_Z, C | A, ID_FADE_IN_TO_POSITION},
    {Qt::Key_X, C | A, ID_FADE_OUT_FROM_POSITION},
    {Qt::Key_T, A, ID_TITLE_EDIT_HERE},
    {Qt::Key_S, A, ID_TRANSITION_PASTE},
    {Qt::Key_D, A, ID_TITLE_PASTE},
    // The time scale.
    {Qt::Key_1, C, ID_SCALE_1_FRAME},
    {Qt::Key_2, C, ID_SCALE_10_FRAMES},
    {Qt::Key_3, C, ID_SCALE_1_SEC},
    {Qt::Key_4, C, ID_SCALE_2_SEC},
    {Qt::Key_5, C, ID_SCALE_5_SEC},
    {Qt::Key_6, C, ID_SCALE_10_SEC},
    {Qt::Key_7, C, ID_SCALE_15_SEC},
    {Qt::Key_8, C, ID_SCALE_30_SEC},
    {Qt::Key_9, C, ID_SCALE_1_MIN},
    {Qt::Key_E, C, ID_SCALE_FIT},
    // Settings toggles and batch capture.
    {Qt::Key_Q, C, ID_SETTINGS_SQUARE_PIXEL},
    {Qt::Key_R, A, ID_SETTINGS_RIPPLE},
    {Qt::Key_K, A, ID_SETTINGS_FILM_STRIP},
    {Qt::Key_B, A, ID_BATCH_CAPTURE},
    {Qt::Key_M, A, ID_SETTINGS_SMALL_TIMELINE_THUMBNAILS},
    // The preview's split points.
    {Qt::Key_R, C, ID_PREVIEW_RESTORE},
    {Qt::Key_Q, 0, ID_PREVIEW_SAVE_SPLIT},
    {Qt::Key_R, 0, ID_PREVIEW_RESET_SPLIT},
    // The deck's own (the suite's deck keys follow).
    {Qt::Key_F10, C, ID_DECK_REC},
    {Qt::Key_F, C | S, ID_DECK_PAUSE_FRAME},
    {Qt::Key_O, C | S, ID_DECK_PAUSE_ODD_FIELD},
    {Qt::Key_E, C | S, ID_DECK_PAUSE_EVEN_FIELD},
};

// ShowAbout loads these by number and fills the placeholders by text replacement, not through
// printf, so "%lu" and "%s" must stay spelled exactly as they are.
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
    // The lambda gives the shared word its starting value of 1. The result may be null, and the
    // constructor and CloseSteps both test it before using the flag.
    return SharedSection::Open("KoEdit.restorepos", sizeof(std::uint32_t),
                               [](void* word) { *static_cast<std::uint32_t*>(word) = 1; });
}

// Several editor processes use the same word, so it is reached only through atomic operations. The
// returned reference points into the section's memory and must not outlive the section.
std::atomic_ref<std::uint32_t> RestoreFlag(const SharedSection& section)
{
    // The section is opened with the size of exactly one 32-bit word, so nothing may be read or
    // written past it.
    return std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(section.data()));
}

void WriteConfigInt(const char* key, int value)
{
    WritePrivateProfileString("Config", key, std::to_string(value).c_str(), kEditorProfile);
}

// The splash's bitmap, drawn here.
QImage SplashBitmap()
{
    // The picture is 360 by 150 pixels. The title is centred in a box 30 pixels shorter than the
    // picture, which puts it at a height of about 60; the caption's box starts at 70, which puts
    // it at about 110, so the two lines do not overlap.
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
    // With Shift held, Qt can report a bracket key as the brace on the same key, so both forms
    // give one code. The shift state is not lost: PreTranslateKey passes it on separately. Any
    // other key gives 0.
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
    // A path that cannot be queried gives 0, and ShowAbout shows 0 as an unknown size.
    if (statvfs(path.c_str(), &info) != 0)
        return 0;
    // f_bfree counts blocks of f_frsize bytes. The cast comes before the multiplication so that
    // the product is formed in the wide type: 2,000,000 blocks of 4096 bytes are 8,192,000,000
    // bytes, more than 32 bits can hold.
    return static_cast<unsigned long long>(info.f_bfree) * info.f_frsize;
}

std::string CaptureTimeText(unsigned long long freeBytes)
{
    // The editor counts NTSC's frame size on either standard.
    const long frames = koedit::CaptureFramesThatFit(freeBytes, false);
    // The frame count is padded to eight digits, so 1800 frames end the text with "[ 00001800
    // frame ]". snprintf cuts a longer text to the buffer instead of writing past it.
    char text[96];
    std::snprintf(text, sizeof text, "%s   [ %08ld frame ]", FormatFrameTimecode(static_cast<DWORD>(frames)).c_str(),
                  frames);
    return text;
}

// The order of the steps matters. BuildBars has to run before RouteTimelineCommands, which sets a
// callback on the slider, and before restoreState, which can only arrange toolbars that exist. The
// view is not there yet: CreateMainWindow sets it after this constructor returns, so the handlers
// registered here test for it on each call.
CMainFrame::CMainFrame(CommonMem memory) : FrameWindow("CMainFrame"), memory_(memory)
{
    setWindowTitle("KoEdit");
    SetMenu(kMenu, static_cast<int>(std::size(kMenu)));
    SetAccelerators(suite::WithDeckKeys(kAccelerators, suite::kEditorDeckKeys));
    BuildBars();
    Commands().On(ui::ID_APP_ABOUT, [this] { ShowAbout(); });
    Commands().On(ui::ID_APP_EXIT, [this] { close(); });
    // One handler serves all three preview commands. They are registered as ranges of a single id
    // because a range handler is given the id, which PreviewSize needs, while a handler registered
    // with On gets no argument.
    const auto previewSize = [this](int id) {
        if (view_)
            view_->PreviewSize(id);
    };
    Commands().OnRange(ID_PREVIEW_HALF, ID_PREVIEW_HALF, previewSize);
    Commands().OnRange(ID_PREVIEW_FULL, ID_PREVIEW_FULL, previewSize);
    Commands().OnRange(ID_PREVIEW_RESTORE, ID_PREVIEW_RESTORE, previewSize);
    RouteTimelineCommands();
    // The port is fetched through a function each time it is needed, since neither the view nor
    // its port exists at registration. The second function shows the export's messages in pane 0.
    koedit::RegisterExportCommands(
        Commands(), [this] { return view_ ? view_->Port() : nullptr; },
        [this](const std::string& text) { SetPaneText(0, QString::fromStdString(text)); });
    koedit::RegisterSaveAsCommands(Commands(), [this] { return view_; });
    resize(static_cast<int>(GetPrivateProfileInt("Config", "WindowWidth", 1007, kEditorProfile)),
           static_cast<int>(GetPrivateProfileInt("Config", "WindowHeight", 736, kEditorProfile)));
    restorePosition_ = OpenRestorePositionFlag();
    // The exchange reads and clears the flag in one step, so when two editors start together only
    // one of them sees the 1 and takes the saved corner. The other is left where the window system
    // places it and does not cover the first.
    if (restorePosition_ && RestoreFlag(*restorePosition_).exchange(0) == 1)
        move(static_cast<int>(GetPrivateProfileInt("Config", "WindowLeft", 5, kEditorProfile)),
             static_cast<int>(GetPrivateProfileInt("Config", "WindowTop", 4, kEditorProfile)));
    // The bar state is binary and is kept in the profile as base64 text. The buffer has room for
    // 4095 characters and the closing zero, which covers roughly 3,070 bytes of state; a state
    // that grows beyond that needs a larger buffer.
    char state[4096] = {};
    GetPrivateProfileString("BarState", "State", "", state, sizeof state, kEditorProfile);
    restoreState(QByteArray::fromBase64(state));
    // When the session manager asks whether the session may end, a refused save question or a busy
    // port cancels the logout.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& session) {
        if (!QueryEndSession())
            session.cancel();
    });
    // The session ends: the editor lets go of the board and its siblings.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // closeEvent also calls Shutdown, so after an ordinary close this can be the second call
        // on the same view, and Shutdown has to allow for that.
        if (view_)
            view_->Shutdown();
    });
}

// Called from the constructor after BuildBars, since it needs the slider. The timeline is fetched
// from the view at each call instead of being captured, because there is no view yet.
void CMainFrame::RouteTimelineCommands()
{
    // The transport and the scale go to the timeline window.
    using Operation = void (TimelineWindow::*)();
    // Commands that map to a timeline method without arguments are listed here as member pointers.
    // Stop and the scale commands take an argument and so get handlers of their own below.
    static constexpr std::pair<int, Operation> kTransport[] = {
        {ID_TIMELINE_PLAY, &TimelineWindow::Play},
        {ID_TIMELINE_PREV_FRAME, &TimelineWindow::StepPrevFrame},
        {ID_TIMELINE_NEXT_FRAME, &TimelineWindow::StepNextFrame},
        {ID_TIMELINE_TOP_FRAME, &TimelineWindow::TopFrame},
        {ID_TIMELINE_PREV_CLIP, &TimelineWindow::PrevClip},
        {ID_TIMELINE_END_FRAME, &TimelineWindow::EndFrame},
        {ID_TIMELINE_NEXT_CLIP, &TimelineWindow::NextClip},
        {ID_TIMELINE_PAGE_FORWARD, &TimelineWindow::PageForward},
        {ID_TIMELINE_PAGE_BACK, &TimelineWindow::PageBack},
        {ID_TIMELINE_SCROLL_RIGHT, &TimelineWindow::ScrollRight},
        {ID_TIMELINE_SCROLL_LEFT, &TimelineWindow::ScrollLeft},
    };
    // The init-capture copies the member pointer into the handler, which therefore does not depend
    // on the loop variable after the loop has moved on.
    for (const auto& [id, operation] : kTransport)
        Commands().On(id, [this, operation = operation] {
            if (view_)
                (view_->Timeline()->*operation)();
        });
    Commands().On(ID_TIMELINE_STOP, [this] {
        if (view_)
            view_->Timeline()->StopCommand(false);
    });
    slider_->scrolled = [this](WORD code, int position) {
        if (view_)
            view_->Timeline()->OnPositionScroll(code, position, true);
    };
    // The range goes by the numeric values of the ids and includes both ends. A scale command is
    // handled here only if its value lies between these two, so renumbering the ids changes what
    // this line catches.
    Commands().OnRange(ID_SCALE_1_FRAME, ID_SCALE_15_SEC, [this](int id) {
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
    // The bars are tied to their View menu commands here: the deck bar to the Deck Controller
    // entry and the AVI bar to the Control Bar entry.
    RouteBarToggle(ID_VIEW_DECK_CONTROLLER, deck);
    RouteBarToggle(ID_VIEW_CONTROL_BAR, avi);
    slider_ = ui::MakePositionSlider(avi);
    slider_->setMinimumWidth(200);
    slider_->setMaximumWidth(5000);
    // Index 17 is the last empty entry of kAviBar, just before Jump, so the slider stands between
    // the in and out buttons and the Jump button.
    EmbedControl(avi, 17, slider_);
    // The setting is read once, when the bars are built, so a change takes effect with the next
    // window. Later code does not read it again but asks whether PaneCount() is above 8.
    const bool lag = GetPrivateProfileInt("Config", "DspBehind", 0, kEditorProfile) != 0;
    SetStatusPanes(kPanes, lag ? 9 : 8);
    // These replace the table's texts "SHUTTLE STOP" and "44.1kHz 16bit" before the window is
    // shown. ResetStatus does not bring them back, as it restores only panes 3 to 6.
    SetPaneText(2, "STOP");
    SetPaneText(7, " ");
}

// The steps depend on each other: the view needs the frame as its parent, and routing needs the
// view's project and timeline. A pending path is only stored here, before the window is shown;
// DeferredOpen runs when its notification reaches OnCommand.
std::unique_ptr<CMainFrame> CreateMainWindow(CommonMem memory, const std::string& pendingPath)
{
    auto frame = std::make_unique<CMainFrame>(memory);
    auto* view = new CTrelmView(frame.get(), memory);
    // The frame takes ownership of the central widget, which is why the view is created with a
    // plain new and not held by a smart pointer.
    frame->setCentralWidget(view);
    frame->SetView(view);
    view->Project().Route(frame->Commands());
    RouteTimelineEditCommands(frame.get(), frame->Commands(), *view->Timeline(), view->Project());
    if (!pendingPath.empty())
        view->SetPendingOpen(pendingPath);
    frame->DragAcceptFiles(true);
    // The constructor has already set the saved normal size, so a window shown maximised has that
    // size to return to when it is restored.
    if (GetPrivateProfileInt("Config", "Maximize", 0, kEditorProfile) != 0)
        frame->showMaximized();
    else
        frame->show();
    new ui::SplashWindow(SplashBitmap(), frame.get());
    return frame;
}

// Qt would delete the child widgets in a base class destructor, when this class's members are
// already gone. Deleting the view here avoids that, and since a deleted widget leaves its parent's
// list of children, it is not deleted a second time.
CMainFrame::~CMainFrame()
{
    // The view ends while the frame it reaches through still exists.
    delete view_;
}

// Leaves the bars alone when they lie in different areas, because the user has then moved one of
// them.
void CMainFrame::ArrangeBars()
{
    if (!mainBar_ || !deckBar_ || toolBarArea(deckBar_) != toolBarArea(mainBar_))
        return;
    // The deck bar sits right of the main bar while both fit in the window;
    // otherwise it takes the row below, so that no button falls out of reach.
    const int needed = mainBar_->sizeHint().width() + deckBar_->sizeHint().width() + 16;
    const bool fits = needed <= width();
    // A break before the deck bar means it already has its own row, so this is the case where the
    // layout is right. Returning here keeps each resize event from changing the toolbar layout
    // again.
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

// The channel value 0xFFFF shows "AVI" and every other value "DV". The pane is written only when
// its text changes, so repeated calls cost little.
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

// The position panes are rewritten only when the frame differs from the last one shown, and a
// negative frame blanks them. The total is checked on every call, even for an unchanged frame,
// because the sequence can change its length while the position stays put.
void CMainFrame::UpdatePosition(LONG frame)
{
    if (frame != lastPosition_) {
        lastPosition_ = frame;
        if (frame < 0) {
            SetPaneText(3, "");
            SetPaneText(4, "");
        } else {
            // Sixteen characters are enough for any int: at most ten digits, a sign and the
            // closing zero. Frame 1800 appears as "00001800".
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

// lastTotal_ holds the length last shown, so the two total panes are rewritten only when it
// changes. A closed sequence arrives here as 0.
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

// Without the lag pane the status bar has only 8 panes, indexes 0 to 7, and there is nothing to
// write to.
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
    // Pane numbers and table indexes are the same, so each pane gets back its own starting text.
    for (int pane = 3; pane <= 6; ++pane)
        SetPaneText(pane, kPanes[pane].text);
    if (PaneCount() > 8)
        SetPaneText(8, "00");
    // The restored texts stand for frame 0 and length 0. The remembered values are set to match,
    // so that the next different position or total is seen as a change and written.
    lastPosition_ = 0;
    lastTotal_ = 0;
}

// Does not test the view itself; OnCommand calls it only after making sure that there is one.
void CMainFrame::PeriodicWork()
{
    // A render's progress window lets messages run while the render holds
    // the timeline's clips; the view's periodic work would read them under it.
    if (!frameShown_)
        view_->TimerWork();
}

// Handles the notifications meant for the view and returns true for them; everything else, and
// every id while there is no view, goes to the base class. The meaning of lParam depends on the
// id: a frame number for the frame and done notifications, a text pointer for the status text.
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
            // Returning at once leaves the position panes, the periodic work and the slider
            // untouched during the render.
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
        // lParam carries the address of a UTF-8 string. fromUtf8 copies it at once, so the text
        // has to stay valid only until this call returns.
        SetPaneText(0, QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
        PeriodicWork();
        view_->SyncPositionSlider(false);
        return true;
    case KovaCaptureDoneNotify:
        // A finished capture differs from the other two endings only in this slider update; the
        // rest of the work is shared through the fallthrough.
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

// The state is recorded before the test for a view because DropClip relies on it later.
void CMainFrame::OnActivateApp(bool active)
{
    appActive_ = active;
    // A retry left over from the last loss of focus has to end first; otherwise it could release
    // the board again just after TakeBoardBack has claimed it.
    releaseRetry_.Stop();
    if (!view_)
        return;
    if (active) {
        view_->TakeBoardBack();
        return;
    }
    view_->ReleaseBoard();
    // The first release may not succeed at once, so the retry object is given both the release to
    // repeat and the test of whether one is still pending.
    releaseRetry_.Start(memory_, [this] { view_->ReleaseBoard(); }, [this] { return view_->ReleasePending(); });
}

// Needs a view, which OnDropFiles has checked. With the editor active and the overlay running the
// clip is taken at once; otherwise it has to wait in one of two places.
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
        // The path is not used in this branch, since the dragged clip is described in the link
        // header. With the flag cleared, a further file of the same drop goes to the queue instead
        // of being taken for the sibling's drag again.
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
    // Each name is tried as a clip, then, for the first name only, as a project, and last as
    // something to collect clips from. Dropping a project and then a clip opens the project and
    // ignores the clip. In the reverse order the clip is dropped and the project's name goes to
    // CollectDroppedClips.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& name = paths[i];
        if (HasClipExtension(name)) {
            DropClip(name);
        } else if (i == 0 && DeferredOpenTarget(name) == OpenTarget::Project) {
            // A project opens only as the first name; the rest is ignored.
            if (SaveModified())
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

// Returns false without a view or when the open fails, and then leaves the recent list as it was.
// Unsaved changes are not asked about here, so callers run SaveModified first.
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

// True means that the caller may go on and replace or close the document; false means that it must
// stop. With no view there is nothing to save, so the answer is true.
bool CMainFrame::SaveModified()
{
    EditorPort* port = view_ ? view_->Port() : nullptr;
    return port ? port->SaveModified() : !view_ || view_->Project().SaveModified();
}

// The frame keeps the pointer and does not own the list. closeEvent still saves through it, so the
// list has to live until the window has closed.
void CMainFrame::SetRecentFiles(ui::RecentFileList* list)
{
    recentFiles_ = list;
    // After a Cancel to the save question the entry stays: its file was not tried.
    SetRecentFileList(list, [this](const std::string& path) { return !SaveModified() || OpenDocumentFile(path); });
}

void CMainFrame::NoteRecentFile(const std::string& path)
{
    if (recentFiles_)
        recentFiles_->Add(path);
}

// A return of true means the key has been used here. The arrows and Tab are decided by the port
// alone and never reach the fade test; if there is no port or it declines them, they go on as
// ordinary keys.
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
    // Shift+F10 opens the context menu from the keyboard. Ctrl must be up, because Ctrl+F10 is the
    // deck's record key in kAccelerators.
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

// Collects the state into a WheelState and lets RouteWheel choose; this method only carries out
// the choice. False leaves the event to the framework, true means it has been dealt with.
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
    // Qt gives a negative vertical delta when the wheel is turned towards the user, and that
    // direction is passed as true.
    const WheelDecision d = RouteWheel(state, event->angleDelta().y() < 0);
    if (d.action == WheelAction::Framework)
        return false;
    // A wheel event that arrives while an earlier one is still being handled leaves here, before
    // inWheel_ is touched. Going on would clear the flag under the outer call.
    if (d.action == WheelAction::Swallow && state.inWheel)
        return true;
    // The port's work may let further events run; the flag marks that time so that RouteWheel can
    // tell a nested turn from a new one.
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

// Only watches the middle button: the event always goes on to the base class, so widgets still get
// their clicks. The event type is tested first, which is what makes the cast to QMouseEvent valid.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if ((press || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton && view_) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Objects that are not widgets, and widgets of other windows such as dialogs, are passed
        // over.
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
    // With an error code, current_path does not throw. On failure the folder is empty, statvfs
    // fails on it, and the dialog shows "Unknown".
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

// Moving the window does not change the view's place inside it, so Qt sends the view no move
// event; the frame has to tell it to place the overlay again. The constructor's own move can come
// before there is a view.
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
    // normalGeometry leaves out the window's border and title bar, while move() in the constructor
    // places the outer corner. The difference between geometry() and pos() is that border: with
    // contents at (9, 34) and pos() at (5, 4) it is (4, 30), and the saved corner is (5, 4).
    // Without the subtraction the window would creep down and right with every start.
    const QPoint corner = normal.topLeft() - (geometry().topLeft() - pos());
    WriteConfigInt("WindowLeft", corner.x());
    WriteConfigInt("WindowTop", corner.y());
    // Width and height are saved without the border, which is what resize() takes at the next
    // start.
    WriteConfigInt("WindowWidth", normal.width());
    WriteConfigInt("WindowHeight", normal.height());
    WriteConfigInt("Maximize", isMaximized() ? 1 : 0);
}

// The close's steps up to the framework's save question; false when the
// window stays.
bool CMainFrame::CloseSteps()
{
    // The view is used without a test because closeEvent calls this only when there is one. A busy
    // port or a playing timeline refuses the close before anything has been changed.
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
    // The flag is set only after SavePlacement has written the new corner, so an editor that
    // starts now and finds the flag set reads the current values.
    if (restorePosition_)
        RestoreFlag(*restorePosition_).store(1);
    WritePrivateProfileString("BarState", "State", saveState().toBase64().constData(), kEditorProfile);
    if (!SaveModified()) {
        view_->SetReleaseSetting(release);
        return false;
    }
    return true;
}

// Answers for the end of the session without closing the window: it asks about unsaved changes,
// refuses while the port is busy, and stops playback. The view's Shutdown is left to aboutToQuit.
bool CMainFrame::QueryEndSession()
{
    EditorPort* port = view_ ? view_->Port() : nullptr;
    if (!SaveModified() || (port && port->Busy()))
        return false;
    if (port)
        port->StopPlayback();
    return true;
}

void CMainFrame::JobStopWaitEnded()
{
    // The exchange clears the request as it reads it, so one request brings one close. The message
    // is posted, not sent, so the code that ended the wait can finish before the window starts to
    // close.
    if (std::exchange(closeRequested_, false))
        PostMessage(Hwnd(), WM_CLOSE, 0, 0);
}

// Everything that can refuse the close happens in CloseSteps. The recent files and the view's
// Shutdown come after it, so a window that stays open keeps a working view.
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
