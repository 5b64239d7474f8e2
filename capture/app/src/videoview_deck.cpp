// The view's deck commands: the function keys, the jog and shuttle of the
// wheel and of Ctrl+comma and Ctrl+period, the middle and right buttons.
// Jog and shuttle always use the device-independent codes.
#include "videoview.h"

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

struct DeckKey {
    int command;
    DWORD code;
    bool guarded; // the deck check first, then Stop (32815)
    bool stops;   // Stop first
};
constexpr DeckKey kDeckKeys[] = {
    {32817, 70, true, true},  {32818, 66, false, false}, {32819, 69, false, true}, {32820, 71, false, false},
    {32821, 73, false, false}, {32822, 72, false, false}, {32823, 68, false, false}, {32824, 67, false, false},
    {32844, 87, true, true},  {32845, 88, true, true},   {32846, 89, true, true},  {32847, 90, true, true},
    {32848, 91, true, true},
};
constexpr int kModePlayX1Reverse = 21;
constexpr DWORD kPauseCode = 69, kDeckPauseCode = 5, kPlayCode = 70;

} // namespace

bool DvcproBoard() { return KdvGetAdjustment(264) == 258; }

void CMltVideoView::RegisterDeckCommands()
{
    jog_ = std::make_unique<koedit::DeckJog>(
        boardDeck_, [] { return true; },
        [this](bool run) {
            if (!jogTimer_) {
                jogTimer_ = new QTimer(this);
                jogTimer_->setInterval(static_cast<int>(koedit::DeckJog::kTimerMs));
                connect(jogTimer_, &QTimer::timeout, this, [this] { jog_->Tick(); });
            }
            run ? jogTimer_->start() : jogTimer_->stop();
        });
    jog_->SetDvcproTiming(DvcproBoard);
    for (const DeckKey& key : kDeckKeys)
        commands_.On(key.command, [this, key] {
            if (key.guarded && deckModeCheck_ && deckModeCheck_() != 0)
                return;
            if (key.stops)
                OnStop();
            boardDeck_.Send(key.code);
        });
    commands_.On(32868, [this] {
        const int mode = boardDeck_.Mode();
        boardDeck_.Send(mode == deck::kModePlaying || mode == kModePlayX1Reverse ? kPauseCode : kPlayCode);
    });
    commands_.On(32864, [this] { KeyboardJog(false); });
    commands_.On(32865, [this] { KeyboardJog(true); });
    commands_.On(32866, [this] { MiddleButton(); });
    commands_.On(32867, [this] { RightButton(kDeckPauseCode); });
}

void CMltVideoView::KeyboardJog(bool forward)
{
    if (engine_->GetOutputState() != 0)
        forward ? engine_->StepForward(32814) : engine_->StepBackward(32814);
    else
        JogDeck(forward, {false, false, true});
}

void CMltVideoView::JogDeck(bool forward, koedit::DeckJog::Keys keys)
{
    if (captureRunning_ || !KdvIsConnectedDV2())
        return;
    koedit::JogOrShuttleStep(boardDeck_, *jog_, forward, shuttleWheel_, true, keys);
}

void CMltVideoView::MiddleButton()
{
    if (engine_->GetOutputState() != 0) {
        StartScrub();
        return;
    }
    if (captureRunning_)
        return;
    if (KdvIsConnectedDV2()) {
        if (shuttleWheel_ && !koedit::IsPausedMode(boardDeck_.Mode()))
            koedit::RunDeckProgram(boardDeck_,
                                   koedit::DeckCodes({boardDeck_.Mode() == deck::kModeRewind ? 142u : 138u}));
        shuttleWheel_ = !shuttleWheel_;
    } else {
        shuttleWheel_ = false;
    }
    update();
}

void CMltVideoView::StartScrub()
{
    if (RestartPending() || SearchRunning())
        return;
    if (engine_->GetScrubMode()) {
        WaitForJobEnd();
        return;
    }
    const LONG state = engine_->GetState();
    if (state == kStateCapturing || state == kJobDeckCapture)
        return;
    WaitForJobEnd();
    if (engine_->StartJob(kJobScrub, document_->PathName(), 0, frame_->Hwnd()))
        jobKind_ = kJobScrub;
}

void CMltVideoView::RightButton(DWORD pauseCode)
{
    suppressContextMenu_ = false;
    if (engine_->GetScrubMode()) {
        engine_->AdjustShuttleSpeed(0);
    } else if (shuttleWheel_ && engine_->GetOutputState() == 0) {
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
    if (delta == 0)
        return;
    // A notch towards the user moves forward.
    const bool forward = delta < 0;
    if (engine_->GetOutputState() != 0 || (event->buttons() & Qt::RightButton)) {
        if (event->buttons() & Qt::RightButton)
            suppressContextMenu_ = true;
        forward ? engine_->StepForward(32814) : engine_->StepBackward(32814);
    } else {
        const Qt::KeyboardModifiers held = event->modifiers();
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
        suppressContextMenu_ = false;
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}

} // namespace kovideo
