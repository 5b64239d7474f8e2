// What a right click on the view does before any context menu opens: a
// scrub, a shuttling deck, a turn of the wheel with the right button held
// and a running jog each take the click for themselves. No display.
#pragma once

namespace koedit {

struct MenuGateState {
    bool scrubbing = false;   // the timeline engine's scrub job runs
    bool shuttleMode = false; // the view's deck jog is in shuttle mode
    int deckStatus = 0;       // the deck status byte of the DV information block
    bool rightWheel = false;  // the wheel turned while the right button was held
    bool jogMoving = false;   // the jog's wind-down state is set
};

enum class MenuGate {
    Open,       // the menu opens
    StopScrub,  // the scrub speed goes to 0
    PauseDeck,  // the shuttling deck gets the pause code
    Swallow,    // the click only clears the right-wheel flag
    EndJog,     // the jog ends with its end code and its timer stops
};

MenuGate ContextMenuGate(const MenuGateState& state);

} // namespace koedit
