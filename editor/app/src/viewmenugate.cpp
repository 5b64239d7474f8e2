/*
 * Picks the one answer a context menu request gets from the current state. The first matching test
 * wins, so scrubbing outranks shuttle, wheel and jog.
 */
#include "koedit/viewmenugate.h"

namespace koedit {

namespace {

// "PAUSE" / "PLAY PAUSE" and their reverse forms.
bool PausedStatus(int status) { return status == 10 || status == 14; }

} // namespace

MenuGate ContextMenuGate(const MenuGateState& state)
{
    if (state.scrubbing)
        return MenuGate::StopScrub;
    // A paused shuttle falls through to the wheel and jog tests.
    if (state.shuttleMode && !PausedStatus(state.deckStatus))
        return MenuGate::PauseDeck;
    if (state.rightWheel)
        return MenuGate::Swallow;
    if (state.jogMoving)
        return MenuGate::EndJog;
    return MenuGate::Open;
}

} // namespace koedit
