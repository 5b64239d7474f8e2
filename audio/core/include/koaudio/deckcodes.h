// Which deck command codes KoAudio sends, and for which transport mode it
// then waits, as tables: the device-independent codes when adjustment 266 is
// set, the device-type codes otherwise.
#pragma once

#include "platform/wintypes.h"

#include <utility>
#include <vector>

namespace koaudio {

// One step of a deck plan: send code (0: send nothing), then wait (at most
// 10 s) while the mode stays one of whileModes or until it is one of
// untilModes; both empty: no wait.
struct DeckStep {
    DeckStep(DWORD sendCode = 0, std::vector<DWORD> whileIn = {}, std::vector<DWORD> untilIn = {})
        : code(sendCode), whileModes(std::move(whileIn)), untilModes(std::move(untilIn))
    {
    }
    DWORD code;
    std::vector<DWORD> whileModes;
    std::vector<DWORD> untilModes;
};
using DeckPlan = std::vector<DeckStep>;

// The plan of a transport command (a koedit::DeckCommand from ID_DECK_STOP to
// ID_DECK_SPEED_X1, ID_DECK_REC or ID_DECK_PLAY_PAUSE) in a mode;
// empty for a command that is none of them.
DeckPlan TransportPlan(int command, DWORD mode, bool avc);

// The jog ladder's next step from the current mode: the codes to send
// (empty: the ladder ends there).
std::vector<DWORD> JogStep(DWORD mode, bool forward, bool avc);

// The codes of a frame-step speed level 0..3 in a direction.
std::vector<DWORD> StepLevelCodes(int level, bool forward, bool avc);

// The pause code that ends frame stepping in a mode: 0 for none.
DWORD StepPauseCode(DWORD mode, bool avc);

// The wheel's frame stepping: each step's level from the time since the
// previous one and the keys, and timer 3's pause half a second after the
// last step.
class DeckStepper {
public:
    struct Keys {
        bool shift = false;
        bool ctrl = false;
    };
    // What a step asks for.
    struct Action {
        bool startTimer = false; // start timer 3 (250 ms)
        bool pauseFirst = false; // bring the deck to playback pause first
        bool reverse = false;    // the step runs against the deck: pause, end stepping
        int level = -1;          // the level to send; -1 nothing
    };
    Action Step(bool forward, DWORD mode, Keys keys, DWORD now, bool timerRunning);
    // Timer 3: true when the deck is to pause now; the timer ends when the
    // state returned to idle.
    bool Tick();
    bool Idle() const { return state_ == 0; }
    void Reset() { state_ = 0; }

private:
    int state_ = 0; // 0 idle, 1 waiting, 2 stepping
    int lastLevel_ = 0;
    DWORD lastTime_ = 0;
};

} // namespace koaudio
