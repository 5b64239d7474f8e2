// The transport and in/out buttons below the preview (ID_PLAY_TOP_FRAME to ID_PLAY_SET_OUT):
// each waits for a restart or a deck command in progress, and the deck is
// stopped before the position moves.
#include "kovideo/commandids.h"
#include "kovideo/deckctrl.h"
#include "kovideo/transportrules.h"
#include "mainframe.h"
#include "platform/ui/controls.h"
#include "platform/window.h"
#include "videoview.h"

namespace kovideo {

void CMltVideoView::RegisterTransportCommands()
{
    // Wraps a move in the checks common to these buttons. They run at each press, not at
    // registration, and a refused press is dropped, not queued. The move itself runs only after
    // the deck has stopped.
    auto transport = [this](int command, std::function<void()> move) {
        commands_.On(command, [this, move = std::move(move)] {
            if (!TransportTaken(RestartPending(), deckPanel_->Busy()))
                return;
            StopDeckAndWait();
            move();
        });
    };
    transport(ID_PLAY_TOP_FRAME, [this] {
        if (engine_->IsOpen())
            engine_->GoToFrame(0);
    });
    transport(ID_PLAY_END_FRAME, [this] {
        if (engine_->IsOpen())
            engine_->GoToFrame(engine_->GetFrameCount() - 1);
    });
    transport(ID_PLAY_PREV_CLIP, [this] {
        // Without a mark to go to, the target is empty and the button goes to the clip's first
        // frame.
        const std::optional<LONG> target =
            PreviousMarkTarget(sequence_ != nullptr, in_, out_, engine_->GetCurrentFrame());
        if (target)
            engine_->GoToFrame(*target);
        else
            engine_->GoToFirstFrame();
    });
    transport(ID_PLAY_NEXT_CLIP, [this] {
        const std::optional<LONG> target =
            NextMarkTarget(sequence_ != nullptr, in_, out_, engine_->GetCurrentFrame(), engine_->GetFrameCount());
        if (target)
            engine_->GoToFrame(*target);
        else
            engine_->GoToLastFrame();
    });
    transport(ID_PLAY_PREV_FRAME, [this] { engine_->StepBackward(ID_PLAY_PAUSE); });
    transport(ID_PLAY_NEXT_FRAME, [this] { engine_->StepForward(ID_PLAY_PAUSE); });
    commands_.On(ID_PLAY_SET_IN, [this] { OnSetIn(); });
    commands_.On(ID_PLAY_SET_OUT, [this] { OnSetOut(); });
}

// The argument refers to in_ or out_ itself, so the new value is already in place where both
// points are used below.
void CMltVideoView::SetPoint(LONG& point)
{
    point = engine_->GetCurrentFrame();
    // The play range counts only if one is set and the clip's own engine is the current one.
    const PointSetSteps steps =
        StepsForNewPoint(playRangeSet_ && engine_ == &clipEngine_, engine_->GetState(), engine_->IsPaused());
    if (steps.goToPoint)
        engine_->GoToFrame(point);
    if (steps.resetRange)
        engine_->SetPlayRange(in_, out_);
    // Posted, not called, so playback resumes only after this method has finished with the slider
    // and the status.
    if (steps.resumePlay)
        PostMessage(frame_->Hwnd(), WM_COMMAND, ID_PLAY_PAUSE, 0);
    // Recomputed from both points, since moving one can change the whole selection.
    const SliderSelection selection = InOutSelection(in_, out_);
    slider_->SetSelection(selection.start, selection.end);
    slider_->update();
    UpdateStatus(true);
}

void CMltVideoView::OnSetIn() { SetPoint(in_); }

void CMltVideoView::OnSetOut() { SetPoint(out_); }

} // namespace kovideo
