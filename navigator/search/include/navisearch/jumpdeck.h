// The board as KoNavi's search workers reach it: deck commands, the DV
// information block the driver fills from every received frame, the deck's
// own time code, and the capture-busy word that keeps the other programs
// off the board while a search runs.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <memory>

namespace navi {

inline constexpr DWORD kNoDeckTimecode = 0xFFFFFFFFu;

class SearchDeck {
public:
    virtual ~SearchDeck() = default;
    virtual bool Connected() = 0;
    // One try of a deck code; false when the deck did not take it.
    virtual bool Control(DWORD code) = 0;
    virtual const BYTE* InfoBlock() = 0;
    // hours << 24 | minutes << 16 | seconds << 8 | frames; kNoDeckTimecode for none.
    virtual DWORD DeckTimecode() = 0;
    virtual void SetCaptureBusy(bool on) = 0;
    // Capture into the board's frame ring: frame n is readable once
    // CapturedFrames() is above n, and given back with ReleaseFrames(n + 1).
    virtual bool BeginCapture() = 0;
    virtual void EndCapture() = 0; // stops and ends
    virtual DWORD CapturedFrames() = 0;
    virtual const BYTE* CapturedFrame(DWORD n) = 0;
    virtual void ReleaseFrames(DWORD count) = 0;
};

// The device library's deck; captureBusy: the common memory's capture-busy word.
std::unique_ptr<SearchDeck> BoardSearchDeck(std::uint32_t* captureBusy);

} // namespace navi
