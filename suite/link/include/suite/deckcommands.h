// The deck commands that KoEdit and KoAudio share, with the same numbers in
// their menus, tool bars and keys and in the deck rules both read them by:
// the transport, the slow and fast speeds, recording, and the jog and
// shuttle keys.
#pragma once

namespace koedit {

enum DeckCommand : int {
    ID_DECK_STOP = 32789,
    ID_DECK_PLAY = 32790,
    ID_DECK_PAUSE = 32791,
    ID_DECK_REWIND = 32792,
    ID_DECK_PREV_FRAME = 32793,
    ID_DECK_NEXT_FRAME = 32794,
    ID_DECK_FORWARD = 32795,
    ID_DECK_SLOW_1_5 = 32796,
    ID_DECK_SLOW_1_10 = 32797,
    ID_DECK_FAST_X2 = 32798,
    ID_DECK_FAST_X20 = 32799,
    ID_DECK_SPEED_X1 = 32800,
    ID_DECK_SYNC_REC = 32812,
    ID_DECK_REC = 32813,
    // The jog keys: a step back or on, shuttle or jog, and stop.
    ID_DECK_STEP_BACK = 32886,
    ID_DECK_STEP_ON = 32887,
    ID_DECK_SHUTTLE_OR_JOG = 32888,
    ID_DECK_STOP_SHUTTLE = 32889,
    ID_DECK_PLAY_PAUSE = 32890,
};

} // namespace koedit
