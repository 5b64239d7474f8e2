// The deck's keys, the same in every program of the suite that drives the
// deck; each program gives its own command numbers for them.
#pragma once

#include "platform/ui/commands.h"
#include "suite/deckcommands.h"

#include <span>

namespace suite {

struct DeckKeyCommands {
    int stop, play, pause, rewind, forward, prevFrame, nextFrame;
    int slow1_10, slow1_5, speedX1, fastX2, fastX20;
    int playPause, stepBack, stepOn, shuttleOrJog, stopShuttle;
};

// The numbers KoEdit and KoAudio share (suite/deckcommands.h).
inline constexpr DeckKeyCommands kEditorDeckKeys = {
    .stop = koedit::ID_DECK_STOP,
    .play = koedit::ID_DECK_PLAY,
    .pause = koedit::ID_DECK_PAUSE,
    .rewind = koedit::ID_DECK_REWIND,
    .forward = koedit::ID_DECK_FORWARD,
    .prevFrame = koedit::ID_DECK_PREV_FRAME,
    .nextFrame = koedit::ID_DECK_NEXT_FRAME,
    .slow1_10 = koedit::ID_DECK_SLOW_1_10,
    .slow1_5 = koedit::ID_DECK_SLOW_1_5,
    .speedX1 = koedit::ID_DECK_SPEED_X1,
    .fastX2 = koedit::ID_DECK_FAST_X2,
    .fastX20 = koedit::ID_DECK_FAST_X20,
    .playPause = koedit::ID_DECK_PLAY_PAUSE,
    .stepBack = koedit::ID_DECK_STEP_BACK,
    .stepOn = koedit::ID_DECK_STEP_ON,
    .shuttleOrJog = koedit::ID_DECK_SHUTTLE_OR_JOG,
    .stopShuttle = koedit::ID_DECK_STOP_SHUTTLE,
};

// The program's own keys followed by the deck's: F1 to F12 for the transport
// and the speeds, Ctrl+Alt+F2 play or pause, Ctrl+comma and Ctrl+period a
// step, Ctrl+Alt+Return shuttle or jog, Ctrl+Alt+Space stop shuttle.
ui::AcceleratorTable WithDeckKeys(std::span<const ui::UiAccel> own, const DeckKeyCommands& deck);

} // namespace suite
