// The position slider: steps, pages, drags and ends of the clip, with the
// playback that a slider action interrupted resumed afterwards.
#include "videoview.h"

#include "kovideo/commandids.h"
#include "kovideo/deckctrl.h"
#include "mainframe.h"
#include "platform/window.h"
#include "platform/winmsg.h"

#include <algorithm>

namespace kovideo {

void CMltVideoView::OnPositionScroll(WORD code, int position, bool fromSlider)
{
    // Nothing moves while a restart is pending or no clip is open.
    if (restartTimer_ || !engine_->IsOpen())
        return;
    // State, pause flag and frame are read before the deck is stopped and the position moves, so
    // they describe what the slider action interrupted.
    LONG state = EngineState();
    bool paused = engine_->IsPaused() != 0;
    const LONG current = engine_->GetCurrentFrame();
    deckPanel_->StopDeckIfRunning(true);
    switch (code) {
    case SB_LINELEFT:
    case SB_LINERIGHT:
        if (state == kJobScrub) {
            engine_->AdjustShuttleSpeed(code == SB_LINELEFT ? -1 : 1);
            break;
        }
        code == SB_LINELEFT ? engine_->StepBackward(ID_PLAY_PAUSE) : engine_->StepForward(ID_PLAY_PAUSE);
        UpdateRecordingInfo(engine_->GetCurrentFrame(), true);
        break;
    case SB_PAGELEFT:
    case SB_PAGERIGHT: {
        const LONG step = code == SB_PAGELEFT ? -slider_->pageStep() : slider_->pageStep();
        // Paging back stops at the start: from frame 10 with a page of 30, 10 - 30 gives -20,
        // which becomes 0.
        engine_->GoToFrame(std::clamp<LONG>(current + step, 0, engine_->GetFrameCount()));
        break;
    }
    case SB_THUMBTRACK:
        // Only the first message of a drag saves the state; later ones would store what the drag's
        // own seeks left behind.
        if (!sliderDrag_)
            sliderDrag_ = std::pair{state, paused};
        // A cleared state keeps the test at the end from resuming playback in mid-drag; the
        // release puts the saved one back.
        state = 0;
        paused = false;
        engine_->GoToFrame(position);
        break;
    case SB_THUMBPOSITION:
        if (sliderDrag_) {
            std::tie(state, paused) = *sliderDrag_;
            sliderDrag_.reset();
        }
        engine_->GoToFrame(position);
        break;
    case SB_LEFT: engine_->GoToFirstFrame(); break;
    case SB_RIGHT: engine_->GoToLastFrame(); break;
    default: break;
    }
    if (fromSlider && state == kJobPlay && !paused)
        PostMessage(frame_->Hwnd(), WM_COMMAND, ID_PLAY_PAUSE, 0);
}

} // namespace kovideo
