// The editor's deck control without a window (the information block's
// offsets and the transport mode names are the engine's, media/deckstate.h):
// the deck codes each transport
// button, jog step and shuttle step sends by the deck's transport mode, the
// jog that winds the deck while keys or wheel notches come fast and pauses
// it after them, the waits for a mode (bounded, keeping the user interface
// alive), and the transport mode and deck status texts.
#pragma once

#include "media/deckstate.h"
#include "suite/timecodetext.h"

#include <functional>
#include <string>
#include <vector>

namespace koedit {

// The deck mode - x1 (reverse play), which the engine does not name.
inline constexpr int kModeReverseX1 = 21;
inline constexpr DWORD kDeckWaitMs = 10000;

// What a deck rule does: send a code, or wait (at most kDeckWaitMs) while
// the mode is one of a set or until it is one of a set.
struct DeckAction {
    enum Kind { Send, WaitWhile, WaitUntil } kind;
    DWORD code = 0;
    std::vector<int> modes;
    bool operator==(const DeckAction&) const = default;
};
using DeckProgram = std::vector<DeckAction>;

// Sends of the codes in order.
DeckProgram DeckCodes(std::initializer_list<DWORD> codes);
// PLAY BACK PAUSE or - PLAY BACK PAUSE.
bool IsPausedMode(int mode);

enum class DeckButton {
    Stop,
    Play,
    Pause,
    Rec,
    Rewind,
    Forward,
    PrevFrame,
    NextFrame,
    Speed1_10,
    Speed1_5,
    SpeedX1,
    SpeedX2,
    SpeedX20,
    PlayPauseToggle,
};
// extended: the device API's device-independent codes (adjustment 266).
DeckProgram ButtonProgram(DeckButton button, int mode, bool extended);
// The view's deck commands (DeckCommand) as buttons; false for others.
bool ViewDeckButton(int command, DeckButton* button);

// One shuttle step in the direction by the present mode; the label the
// capture dialog's caption shows (empty: none).
struct ShuttleStep {
    DeckProgram codes;
    std::string label;
};
ShuttleStep ShuttleProgram(int mode, bool forward, bool extended);
// A jog step of speed class 0 (one frame) to 3 (fast).
DeckProgram JogStepProgram(int speedClass, bool forward, bool extended);
// The code that ends a wind: extended by the direction the deck moves in
// (nothing when it does not move), basic the pause.
DeckProgram WindEndProgram(int mode, bool extended);
// The pause before the first jog step: nothing in playback pause; the
// extended pause, or the basic pause and the wait for a pause mode.
DeckProgram JogPauseProgram(int mode, bool extended);
// From STOP, FAST FORWARD and REWIND the deck is brought to a pause before
// a jog step; empty for other modes.
DeckProgram JogStartProgram(int mode, bool extended);

// The deck seen by the rules: its mode, a command with its retries, and a
// wait that keeps the user interface running.
class DeckIo {
public:
    virtual ~DeckIo() = default;
    virtual int Mode() = 0;
    virtual bool Send(DWORD code) = 0;
    // Runs the user interface for about a millisecond.
    virtual void Pump() = 0;
    virtual DWORD Now() = 0;
};
// Runs the actions in order; a wait gives up after kDeckWaitMs and the
// program goes on.
void RunDeckProgram(DeckIo& deck, const DeckProgram& program);

// The jog of the capture dialog and the view: a first notch pauses the deck
// and steps one frame; notches in quick succession wind it faster; a
// notch against a winding deck pauses it; the timer (250 ms) pauses the
// deck between 250 and 500 ms after the last notch.
class DeckJog {
public:
    enum State { Idle = 0, WindingDown = 1, Moving = 2 };
    struct Keys {
        bool shift = false, ctrl = false;
        bool keyboard = false; // a key, not the wheel: Shift and Ctrl do not count
    };
    DeckJog(DeckIo& deck, std::function<bool()> extended, std::function<void(bool run)> timer)
        : deck_(deck), extended_(std::move(extended)), timer_(std::move(timer))
    {
    }
    // On a DVCPRO board (true) a fast notch is one under 70 ms rather than
    // 50, and a slow one 120 ms or more rather than 100.
    void SetDvcproTiming(std::function<bool()> dvcpro) { dvcpro_ = std::move(dvcpro); }
    void Step(bool forward, Keys keys);
    void Tick();
    // The right button: the motion stops and the timer ends.
    void Stop();
    State CurrentState() const { return state_; }
    int SpeedClass() const { return class_; }
    bool TimerRunning() const { return timerRunning_; }
    static constexpr UINT kTimerMs = 250;

private:
    void SetTimer(bool run);

    DeckIo& deck_;
    std::function<bool()> extended_;
    std::function<void(bool run)> timer_;
    std::function<bool()> dvcpro_;
    State state_ = Idle;
    int class_ = 0;
    DWORD lastNotch_ = 0;
    bool timerRunning_ = false;
};

// Before a jog or shuttle notch: -1 (no motion) without a tape or while
// recording; a stopped or winding deck is paused first. The mode the
// notch steps from.
int StartJogNotch(DeckIo& board, bool extended);
// A notch of a view's jog or shuttle wheel: the start above, then a
// shuttle step by the mode the deck is in, or a jog step.
void JogOrShuttleStep(DeckIo& board, DeckJog& jog, bool forward, bool shuttle, bool extended, DeckJog::Keys keys);

// The status bar's deck status text ("PLAY", "PLAY PAUSE", "PAUSE" while
// shuttling ...); empty for unknown values.
const char* DeckStatusText(int status, bool shuttling);
// A deck time code as a frame number; -1 when a part reads 0xFFFF.
LONG DeckTimecodeFrame(short hours, short minutes, short seconds, short frames, VideoFlags flags);

// The tape frame of the board's DV information block: the first stable
// title time code pack, else the deck's last time code; -1 when neither.
LONG ReadTapeFrame(const BYTE* info, VideoFlags flags);
// Mark In and Out: the offset of combo index `index` (of `items`, the
// middle one 0 s) in seconds applied to frame, never below 0; -1 stays.
LONG ApplyOffset(LONG frame, int index, int items, bool pal);

} // namespace koedit
