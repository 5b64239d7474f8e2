// What deck control and deck-driven capture read of the deck: its mode and
// answer bits in the board's DV information block, its absolute track
// number, and which of the two command sets the deck is driven with.
#pragma once

#include "media/devicelink.h"
#include "media/timecode.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace deck {

// The deck's mode (the information block's mode byte) as the applications'
// status lines name it; empty for a mode without a name.
std::string DeckModeName(DWORD mode);

// When a monitored input frame's sound plays, by the deck's mode: always in
// the play-like modes, at stop and eject only while a stream runs, paused
// only for a frame whose time code differs from the last one heard.
enum class InputSound { Silent, Plays, WhileStreamRuns, WhenTimecodeChanges };
InputSound InputSoundRule(DWORD mode);

// Nonzero: the device-independent AV/C command codes (128-151); 0: the codes
// chosen by the connected device's type.
constexpr DWORD kAdjustAvcCommands = 266;
// Frames the deck is stepped before a synchronous recording (signed).
constexpr DWORD kAdjustSyncRecTiming = 272;
constexpr DWORD kDvcproFormat = 258;

// Where the DV information block keeps the deck's state.
constexpr DWORD kInfoTrackNumber = 584;
constexpr DWORD kInfoDeckMode = 590;
constexpr DWORD kInfoDeckStatus = 606;
// Status bits: the deck has answered since the last command (cleared when
// one is sent); the bit the device-type commands wait for.
constexpr BYTE kStatusAnswered = 0x40;
constexpr BYTE kStatusDeviceReady = 0x01;
constexpr DWORD kNoTrack = 0x7FFFFF;
// The board keeps sending the last frame after a playback.
constexpr DWORD kDriverOutputHold = 528;

// Deck modes.
constexpr LONG kModeNoTape = 1;
constexpr LONG kModeStopped = 2;
constexpr LONG kModeWindForward = 3;
constexpr LONG kModeRewind = 4;
constexpr LONG kModeRecording = 5;
constexpr LONG kModeRecordPause = 6;
constexpr LONG kModePlaying = 7;
constexpr LONG kModeSearchForward = 8;
constexpr LONG kModeSearchReverse = 9;
constexpr LONG kModeForwardPause = 10;
constexpr LONG kModeReversePause = 14;
constexpr LONG kModeSearchForwardSlower = 17;
constexpr LONG kModeReversePlaying = 21;
constexpr LONG kModeSearchReverseSlower = 23;

// Device-independent command codes.
constexpr DWORD kAvcStop = 130;
constexpr DWORD kAvcWindForward = 131;
constexpr DWORD kAvcRewind = 132;
constexpr DWORD kAvcRecordPause = 134;
constexpr DWORD kAvcPlay = 135;
constexpr DWORD kAvcSearchForward = 136;
constexpr DWORD kAvcSearchReverse = 137;
constexpr DWORD kAvcForwardPause = 138;
constexpr DWORD kAvcNextFrame = 139;
constexpr DWORD kAvcReversePause = 142;
constexpr DWORD kAvcSearchForwardSlower = 145;
constexpr DWORD kAvcPreviousFrame = 146;
constexpr DWORD kAvcReversePlay = 149;
constexpr DWORD kAvcSearchReverseSlower = 151;
// Codes of the 64-91 group that stop whatever the deck does, and step back.
constexpr DWORD kStopAnyMode = 66;
constexpr DWORD kStepBack = 73;
// Device-type codes of the 0-14 group.
constexpr DWORD kTypeStop = 2;
constexpr DWORD kTypeRecord = 3;
constexpr DWORD kTypePlay = 4;
constexpr DWORD kTypePause = 5;
constexpr DWORD kTypeWindForward = 6;
constexpr DWORD kTypeRewind = 7;
constexpr DWORD kTypeSearchForward = 8;
constexpr DWORD kTypeSearchReverse = 9;
constexpr DWORD kTypeSearchPrefix = 14;

inline bool UsesAvcCommands() { return EngineGetAdjustment(kAdjustAvcCommands) != 0; }
inline bool IsDvcpro() { return EngineGetAdjustment(kAdjustDvFormat) == kDvcproFormat; }
inline DWORD StopCode() { return UsesAvcCommands() ? kAvcStop : kTypeStop; }

// The driver writes these bytes while the engine reads them.
inline BYTE InfoByte(DWORD offset)
{
    BYTE* info = EngineInfoBlock();
    return info ? std::atomic_ref<BYTE>(info[offset]).load(std::memory_order_relaxed) : 0;
}
inline LONG Mode() { return InfoByte(kInfoDeckMode); }
inline BYTE Status() { return InfoByte(kInfoDeckStatus); }
inline bool Answered() { return (Status() & kStatusAnswered) != 0; }
inline bool IsMoving(LONG mode) { return mode >= kModePlaying && mode <= kModeSearchReverseSlower; }

// A cued capture that has taken every frame while its deck stands (stopped,
// or without tape) this long has run off the tape's end: no frame comes any
// more, and frames still on their way arrive well within the wait.
class RunOffWatch {
public:
    // True once the deck has stood the whole wait; while it moves, false.
    bool RanOut()
    {
        const LONG mode = Mode();
        if (mode != kModeStopped && mode != kModeNoTape) {
            since_.reset();
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!since_)
            since_ = now;
        return now - *since_ >= kWait;
    }
    // A frame came: the wait begins again.
    void FrameCame() { since_.reset(); }

private:
    static constexpr std::chrono::milliseconds kWait{500};
    std::optional<std::chrono::steady_clock::time_point> since_;
};

// Bits 1-23 of the track number word; kNoTrack when none.
inline DWORD BoardTrackNumber()
{
    const BYTE* info = EngineInfoBlock();
    if (!info)
        return kNoTrack;
    BYTE word[4];
    CopyUntilStable(word, info + kInfoTrackNumber, sizeof word);
    return ((word[0] | word[1] << 8 | word[2] << 16 | DWORD(word[3]) << 24) >> 1) & kNoTrack;
}

} // namespace deck
