// The transport and in/out buttons below the preview (32827 to 32834):
// each waits for a restart or a deck command in progress, and the deck is
// stopped before the position moves.
#include "kovideo/deckctrl.h"
#include "kovideo/transportrules.h"
#include "mainframe.h"
#include "platform/ui/controls.h"
#include "platform/window.h"
#include "videoview.h"

namespace kovideo {

void CMltVideoView::RegisterTransportCommands()
{
    auto transport = [this](int command, std::function<void()> move) {
        commands_.On(command, [this, move = std::move(move)] {
            if (!TransportTaken(RestartPending(), deckPanel_->Busy()))
                return;
            StopDeckAndWait();
            move();
        });
    };
    transport(32827, [this] {
        if (engine_->IsOpen())
            engine_->GoToFrame(0);
    });
    transport(32832, [this] {
        if (engine_->IsOpen())
            engine_->GoToFrame(engine_->GetFrameCount() - 1);
    });
    transport(32828, [this] {
        const std::optional<LONG> target =
            PreviousMarkTarget(sequence_ != nullptr, in_, out_, engine_->GetCurrentFrame());
        if (target)
            engine_->GoToFrame(*target);
        else
            engine_->GoToFirstFrame();
    });
    transport(32831, [this] {
        const std::optional<LONG> target =
            NextMarkTarget(sequence_ != nullptr, in_, out_, engine_->GetCurrentFrame(), engine_->GetFrameCount());
        if (target)
            engine_->GoToFrame(*target);
        else
            engine_->GoToLastFrame();
    });
    transport(32829, [this] { engine_->StepBackward(32814); });
    transport(32830, [this] { engine_->StepForward(32814); });
    commands_.On(32833, [this] { OnSetIn(); });
    commands_.On(32834, [this] { OnSetOut(); });
}

void CMltVideoView::SetPoint(LONG& point)
{
    point = engine_->GetCurrentFrame();
    const PointSetSteps steps =
        StepsForNewPoint(playRangeSet_ && engine_ == &clipEngine_, engine_->GetState(), engine_->IsPaused());
    if (steps.goToPoint)
        engine_->GoToFrame(point);
    if (steps.resetRange)
        engine_->SetPlayRange(in_, out_);
    if (steps.resumePlay)
        PostMessage(frame_->Hwnd(), WM_COMMAND, 32814, 0);
    const SliderSelection selection = InOutSelection(in_, out_);
    slider_->SetSelection(selection.start, selection.end);
    slider_->update();
    UpdateStatus(true);
}

void CMltVideoView::OnSetIn() { SetPoint(in_); }

void CMltVideoView::OnSetOut() { SetPoint(out_); }

} // namespace kovideo
