// The capture dialog's commands, keys, wheel and deck control, and the deck
// status of KoVideo's form.
#include "suite/capturedialog.h"

#include "suite/progresspump.h"

#include "kovacore/kovaapi.h"
#include "media/deckstate.h"
#include "platform/profile.h"
#include "platform/ui/controls.h"
#include "suite/jumpdialogs.h"
#include "suite/overlaypreviewwindow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>

namespace koedit {

namespace {

// Must equal the number of entries in the two offset boxes: ApplyOffset takes the middle of these
// items, index 5, as no shift.
constexpr int kOffsetItems = 11;

bool Connected() { return KdvIsConnectedDV2() != 0; }

// Only sends the code for the pause; the callers go on without waiting until the deck has reached
// it.
DeckProgram PauseCode(bool extended) { return DeckCodes({extended ? 138u : 5u}); }

} // namespace

QString CaptureDialog::DeckCaption() const
{
    const auto* group = ItemAs<QGroupBox>(IDC_DECK_GROUP);
    return group ? group->title() : QString();
}

// KoVideo's form shows the shuttle in its deck status instead.
void CaptureDialog::SetDeckCaption(const QString& suffix)
{
    // The suffix goes on the caption read at the start, not on the present one, so " (Jog)" and "
    // (Shuttle)" replace each other instead of piling up.
    if (auto* group = ItemAs<QGroupBox>(IDC_DECK_GROUP))
        group->setTitle(baseCaption_ + suffix);
}

void CaptureDialog::CreateDeckPanel()
{
    // The static is a mere marker in the template: it is hidden, and its top left corner tells the
    // host where the panel goes.
    QWidget* place = Item(IDC_DECK_PLACE);
    place->hide();
    deckPanel_ = host_.createDeckPanel(this, Hwnd(), place->geometry().topLeft());
}

void CaptureDialog::CreatePreview()
{
    QWidget* place = Item(IDC_PREVIEW);
    preview_ = new overlaywnd::OverlayPreviewWindow(place, host_.capture.mainWindow);
    // Without the overlay library the dialog works without its monitor.
    if (!preview_->Create(place->contentsRect())) {
        // The null pointer is the sign for "no monitor" that event, WindowProc and SetPreviewMode
        // test before they touch the preview.
        delete preview_;
        preview_ = nullptr;
    }
}

bool CaptureDialog::event(QEvent* event)
{
    // KoVideo's form follows the deck and monitors the board's input while
    // it is the active window; taking over from a window of its own (the
    // progress dialog, a message) is no activation.
    if (host_.createDeckPanel && event->type() == QEvent::WindowActivate && !ui::ActivatedFromItsOwnWindow(this)) {
        if (preview_)
            preview_->StartMonitor();
        // From here on the device notifications arrive in WindowProc as kDeviceTimer commands,
        // which drive the monitor and the deck status.
        SetCallbackWindowHandle(Hwnd());
    } else if (host_.createDeckPanel && event->type() == QEvent::WindowDeactivate &&
               GetCallbackWindowHandle() == Hwnd()) {
        // Reached only while the notifications still come to this dialog. A window that has taken
        // them over in the meantime, such as the progress window, must not lose them when this one
        // is deactivated.
        SetCallbackWindowHandle(0);
        if (preview_)
            preview_->StopMonitor();
    } else if (preview_ && event->type() == QEvent::Move) {
        preview_->Reposition(true);
    }
    return Dialog::event(event);
}

LRESULT CaptureDialog::WindowProc(UINT message, WPARAM wParam, LPARAM)
{
    // Only the low word carries the command number. The editor's form has neither a monitor nor
    // status fields, so it leaves here as well.
    if (message != WM_COMMAND || LOWORD(static_cast<DWORD>(wParam)) != kDeviceTimer || !host_.createDeckPanel)
        return 0;
    if (preview_)
        preview_->UpdateMonitor();
    // The monitor is renewed on each notification, the deck texts only on every second one. The
    // counter stands first in the condition so that it also runs on while the dialog is hidden.
    if (++deckTicks_ % 2 == 0 && isVisible())
        ShowDeckStatus();
    return 0;
}

void CaptureDialog::ShowDeckStatus()
{
    // PAL has no drop frame count, so the semicolon needs both a non-PAL setting and the drop
    // frame flag.
    const char separator = !flags_.pal && flags_.dropFrame ? ';' : ':';
    const QString dashes = QString::asprintf("--:--:--%c-- ", separator);
    if (!Connected()) {
        SetItemText(IDC_DECK_MODE, "Disconnected");
        SetItemText(IDC_DECK_TIMECODE, dashes);
        return;
    }
    const int mode = deck_.Mode();
    SetItemText(IDC_DECK_MODE,
                QString::fromStdString(host_.deckModeText(mode)) + (*host_.shuttleMode ? " (Shuttle)" : ""));
    const LONG frame = ReadTapeFrame(static_cast<const BYTE*>(GetCordaxAddress()), flags_);
    // Frame 0 is a valid tape position and is shown; only a negative result means that no time
    // code was read. Without a tape, when stopped and in record pause the dashes are shown even if
    // a frame could be read.
    if (frame < 0 || mode == deck::kModeNoTape || mode == deck::kModeStopped || mode == deck::kModeRecordPause) {
        SetItemText(IDC_DECK_TIMECODE, dashes);
        return;
    }
    SetItemText(IDC_DECK_TIMECODE,
                QString::asprintf("%s ( %08ld ) ", TimecodeText(static_cast<DWORD>(frame), flags_).c_str(),
                                  static_cast<long>(frame)));
}

bool CaptureDialog::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_IN:
    case IDC_OUT:
    case IDC_FILE:
        // Text in an edit takes effect when the focus leaves it, not on each change. Commands that
        // can run with the focus still in the edit call CommitFocusedEdit for that reason.
        if (code == EN_KILLFOCUS)
            id == IDC_IN ? OnInEdited() : id == IDC_OUT ? OnOutEdited() : OnFileEdited();
        return true;
    case IDC_ADD: OnAdd(); return true;
    case IDC_INSERT: OnInsert(); return true;
    case IDC_UPDATE: OnUpdate(); return true;
    case IDC_DELETE: OnDelete(); return true;
    case IDC_DELETE_ALL: OnDeleteAll(); return true;
    case IDC_GO_UP: MoveRow(-1); return true;
    case IDC_GO_DOWN: MoveRow(1); return true;
    case IDC_SAVE: OnSave(); return true;
    case IDC_LOAD: OnLoad(); return true;
    case IDC_BROWSE: OnBrowse(); return true;
    case IDC_CAPTURE: OnCapture(); return true;
    case IDC_BATCH: OnModeSwitch(CaptureMode::Batch); return true;
    case IDC_SEAMLESS: OnModeSwitch(CaptureMode::Seamless); return true;
    case IDC_DRIVE: OnDriveChanged(); return true;
    case IDC_MARK_IN: MarkPoint(true); return true;
    case IDC_MARK_OUT: MarkPoint(false); return true;
    case IDC_IN_OFFSET:
    case IDC_OUT_OFFSET: {
        // The index is kept in the member for MarkPoint and written to the profile at once, so it
        // outlasts the dialog even when that is cancelled.
        const int index = ItemAs<QComboBox>(id)->currentIndex();
        (id == IDC_IN_OFFSET ? inOffset_ : outOffset_) = index;
        WritePrivateProfileString("Config", id == IDC_IN_OFFSET ? "InOffset" : "OutOffset",
                                  std::to_string(index).c_str(), host_.capture.Profile());
        return true;
    }
    case kJogCommand: RefreshDeckCaption(); return true;
    case IDC_STOP:
    case IDC_PLAY:
    case IDC_PAUSE:
    case IDC_REWIND:
    case IDC_FORWARD:
    case IDC_PREV:
    // Each of these ids has an entry in the kButtons table, and DeckButton relies on finding it
    // there; a new button has to be added in both places.
    case IDC_NEXT: DeckButton(id); return true;
    default: return false;
    }
}

