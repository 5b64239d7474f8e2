/*
 * Turns the drag of a slider that springs back to the middle into deck speeds, forward to the
 * right and backward to the left. DeckSlider passes each thumb position to DeckSliderLogic::Moved
 * and puts the thumb where the returned value says. The first move only pauses the deck and opens
 * the drag, later moves send speeds, and Released pauses again. BoardDeck supplies the real deck,
 * clock and event handling that RunDeckProgram needs.
 */
#include "suite/deckslider.h"

#include "kovadrv/deckstatus.h"
#include "kovacore/kovaapi.h"
#include "media/deckstate.h"
#include "platform/timer.h"
#include "platform/ui/controls.h"
#include "platform/window.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>

namespace koedit {

namespace {

constexpr DWORD kAdjustExtendedCodes = 266;

bool ReverseOrStill(int m) { return m == deck::kModeRewind || m == deck::kModeSearchReverse || (m >= 18 && m <= 23); }

// The pause a drag starts and ends with.
DeckProgram DragPause(int m, bool extended)
{
    if (IsPausedMode(m))
        return {};
    // The extended pause has one code for each direction: mode 20 gets 142, mode 7 gets 138.
    if (extended)
        return DeckCodes({ReverseOrStill(m) ? 142u : 138u});
    return DeckCodes({5});
}

} // namespace

int BoardDeck::Mode()
{
    return kovadrv::ReadDeckStatus(static_cast<const BYTE*>(GetCordaxAddress())).mode;
}

bool BoardDeck::Send(DWORD code) { return sender_.SendDeckCommand(code) != FALSE; }

// Called over and over while a program waits. The 1 ms sleep keeps that loop from taking a whole
// processor core, and event handlers can run in the middle of a program.
void BoardDeck::Pump()
{
    PumpOneMessage();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QThread::usleep(1000);
}

DWORD BoardDeck::Now() { return timeGetTime(); }

bool BoardDeck::Extended() { return KdvGetAdjustment(kAdjustExtendedCodes) != 0; }

void DeckSliderLogic::Run(const DeckProgram& program, bool notify)
{
    RunDeckProgram(deck_, program);
    if (notify && notify_)
        notify_();
}

int DeckSliderLogic::Moved(int p)
{
    const int m = deck_.Mode();
    const bool ext = extended_();
    const DWORD input = input_();
    if (!dragging_) {
        if (m == deck::kModeNoTape || m == deck::kModeRecording || m == deck::kModeRecordPause)
            return p;
        // The basic codes reach a pause from these modes only through play, so both changes are
        // waited for.
        if (!ext && (m == deck::kModeStopped || m == deck::kModeWindForward || m == deck::kModeRewind))
            Run({{DeckAction::Send, 4, {}},
                 {DeckAction::WaitUntil, 0, {deck::kModePlaying}},
                 {DeckAction::Send, 5, {}},
                 {DeckAction::WaitUntil, 0, {deck::kModeForwardPause}}},
                true);
        else if (!IsPausedMode(m))
            Run(DragPause(m, ext), true);
        // Remembers the input so that a later move can tell whether another one was chosen during
        // the drag.
        dragInput_ = input;
        dragging_ = true;
        return p;
    }
    // The range goes by mode number, so the modes between the two names end the drag as well.
    // Returning 0 sends the thumb back to the middle, and no code is sent.
    if ((m >= deck::kModeNoTape && m <= deck::kModeRecordPause) || input != dragInput_) {
        dragging_ = false;
        return 0;
    }
    if (ext) {
        static const DWORD kCodes[] = {151, 150, 149, 148, 147, 0, 143, 140, 135, 141, 145};
        // Position -5 reads entry 0, code 151; position 2 reads entry 7, code 140. The 0 in the
        // middle stands for pause.
        const DWORD code = kCodes[std::clamp(p, -5, 5) + 5];
        if (code != 0)
            Run(DeckCodes({code}), true);
        else if (!IsPausedMode(m))
            Run(DragPause(m, true), true);
        return p;
    }
    const int a = std::min(std::abs(p), 5);
    if (a == 0) {
        Run(DragPause(m, false), false);
        return p;
    }
    // Indexed by distance from the middle: -2 sends 10 then 9. Entry 3 is unused, since normal
    // speed has its own codes below.
    static const DWORD kSpeed[] = {0, 11, 10, 0, 13, 14};
    const DWORD direction = p < 0 ? 9 : 8;
    if (a == 3)
        Run(p < 0 ? DeckCodes({12, 9}) : DeckCodes({4}), true);
    else
        Run(DeckCodes({kSpeed[a], direction}), true);
    return p;
}

void DeckSliderLogic::Released()
{
    if (!dragging_)
        return;
    dragging_ = false;
    const int m = deck_.Mode();
    if (!IsPausedMode(m))
        Run(DragPause(m, extended_()), true);
}

DeckSlider::DeckSlider(QWidget* parent)
    : QWidget(parent), logic_(
                           deck_, [] { return BoardDeck::Extended(); }, [] { return KdvGetConnectedDV(); },
                           [this] {
                               if (notify_)
                                   notify_();
                           }),
      track_(new ui::Trackbar(this))
{
    setWindowTitle("DeckJog");
    setObjectName("DeckJog");
    // Moved has a code for exactly these eleven positions, so a wider range would need longer
    // tables there.
    track_->setRange(-5, 5);
    track_->setTickInterval(1);
    track_->setValue(0);
    QObject::connect(track_, &QSlider::sliderMoved, this, [this](int position) {
        const int stand = logic_.Moved(position);
        if (stand != position)
            track_->setValue(stand);
    });
    QObject::connect(track_, &QSlider::sliderReleased, this, [this] {
        logic_.Released();
        track_->setValue(0);
    });
}

void DeckSlider::resizeEvent(QResizeEvent*) { track_->setGeometry(rect()); }

} // namespace koedit
