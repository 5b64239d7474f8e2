// KoVideo's play-list engine: the timeline engine that plays the play list,
// a bridge list or a project as one sequence to the board, and records it
// to tape. It differs from the editor's in how a paused output stops (the
// board's queued count moves on by one instead of a frame being sent again)
// and in silencing the board's periodic notification during a Shift run.
#pragma once

#include "media/mltavi.h"

namespace kovideo {

class CPlayListEngine : public CMltAvi {
public:
    void Stop() override;

protected:
    void OnShiftStep() override;
    void OnShiftRunEnded() override;
};

} // namespace kovideo