void CaptureDialog::OnSpin(int id, int position)
{
    // The spin control rests at 0, so its position is the size and direction of one movement, and
    // 0 means that nothing moved.
    if (position == 0)
        return;
    const bool in = id == IDC_IN_SPIN;
    const int edit = in ? IDC_IN : IDC_OUT;
    const long long step = SpinStep(position, flags_.pal, (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0,
                                    (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0);
    // The step is added to the text in the edit, not to the stored point, so digits typed but not
    // yet taken over count too. The sum is formed in 64 bits and then limited: one step down from
    // 0 stays at 0, and a step up at the top does not wrap round to a negative frame.
    const long long value =
        std::clamp<long long>(ParseTimecodeText(ItemText(edit).toStdString(), flags_) + step, 0, 0x7FFFFFFF);
    (in ? in_ : out_) = static_cast<LONG>(value);
    SetItemText(edit, QString::fromStdString(TimecodeText(static_cast<DWORD>(value), flags_)));
    // Back to the middle, so that the next position is again a step of its own and not a running
    // total.
    ItemAs<ui::SpinControl>(id)->SetPosition(0);
}

void CaptureDialog::DeckButton(int id)
{
    if (!Connected())
        return;
    static const std::pair<int, koedit::DeckButton> kButtons[] = {
        {IDC_STOP, DeckButton::Stop},      {IDC_PLAY, DeckButton::Play},       {IDC_PAUSE, DeckButton::Pause},
        {IDC_REWIND, DeckButton::Rewind},  {IDC_FORWARD, DeckButton::Forward}, {IDC_PREV, DeckButton::PrevFrame},
        {IDC_NEXT, DeckButton::NextFrame},
    };
    const auto* b =
        std::find_if(std::begin(kButtons), std::end(kButtons), [id](const auto& p) { return p.first == id; });
    // The codes depend on what the deck is doing, so its mode is read at the moment of the press.
    RunDeckProgram(deck_, ButtonProgram(b->second, deck_.Mode(), extended_));
    RefreshDeckCaption();
}

void CaptureDialog::MarkPoint(bool in)
{
    // The mark buttons are disabled in the seamless mode, but Ctrl+A and Ctrl+S still get here.
    if (mode_ != CaptureMode::Batch)
        return;
    const auto* info = static_cast<const BYTE*>(GetCordaxAddress());
    // The offset index counts from -5 seconds: with index 3 (-2 s) in PAL, tape frame 500 becomes
    // 450. A result of -1 means that the tape position could not be read, and the deck is asked
    // directly below.
    LONG frame = ApplyOffset(ReadTapeFrame(info, flags_), in ? inOffset_ : outOffset_, kOffsetItems, flags_.pal);
    if (frame == -1) {
        // The time code read with waiting, without the offset.
        short h = 0, m = 0, s = 0, f = 0;
        KdvGetTimecodePtr(&h, &m, &s, &f);
        // One unreadable part makes the whole time code worthless, so all parts are set to 0 and
        // the mark falls on frame 0.
        if (h == -1 || m == -1 || s == -1 || f == -1)
            h = m = s = f = 0;
        frame = std::max<LONG>(TimecodeToFrame(h, m, s, f, flags_), 0);
    }
    (in ? in_ : out_) = frame;
    ShowInOut();
}

void CaptureDialog::RefreshDeckCaption()
{
    // After a button or key the speed label of the last shuttle step no longer holds, so the
    // caption goes back to the plain shuttle text. In jog mode the caption is left as it is.
    if (host_.wheel && *host_.shuttleMode)
        SetDeckCaption(" (Shuttle)");
}

void CaptureDialog::ToggleShuttle()
{
    // Leaving the shuttle pauses a deck that is still moving, since the jog that follows works
    // from a pause. Entering the shuttle sends nothing.
    if (*host_.shuttleMode && Connected() && !IsPausedMode(deck_.Mode()))
        RunDeckProgram(deck_, PauseCode(extended_));
    *host_.shuttleMode = !*host_.shuttleMode;
    if (host_.wheel)
        SetDeckCaption(*host_.shuttleMode ? " (Shuttle)" : " (Jog)");
}

void CaptureDialog::RightButton()
{
    // In shuttle mode no jog motion is under way, so a plain pause is enough; in jog mode the jog
    // has to end its own motion and timer.
    if (*host_.shuttleMode) {
        if (Connected() && !IsPausedMode(deck_.Mode()))
            RunDeckProgram(deck_, PauseCode(extended_));
        RefreshDeckCaption();
        return;
    }
    // Without a deck no code can be sent, but a timer left from before the disconnection still has
    // to end.
    if (Connected())
        jog_.Stop();
    else
        StopJogTimer();
}

void CaptureDialog::JogStep(bool forward, DeckJog::Keys keys)
{
    if (captureRunning_ || !Connected())
        return;
    // May itself pause a stopped or winding deck first. The mode it returns is the one to step
    // from; a negative one means no tape or a recording, and the notch is dropped.
    const int mode = StartJogNotch(deck_, extended_);
    if (mode < 0)
        return;
    if (!*host_.shuttleMode) {
        jog_.Step(forward, keys);
        return;
    }
    // Outside this range of modes there is no shuttle step to take, so only the caption is brought
    // up to date.
    if (mode < deck::kModePlaying || mode > 23) {
        SetDeckCaption(" (Shuttle)");
        return;
    }
    // The step and its label come from the same mode reading. The caption is set before the
    // program runs, because a program can contain waits of up to kDeckWaitMs.
    const ShuttleStep step = ShuttleProgram(mode, forward, extended_);
    SetDeckCaption(" (Shuttle" + QString::fromStdString(step.label) + ")");
    RunDeckProgram(deck_, step.codes);
}

// The result goes back through eventFilter: true swallows the key, false lets it go on to the
// control with the focus. The function keys for the deck return false even though they have acted.
bool CaptureDialog::KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier, alt = modifiers & Qt::AltModifier,
               shift = modifiers & Qt::ShiftModifier;
    const bool keypad = modifiers & Qt::KeypadModifier;
    auto button = [this](int id) {
        DeckButton(id);
        return false;
    };
    auto fixed = [this](koedit::DeckButton b) {
        if (Connected())
            RunDeckProgram(deck_, ButtonProgram(b, deck_.Mode(), extended_));
        RefreshDeckCaption();
        return false;
    };
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ctrl && alt && !keypad) {
        ToggleShuttle();
        return true;
    }
    // The capture is queued so that this key event is finished before the modal progress window
    // starts its own event loop.
    if ((key == Qt::Key_C || (key == Qt::Key_3 && keypad)) && ctrl && shift && alt) {
        QMetaObject::invokeMethod(
            this, [this] { OnCapture(); }, Qt::QueuedConnection);
        return true;
    }
    if (ctrl && !alt && !shift) {
        switch (key) {
        case Qt::Key_A: MarkPoint(true); return true;
        case Qt::Key_S: MarkPoint(false); return true;
        case Qt::Key_D: OnAdd(); return true;
        // The third flag marks a key rather than the wheel. Ctrl is held only because it belongs
        // to the shortcut, so it must not count as a jog modifier.
        case Qt::Key_Comma: JogStep(false, {false, false, true}); return true;
        case Qt::Key_Period: JogStep(true, {false, false, true}); return true;
        default: break;
        }
    }
    switch (key) {
    // With Ctrl, F1 to F4 send nothing to the deck and only reset the caption; the one exception
    // is Ctrl+Alt+F2, which toggles between play and pause. From F5 on, Ctrl makes no difference.
    case Qt::Key_F1: return ctrl ? (RefreshDeckCaption(), false) : fixed(DeckButton::Stop);
    case Qt::Key_F2:
        if (ctrl && alt)
            return fixed(DeckButton::PlayPauseToggle);
        return ctrl ? (RefreshDeckCaption(), false) : fixed(DeckButton::Play);
    case Qt::Key_F3: return ctrl ? (RefreshDeckCaption(), false) : fixed(DeckButton::Pause);
    case Qt::Key_F4: return ctrl ? (RefreshDeckCaption(), false) : button(IDC_REWIND);
    case Qt::Key_F5: return button(IDC_FORWARD);
    case Qt::Key_F6: return button(IDC_PREV);
    case Qt::Key_F7: return button(IDC_NEXT);
    case Qt::Key_F8: return fixed(DeckButton::Speed1_10);
    case Qt::Key_F9: return fixed(DeckButton::Speed1_5);
    case Qt::Key_F10: return fixed(DeckButton::SpeedX1);
    case Qt::Key_F11: return fixed(DeckButton::SpeedX2);
    case Qt::Key_F12: return fixed(DeckButton::SpeedX20);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is OK, which waits for a completed capture.
        OnOK();
        // Swallowed even when OnOK did nothing, so that Enter does not also press the button that
        // has the focus.
        return true;
    default: return false;
    }
}

// Installed on the dialog and on its children, so the deck keys and the wheel work wherever the
// focus or the pointer is.
bool CaptureDialog::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        return KeyDown(key->key(), key->modifiers());
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const Qt::KeyboardModifiers m = wheel->modifiers();
        // Turning the wheel towards the user gives a negative angle and steps the tape forward.
        JogStep(wheel->angleDelta().y() < 0, {(m & Qt::ShiftModifier) != 0, (m & Qt::ControlModifier) != 0, false});
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::RightButton)
            RightButton();
        else if (button == Qt::MiddleButton)
            ToggleShuttle();
        // Passed on, so the click still has its usual effect on the control below.
        return false;
    }
    default: return Dialog::eventFilter(watched, event);
    }
}

void CaptureDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == jogTimer_)
        jog_.Tick();
}

} // namespace koedit
