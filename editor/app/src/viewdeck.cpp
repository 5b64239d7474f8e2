/*
 * Turns deck commands into code programs for the DV deck on the board and reports what the deck or
 * the timeline is doing. Install binds command ids to the handlers, which check for a connected
 * deck before they send codes through deck_ or jog_. TimerWork, driven by the device
 * notifications, picks the source of the status panes and refreshes an open properties sheet. The
 * flags shuttle_, busy_ and extended_ are shared by these paths: shuttle_ selects jog or shuttle
 * steps, busy_ blocks them during batch capture, and extended_ selects the set of deck codes.
 */
#include "viewdeck.h"

#include "koedit/commandids.h"
#include "kovadrv/deckstatus.h"
#include "koedit/deckicons.h"
#include "koedit/editorport.h"
#include "koedit/editorprofile.h"
#include "koedit/timelinewindow.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/deckstate.h"
#include "media/mltavi.h"
#include "media/timecode.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"
#include "projectcommands.h"
#include "suite/capturedialog.h"
#include "suite/deckcommands.h"
#include "trelmview.h"

#include <QApplication>
#include <QInputDevice>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <filesystem>

namespace koedit {

namespace {

const char kNoDevice[] = "ＤＶ機器が接続されていません。";
// Indexes for KdvGetAdjustment and KdvSetAdjustment: PauseField writes the first, and the timecode
// conversions read the second as a flag.
constexpr DWORD kAdjustPauseField = 261, kAdjustDropFrame = 260;
constexpr int kJogSliderIndex = 5, kJogSliderWidth = 78;

// The Rec Information page of the clip properties, filled from the stream.
enum { kDvPosition = 1001, kDvSource, kDvDate, kDvTime, kDvIn, kDvOut };
// FillDvProperties writes Position, Source, Date and Time. In and Out are disabled and keep the
// kNoInformation text given here.
const UiControlTemplate kDvControls[] = {
    {UI_STATIC, -1, 12, 14, 90, 20, "Position :", nullptr, 0, 0},
    {UI_STATIC, kDvPosition, 106, 14, 220, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 40, 90, 20, "Source :", nullptr, 0, 0},
    {UI_STATIC, kDvSource, 106, 40, 220, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 66, 90, 20, "Date :", nullptr, 0, 0},
    {UI_STATIC, kDvDate, 106, 66, 220, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 92, 90, 20, "Time :", nullptr, 0, 0},
    {UI_STATIC, kDvTime, 106, 92, 220, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 118, 90, 20, "In :", nullptr, 0, 0},
    {UI_STATIC, kDvIn, 106, 118, 220, 20, kNoInformation, nullptr, 0, UI_DISABLED},
    {UI_STATIC, -1, 12, 144, 90, 20, "Out :", nullptr, 0, 0},
    {UI_STATIC, kDvOut, 106, 144, 220, 20, kNoInformation, nullptr, 0, UI_DISABLED},
    {UI_DEFBUTTON, IDOK, 246, 176, 80, 26, "OK", nullptr, 0, 0},
};
const UiDialogTemplate kDvTemplate = {
    0, 340, 214, "DV Properties", nullptr, kDvControls, static_cast<int>(std::size(kDvControls))};

kovadrv::DeckStatus ReadBoardDeck() { return kovadrv::ReadDeckStatus(static_cast<const BYTE*>(GetCordaxAddress())); }

// Used to grey the batch capture command; the driver states 256, 257 and 258 count as capturing.
bool DriverCaptures()
{
    const DWORD state = KdvGetDriverState();
    return state >= 256 && state <= 258;
}

} // namespace

// The two callbacks given to jog_ use extended_ and jogTimer_, which are initialised after jog_
// because members follow their declaration order. They must therefore not run until this
// constructor has set both.
ViewDeck::ViewDeck(CMainFrame* frame, CTrelmView* view)
    : frame_(frame), view_(view),
      jog_(
          deck_, [this] { return extended_; }, [this](bool run) { run ? jogTimer_->start() : jogTimer_->stop(); }),
      jogTimer_(new QTimer(this)), extended_(BoardDeck::Extended())
{
    jogTimer_->setInterval(static_cast<int>(DeckJog::kTimerMs));
    connect(jogTimer_, &QTimer::timeout, this, [this] { JogTick(); });
}

ViewDeck::~ViewDeck() = default;

// The setting is cached, so a change on the board has no effect on the codes sent here until this
// is called again.
void ViewDeck::ReadExtendedCodes() { extended_ = BoardDeck::Extended(); }

// The commands are bound before the tool bar is looked up, so they work even when no bar titled
// "Deck Controller" exists; only the icons, the slider and the bar's menu then stay out.
void ViewDeck::Install()
{
    ui::CommandRouter& commands = frame_->Commands();
    // The id is captured by value, so every button shares Transport and still passes its own
    // command.
    for (int id : {ID_DECK_STOP, ID_DECK_PLAY, ID_DECK_PAUSE, ID_DECK_REWIND, ID_DECK_PREV_FRAME, ID_DECK_NEXT_FRAME,
                   ID_DECK_FORWARD, ID_DECK_SLOW_1_5, ID_DECK_SLOW_1_10, ID_DECK_FAST_X2, ID_DECK_FAST_X20,
                   ID_DECK_SPEED_X1, ID_DECK_REC, ID_DECK_PLAY_PAUSE})
        commands.On(id, [this, id] { Transport(id); });
    commands.On(ID_DECK_STEP_ON, [this] { Jog(true); });
    commands.On(ID_DECK_STEP_BACK, [this] { Jog(false); });
    commands.On(ID_DECK_SHUTTLE_OR_JOG, [this] { ToggleShuttle(); });
    commands.On(ID_DECK_STOP_SHUTTLE, [this] { StopShuttle(); });
    commands.On(ID_DECK_SYNC_REC, [this] { SyncRec(); });
    commands.On(ID_BATCH_CAPTURE, [this] { BatchCapture(); });
    // PauseField takes its value from the distance to the first id, so the ids of this range must
    // stay consecutive and in order.
    commands.OnRange(ID_DECK_PAUSE_FRAME, ID_DECK_PAUSE_EVEN_FIELD, [this](int id) { PauseField(id); });
    commands.OnUpdate(ID_BATCH_CAPTURE, [this](ui::CmdUi& cmd) {
        EditorPort* port = view_->Port();
        const bool armed = view_->Timeline()->Sequence().GetSyncRec();
        cmd.Enable(!armed && !DriverCaptures() && !(port && port->TitleEditorOpen()) && !busy_);
    });
    // A null port does not block the command, but an empty sequence does, since there would be
    // nothing to record.
    commands.OnUpdate(ID_DECK_SYNC_REC, [this](ui::CmdUi& cmd) {
        EditorPort* port = view_->Port();
        cmd.Enable(!(port && (port->TitleEditorOpen() || port->Busy())) &&
                   view_->Timeline()->Sequence().GetFrameCount() > 0);
    });

    for (QToolBar* bar : frame_->findChildren<QToolBar*>())
        if (bar->windowTitle() == "Deck Controller")
            bar_ = bar;
    if (!bar_)
        return;
    // An action without a deck image keeps the icon it has.
    for (QAction* action : bar_->actions())
        if (const QImage image = DeckButtonImage(action->data().toInt()); !image.isNull())
            action->setIcon(QIcon(QPixmap::fromImage(image)));
    slider_ = new DeckSlider(bar_);
    slider_->setFixedWidth(kJogSliderWidth);
    frame_->EmbedControl(bar_, kJogSliderIndex, slider_);
    bar_->installEventFilter(this);
    // Runs after the slider is created on the bar, so a right click on the slider or on a button
    // reaches eventFilter too.
    for (QWidget* child : bar_->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool ViewDeck::PointerHasWheel(const QList<const QInputDevice*>& devices)
{
    return std::any_of(devices.begin(), devices.end(), [](const QInputDevice* device) {
        return device->type() == QInputDevice::DeviceType::Mouse &&
               device->hasCapability(QInputDevice::Capability::Scroll);
    });
}

// Stop and Rec leave a running timeline alone; the other transport commands end its playback
// before they reach the deck.
bool ViewDeck::StopTimelineFirst(int command) { return command != ID_DECK_STOP && command != ID_DECK_REC; }

void ViewDeck::Transport(int command)
{
    DeckButton button;
    if (!ViewDeckButton(command, &button))
        return;
    // This comes before the connection test, so Play, for example, stops the timeline's playback
    // even when no deck is connected.
    if (StopTimelineFirst(command) && view_->Port())
        view_->Port()->StopPlayback();
    if (!KdvIsConnectedDV2())
        return;
    // The program depends on the deck's present mode as well as the button, so the mode is read at
    // the moment of the command.
    RunDeckProgram(deck_, ButtonProgram(button, deck_.Mode(), extended_));
}

void ViewDeck::Jog(bool forward)
{
    if (busy_ || !KdvIsConnectedDV2())
        return;
    JogOrShuttleStep(deck_, jog_, forward, shuttle_, extended_, {false, false, true});
}

void ViewDeck::PlayPause() { Transport(ID_DECK_PLAY_PAUSE); }

void ViewDeck::JogTick() { jog_.Tick(); }

void ViewDeck::ToggleShuttle()
{
    if (busy_)
        return;
    // Leaving shuttle mode while the tape moves first halts it. With extended codes a deck in
    // rewind mode gets 142 and one in another moving mode 138; without them it gets 5. Entering
    // the mode sends nothing.
    if (shuttle_ && KdvIsConnectedDV2() && !IsPausedMode(deck_.Mode())) {
        RunDeckProgram(deck_, DeckCodes({extended_ ? (deck_.Mode() == deck::kModeRewind ? 142u : 138u) : 5u}));
    }
    shuttle_ = !shuttle_;
    // Refreshes the status texts at once instead of at the next notification.
    TimerWork();
}

// In shuttle mode with a deck connected this pauses the tape, unless it is paused already, and
// leaves the jog alone. Otherwise it ends a jog still in progress. The mode itself stays switched
// on.
void ViewDeck::StopShuttle()
{
    if (shuttle_ && KdvIsConnectedDV2()) {
        if (!IsPausedMode(deck_.Mode()))
            PauseShuttle();
        return;
    }
    if (jog_.CurrentState() != DeckJog::Idle)
        jog_.Stop();
}

void ViewDeck::PauseShuttle() { RunDeckProgram(deck_, DeckCodes({5})); }

void ViewDeck::SyncRec()
{
    EditorPort* port = view_->Port();
    if (port && port->TimelinePlaying())
        return;
    if (port)
        port->StopPlayback();
    CMltAvi& sequence = view_->Timeline()->Sequence();
    // The sequence is armed before it goes to frame 0 and plays. Without a deck it is disarmed
    // again below, because a flag left set would keep batch capture greyed and PauseField without
    // effect.
    sequence.SetSyncRec(TRUE);
    sequence.GoToFrame(0);
    if (KdvIsConnectedDV()) {
        view_->Timeline()->Play();
        return;
    }
    sequence.SetSyncRec(FALSE);
    MessageBox(frame_->Hwnd(), kNoDevice, "KoEdit", MB_OK | MB_ICONEXCLAMATION);
}

void ViewDeck::PauseField(int command)
{
    CMltAvi& sequence = view_->Timeline()->Sequence();
    if (sequence.GetFrameCount() <= 0 || sequence.GetSyncRec())
        return;
    // The value is the offset from the first id, so ID_DECK_PAUSE_FRAME stores 0. Going to the
    // current frame comes after that, with the new setting in place.
    KdvSetAdjustment(kAdjustPauseField, command - ID_DECK_PAUSE_FRAME);
    sequence.GoToFrame(sequence.GetCurrentFrame());
}

void ViewDeck::BatchCapture()
{
    EditorPort* port = view_->Port();
    // The board cannot capture while it still shows the timeline's frame.
    if (!(port && port->TimelinePlaying())) {
        if (port) {
            port->StopPlayback();
            port->StopOutput();
        }
        KdvSetInputChannel(KdvGetInputChannel());
    }
    CaptureDialogHost host;
    host.capture.separateCapture = view_->Project().Toggles().Get(kToggleSeparate);
    host.capture.syncCamcorder = GetPrivateProfileInt("Config", "SyncCamcoder", 0, kEditorProfile) != 0;
    host.capture.showLag = GetPrivateProfileInt("Config", "DspBehind", 0, kEditorProfile) != 0;
    host.capture.trackAudio = view_->Project().Toggles().Get(kToggleCaptureTracks34);
    host.wheel = PointerHasWheel(QInputDevice::devices());
    host.capture.viewTimerWork = [this] { view_->TimerWork(); };
    host.capture.mainWindow = frame_->Hwnd();
    // The dialog works on this object's own shuttle flag, so a change made there still holds after
    // it closes.
    host.shuttleMode = &shuttle_;
    host.freeBytes = [](const std::string& folder) { return GetDiskFreeBytes(folder); };
    // The dialog runs a nested event loop. Meanwhile the release setting is 0 and busy_ stops Jog
    // and ToggleShuttle; both are put back below, whether the dialog is confirmed or cancelled.
    const int release = view_->ReleaseSetting();
    view_->SetReleaseSetting(0);
    busy_ = true;
    CaptureDialog dialog(view_, host);
    if (dialog.DoModal() == IDOK && port) {
        for (const std::string& path : dialog.CapturedPaths()) {
            port->AddClipToBin(path, -1, -1);
            // Swaps a three-letter extension: "tape01.avi" becomes "tape01.wav". The wave file is
            // added only if track audio was asked for and the file exists.
            const std::string wave = path.substr(0, path.size() - 3) + "wav";
            if (host.capture.trackAudio && std::filesystem::exists(wave))
                port->AddClipToBin(wave, -1, -1);
        }
        CMltAvi& sequence = view_->Timeline()->Sequence();
        if (sequence.GetFrameCount() > 0)
            sequence.GoToFrame(sequence.GetCurrentFrame());
    }
    view_->SetReleaseSetting(release);
    // The channel may have changed in the dialog, so it is read again, shown, and its low 16 bits
    // are saved in the profile.
    const DWORD input = KdvGetInputChannel();
    frame_->SetInputText(input);
    WritePrivateProfileString("Config", "InputChannel", std::to_string(input & 0xFFFF).c_str(), kEditorProfile);
    busy_ = false;
}

// The track number is preferred and is used even when the deck is stopped. The timecode is the
// fallback, and it is not asked for during a board wait or synchronous recording, or when the deck
// has no tape or is stopped; the result is then -1.
LONG ViewDeck::TapePosition() const
{
    const kovadrv::DeckStatus deckState = ReadBoardDeck();
    if (!deckState.present || (view_->Port() && view_->Port()->OutputActive()))
        return -1;
    if (deckState.HasPosition())
        return TrackNumberToFrame(deckState.trackNumber);
    const int status = deckState.mode;
    if (view_->BoardWaitRunning() || view_->Timeline()->Sequence().GetSyncRec() || status == deck::kModeNoTape ||
        status == deck::kModeStopped)
        return -1;
    short h = 0, m = 0, s = 0, f = 0;
    KdvGetTimecodePtrNoWait(&h, &m, &s, &f);
    return DeckTimecodeFrame(h, m, s, f, {view_->Pal(), KdvGetAdjustment(kAdjustDropFrame) != 0});
}

// Playing is tested before output, so a playing timeline shows its running frame and lag rather
// than "STOP". properties_ is set only while the sheet is open.
void ViewDeck::TimerWork()
{
    EditorPort* port = view_->Port();
    if (port && port->TimelinePlaying())
        ShowPlayStatus();
    else if (port && port->OutputActive())
        ShowOutputStatus(*port);
    else
        ShowInputStatus();
    if (properties_)
        FillDvProperties();
}

// While the timeline plays to the board: its own mode text, the frame it
// shows and how far it lags.
void ViewDeck::ShowPlayStatus()
{
    CMltAvi& sequence = view_->Timeline()->Sequence();
    // Must come before GetStatusText below, which hands out the text for the mode pane.
    sequence.UpdateStatusText();
    frame_->SetInputText(0xFFFF);
    frame_->UpdatePosition(sequence.GetDisplayFrame());
    frame_->ShowLag(sequence.GetLag());
    frame_->SetModeText(QString::fromStdString(sequence.GetStatusText()));
}

// The timeline's frame stands on the board; a frame step shows its own.
void ViewDeck::ShowOutputStatus(const EditorPort& port)
{
    if (port.Stepping())
        return;
    frame_->SetInputText(0xFFFF);
    frame_->SetModeText("STOP");
    frame_->UpdatePosition(view_->Timeline()->Sequence().GetCurrentFrame());
}

// With no deck status present the panes keep their last texts. A jog in progress counts as
// shuttling too, and a trailing dot marks a status the deck has not answered.
void ViewDeck::ShowInputStatus()
{
    const kovadrv::DeckStatus deckState = ReadBoardDeck();
    if (!deckState.present)
        return;
    const bool shuttling = shuttle_ || jog_.CurrentState() != DeckJog::Idle;
    QString text = QString(shuttling ? "Shuttle " : "") + DeckStatusText(deckState.mode, shuttling);
    if (!deckState.Answered())
        text += ".";
    frame_->SetInputText(view_->InputChannel());
    frame_->SetModeText(text);
    frame_->UpdatePosition(TapePosition());
}

// A right press without the left button is swallowed and remembered in rightCapture_. The menu
// then opens on the right release, or on a left press made while the right button is held, unless
// the middle button is down. The right release is swallowed as well, while the left press goes on
// to its widget.
bool ViewDeck::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (mouse->button() == Qt::RightButton && press && !(mouse->buttons() & Qt::LeftButton)) {
        rightCapture_ = true;
        return true;
    }
    const bool opens = rightCapture_ && !(mouse->buttons() & Qt::MiddleButton) &&
                       ((mouse->button() == Qt::RightButton && !press && !(mouse->buttons() & Qt::LeftButton)) ||
                        (mouse->button() == Qt::LeftButton && press));
    // Cleared before the menu opens, because the menu runs its own event loop and later clicks
    // must not find the old press still pending.
    if (rightCapture_ && (mouse->button() == Qt::RightButton || mouse->button() == Qt::LeftButton))
        rightCapture_ = false;
    if (opens)
        ShowBarMenu(mouse->globalPosition().toPoint());
    return opens && mouse->button() == Qt::RightButton;
}

void ViewDeck::ShowBarMenu(QPoint global)
{
    QMenu menu(bar_);
    QAction* properties = menu.addAction("&Properties...");
    properties->setStatusTip("Show property of the DVdeck");
    EditorPort* port = view_->Port();
    properties->setEnabled(!(port && port->OutputActive()) && !busy_);
    // A dismissed menu returns null, which never equals the action, so the sheet stays closed.
    if (menu.exec(global) == properties)
        ShowDvProperties();
}

// Needs properties_ to be set. If only the time has moved on since the last call, just the kDvTime
// item is written.
void ViewDeck::FillDvProperties()
{
    const kovadrv::DeckStatus deckState = ReadBoardDeck();
    if (!deckState.present)
        return;
    const RecInfoTexts t = ReadRecInfo(deckState, KdvGetAdjustment(kAdjustDropFrame) != 0);
    if (t == shownInfo_)
        return;
    // Only the texts that changed are written again.
    const std::pair<int, std::string RecInfoTexts::*> fields[] = {{kDvPosition, &RecInfoTexts::position},
                                                                  {kDvSource, &RecInfoTexts::source},
                                                                  {kDvDate, &RecInfoTexts::date},
                                                                  {kDvTime, &RecInfoTexts::time}};
    for (const auto& [id, field] : fields)
        if (t.*field != shownInfo_.*field)
            properties_->SetItemText(id, QString::fromStdString(t.*field));
    shownInfo_ = t;
}

void ViewDeck::ShowDvProperties()
{
    ui::Dialog sheet(nullptr, kDvTemplate);
    sheet.setWindowTitle("DV Properties");
    properties_ = &sheet;
    // A new sheet starts with blank items. Texts remembered from an earlier sheet would make
    // unchanged fields look already written, and they would stay blank.
    shownInfo_ = {};
    FillDvProperties();
    sheet.DoModal();
    // The sheet is a local object, so the pointer is cleared before it is destroyed; otherwise the
    // next TimerWork would write to a dead dialog.
    properties_ = nullptr;
}

} // namespace koedit
