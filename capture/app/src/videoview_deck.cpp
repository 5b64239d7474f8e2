// The view's deck commands: the function keys, the jog and shuttle of the
// wheel and of Ctrl+comma and Ctrl+period, the middle and right buttons.
// Jog and shuttle always use the device-independent codes.
#include "videoview.h"

#include "kovideo/commandids.h"
#include "mainframe.h"
#include "videodoc.h"

#include "kovacore/kovaapi.h"
#include "kovideo/deckctrl.h"
#include "media/deckstate.h"
#include "suite/deckcodes.h"

#include <QTimer>
#include <QWheelEvent>

namespace kovideo {

namespace {

// One row for each deck command that sends a fixed code. The guard is tested before the stop, so a
// refused key leaves a running job alone.
struct DeckKey {
    int command;
    DWORD code;
    bool guarded; // the deck check first, then Stop (ID_STOP)
    bool stops;   // Stop first
};
// Play, with both flags set, is checked, stops the view's job and then sends 70; pause skips the
// check but still stops the job; record goes straight to the deck. A command whose code depends on
// the deck's mode does not fit here and gets its own handler below.
constexpr DeckKey kDeckKeys[] = {
    {ID_DECK_PLAY, 70, true, true},     {ID_DECK_STOP, 66, false, false},       {ID_DECK_PAUSE, 69, false, true},
    {ID_DECK_RECORD, 71, false, false}, {ID_DECK_PREV_FRAME, 73, false, false}, {ID_DECK_NEXT_FRAME, 72, false, false},
    {ID_DECK_REWIND, 68, false, false}, {ID_DECK_FORWARD, 67, false, false},    {ID_DECK_SLOW_1_10, 87, true, true},
    {ID_DECK_SLOW_1_5, 88, true, true}, {ID_DECK_SPEED_X1, 89, true, true},     {ID_DECK_FAST_X2, 90, true, true},
    {ID_DECK_FAST_X20, 91, true, true},
};
constexpr int kModePlayX1Reverse = 21;
// Two pause codes are in use: 69 from the pause command, the play/pause toggle and the right mouse
// button, and 5 from the stop-shuttle command, which hands it to RightButton.
constexpr DWORD kPauseCode = 69, kDeckPauseCode = 5, kPlayCode = 70;

} // namespace

bool DvcproBoard() { return KdvGetAdjustment(264) == 258; }

// Must run before any wheel, key or button event reaches the deck code, because JogDeck and
// RightButton use jog_ without testing it.
void CMltVideoView::RegisterDeckCommands()
{
    jog_ = std::make_unique<koedit::DeckJog>(
        boardDeck_, [] { return true; },
        [this](bool run) {
            // The timer is made at the first request and then reused. The view is its parent, so
            // Qt deletes it with the view, and each timeout drives one Tick of the jog.
            if (!jogTimer_) {
                jogTimer_ = new QTimer(this);
                jogTimer_->setInterval(static_cast<int>(koedit::DeckJog::kTimerMs));
                connect(jogTimer_, &QTimer::timeout, this, [this] { jog_->Tick(); });
            }
            run ? jogTimer_->start() : jogTimer_->stop();
        });
    // The function itself is handed over, not its result, so the jog can ask the board when it
    // needs the answer.
    jog_->SetDvcproTiming(DvcproBoard);
    for (const DeckKey& key : kDeckKeys)
        commands_.On(key.command, [this, key] {
            // With no check installed the command passes; with one, any value other than 0 refuses
            // it.
            if (key.guarded && deckModeCheck_ && deckModeCheck_() != 0)
                return;
            // The view's own job and output end before the code goes out, so the deck does not
            // start to run against a playback of the view.
            if (key.stops)
                OnStop();
            boardDeck_.Send(key.code);
        });
    // The code depends on what the deck is doing now. Playing forward or in mode 21 sends 69; any
    // other mode, pause included, sends 70.
    commands_.On(ID_DECK_PLAY_PAUSE, [this] {
        const int mode = boardDeck_.Mode();
        boardDeck_.Send(mode == deck::kModePlaying || mode == kModePlayX1Reverse ? kPauseCode : kPlayCode);
    });
    commands_.On(ID_DECK_STEP_BACK, [this] { KeyboardJog(false); });
    commands_.On(ID_DECK_STEP_ON, [this] { KeyboardJog(true); });
    commands_.On(ID_DECK_SHUTTLE_OR_JOG, [this] { MiddleButton(); });
    commands_.On(ID_DECK_STOP_SHUTTLE, [this] { RightButton(kDeckPauseCode); });
}

// With output on, a step moves the engine's picture; without it, the step goes to the deck. The
// third key flag marks the step as coming from the keyboard, and the wheel passes false there.
void CMltVideoView::KeyboardJog(bool forward)
{
    if (engine_->GetOutputState() != 0)
        forward ? engine_->StepForward(ID_PLAY_PAUSE) : engine_->StepBackward(ID_PLAY_PAUSE);
    else
        JogDeck(forward, {false, false, true});
}

// Keyboard and wheel steps to the deck both pass through here, so this one test keeps them off a
// deck that is being captured from or is not connected.
void CMltVideoView::JogDeck(bool forward, koedit::DeckJog::Keys keys)
{
    if (captureRunning_ || !KdvIsConnectedDV2())
        return;
    // The wheel mode goes along with the step, so the same notch or key press jogs or shuttles
    // depending on what MiddleButton last set.
    koedit::JogOrShuttleStep(boardDeck_, *jog_, forward, shuttleWheel_, true, keys);
}

// While the engine has output the button starts or ends scrubbing; otherwise it switches the wheel
// between jog and shuttle.
void CMltVideoView::MiddleButton()
{
    if (engine_->GetOutputState() != 0) {
        StartScrub();
        return;
    }
    if (captureRunning_)
        return;
    if (KdvIsConnectedDV2()) {
        // Only leaving shuttle mode with the deck still moving sends a program: 142 when the deck
        // is rewinding, 138 in other modes. Entering the mode, or leaving it with a paused deck,
        // sends nothing.
        if (shuttleWheel_ && !koedit::IsPausedMode(boardDeck_.Mode()))
            koedit::RunDeckProgram(boardDeck_,
                                   koedit::DeckCodes({boardDeck_.Mode() == deck::kModeRewind ? 142u : 138u}));
        shuttleWheel_ = !shuttleWheel_;
    } else {
        // Without a deck the mode is forced off instead of toggled, so it cannot linger until a
        // deck is connected.
        shuttleWheel_ = false;
    }
    update();
}

// Works as a toggle: a running scrub is ended, otherwise whatever job runs is ended and a scrub
// started on the document's file.
void CMltVideoView::StartScrub()
{
    if (RestartPending() || SearchRunning())
        return;
    if (engine_->GetScrubMode()) {
        WaitForJobEnd();
        return;
    }
    const LONG state = engine_->GetState();
    // Capture states are turned away before the wait below, because WaitForJobEnd would end the
    // capture.
    if (state == kStateCapturing || state == kJobDeckCapture)
        return;
    WaitForJobEnd();
    if (engine_->StartJob(kJobScrub, document_->PathName(), 0, frame_->Hwnd()))
        jobKind_ = kJobScrub;
}

// Tries three cases in order: a scrub has its speed set to 0, a deck under the shuttle wheel is
// paused, a running jog is stopped. The menu flag is reset on each press, so an earlier press does
// not swallow this one's menu.
void CMltVideoView::RightButton(DWORD pauseCode)
{
    suppressContextMenu_ = false;
    if (engine_->GetScrubMode()) {
        engine_->AdjustShuttleSpeed(0);
    } else if (shuttleWheel_ && engine_->GetOutputState() == 0) {
        // A deck that is already paused gets no second pause code, yet the menu is still held
        // back, since the press belonged to the shuttle.
        if (!koedit::IsPausedMode(boardDeck_.Mode()))
            boardDeck_.Send(pauseCode);
        suppressContextMenu_ = true;
    } else if (jog_->CurrentState() != koedit::DeckJog::Idle) {
        jog_->Stop();
    }
}

void CMltVideoView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely sideways scroll has no vertical part and is left unaccepted.
    if (delta == 0)
        return;
    // A notch towards the user moves forward.
    const bool forward = delta < 0;
    // Holding the right button makes the wheel step the engine even with no output. That press was
    // then part of the gesture, so the context menu it would bring is held back.
    if (engine_->GetOutputState() != 0 || (event->buttons() & Qt::RightButton)) {
        if (event->buttons() & Qt::RightButton)
            suppressContextMenu_ = true;
        forward ? engine_->StepForward(ID_PLAY_PAUSE) : engine_->StepBackward(ID_PLAY_PAUSE);
    } else {
        const Qt::KeyboardModifiers held = event->modifiers();
        // Shift and Ctrl held at the notch are passed on for the jog or shuttle to interpret.
        JogDeck(forward, {(held & Qt::ShiftModifier) != 0, (held & Qt::ControlModifier) != 0, false});
    }
    event->accept();
}

void CMltVideoView::mousePressEvent(QMouseEvent* event)
{
    // A press that a child button let through is not the view's own.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        LeftButton();
    else if (event->button() == Qt::MiddleButton)
        MiddleButton();
    else if (event->button() == Qt::RightButton)
        RightButton(kPauseCode);
    QWidget::mousePressEvent(event);
}

void CMltVideoView::contextMenuEvent(QContextMenuEvent* event)
{
    // Swallowed after a right-button deck action and while scrubbing.
    if (engine_->GetScrubMode() || suppressContextMenu_) {
        // The flag covers one menu event only; the next right click is judged afresh.
        suppressContextMenu_ = false;
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}

} // namespace kovideo
