// What the view's transport, in/out and play-list buttons do, decided
// without a display: where the clip-mark buttons go, whether a button is
// taken at all, what setting a point does to a running play, and which
// entry is selected after a delete.
#pragma once

#include "platform/wintypes.h"

#include <optional>

namespace kovideo {

// A transport button is ignored while the preview restarts after a
// hand-over or the deck panel is still sending a command.
inline bool TransportTaken(bool restartPending, bool deckBusy) { return !restartPending && !deckBusy; }

// The position the previous-clip button goes to; nothing means the
// engine's own first frame (a sequence, or neither point set).
std::optional<LONG> PreviousMarkTarget(bool sequence, LONG in, LONG out, LONG current);
// The position the next-clip button goes to; nothing means the engine's own
// last frame.
std::optional<LONG> NextMarkTarget(bool sequence, LONG in, LONG out, LONG current, LONG frameCount);

// The slider's selection for in and out: the range when in < out, else none.
struct SliderSelection {
    LONG start = 0, end = 0;
    bool operator==(const SliderSelection&) const = default;
};
SliderSelection InOutSelection(LONG in, LONG out);

// Setting in or out while the engine has a play range: the engine goes to
// the new point; a play (state 2) gets the new range and, unless paused,
// is started again so that it goes on inside it.
struct PointSetSteps {
    bool goToPoint = false;
    bool resetRange = false;
    bool resumePlay = false;
    bool operator==(const PointSetSteps&) const = default;
};
PointSetSteps StepsForNewPoint(bool hasPlayRange, LONG engineState, bool paused);

// The entry selected after deleting entry `index` of `count`: the next one,
// the one before when the last went; -1 when none is left.
int NeighbourAfterDelete(int index, int count);

} // namespace kovideo
