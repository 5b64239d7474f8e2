// Talking to the deck from the user-interface thread: every wait dispatches
// window messages (the wheel dropped) and has a bound, and while one wait runs
// no second deck operation starts (the messages it dispatches may ask for one).
#pragma once

#include "koaudio/deckcodes.h"
#include "kovadrv/deckstatus.h"
#include "media/avithread.h"

#include <functional>

namespace koaudio {

// The deck fields of the DV information block.
struct DeckInfo {
    const BYTE* block = nullptr;
    DWORD Mode() const { return static_cast<DWORD>(kovadrv::ReadDeckStatus(block).mode); }
    bool Stable() const { return kovadrv::ReadDeckStatus(block).Answered(); }
    // The absolute track number; 0x7FFFFF for none.
    DWORD TrackNumber() const { return kovadrv::ReadDeckStatus(block).trackNumber; }
    bool HasPosition() const { return kovadrv::ReadDeckStatus(block).HasPosition(); }
};

class DeckTalk {
public:
    // The engine object's deck sender and mode wait do the talking; cancelled
    // is asked at every pass of the other waits (Esc) and ends them.
    DeckTalk(CAVIThread& engine, DeckInfo info, std::function<bool()> cancelled = {});

    // A deck operation is running (its waits dispatch messages).
    bool Busy() const { return busy_; }
    // KdvDeckControl retried for up to 10 s while dispatching messages;
    // false without a connected DV device, on time-out, or while busy.
    bool Send(DWORD code);
    // Sends a plan's codes with their waits (each at most 10 s).
    bool RunPlan(const DeckPlan& plan);
    // Sends code and waits (at most 20 s) for mode; settled asks the tape
    // position to stand still for more than 500 ms (still codes) or to change
    // more than 10 times (the others).
    bool SendAndAwait(DWORD code, DWORD mode, bool settled, bool avc);
    // Brings a stopped, winding deck to playback pause (each wait at most 10 s).
    bool PauseFromStop(bool avc);

    enum class EndSearch { Found, NoDevice, NoEnd, Cancelled };
    // Finds the end of the recorded part of the tape.
    EndSearch FindTapeEnd(bool avc);

private:
    class Guard;
    bool SendNow(DWORD code);
    bool Await(DWORD code, DWORD mode, bool settled, bool avc);
    // Dispatches messages for ms; false when cancelled.
    bool Pump(DWORD ms);
    // Dispatches until condition or ms passed; false on time-out or cancel.
    bool PumpUntil(const std::function<bool()>& condition, DWORD ms);
    bool WaitModes(const std::vector<DWORD>& whileModes, const std::vector<DWORD>& untilModes);
    EndSearch SearchPass(bool fast, bool& reverse, bool avc);

    CAVIThread& engine_;
    DeckInfo info_;
    std::function<bool()> cancelled_;
    bool busy_ = false;
};

} // namespace koaudio
