/*
 * Adapts the capture board's driver calls to the SearchDeck interface, so that the search threads
 * can drive a deck, read its status and walk through captured frames without calling the driver
 * themselves.
 */
#include "navisearch/jumpdeck.h"

#include "kovacore/kovaapi.h"

#include <atomic>

namespace navi {

namespace {

class BoardDeck : public SearchDeck {
public:
    explicit BoardDeck(std::uint32_t* captureBusy) : captureBusy_(captureBusy) {}
    bool Connected() override { return KdvIsConnectedDV2() != 0; }
    bool Control(DWORD code) override { return KdvDeckControl(code) != 0; }
    const BYTE* InfoBlock() override { return static_cast<const BYTE*>(GetCordaxAddress()); }
    DWORD DeckTimecode() override { return KdvGetTimecode(); }
    void SetCaptureBusy(bool on) override
    {
        // The flag is a plain integer that belongs to the caller and must outlive this deck;
        // atomic_ref makes the store atomic without changing its type. A null pointer means nobody
        // wants to know.
        if (captureBusy_)
            std::atomic_ref<std::uint32_t>(*captureBusy_).store(on ? 1 : 0);
    }

    bool BeginCapture() override { return KdvBeginCapture() && KdvStartCapture(); }
    void EndCapture() override
    {
        KdvStopCapture();
        KdvEndCapture();
    }
    DWORD CapturedFrames() override { return KdvGetCapturedFrame(); }
    const BYTE* CapturedFrame(DWORD n) override { return KdvGetCapturedFrameAddr(n); }
    void ReleaseFrames(DWORD count) override { KdvSetCapturedFrame(count); }

private:
    std::uint32_t* captureBusy_;
};

} // namespace

std::unique_ptr<SearchDeck> BoardSearchDeck(std::uint32_t* captureBusy)
{
    return std::make_unique<BoardDeck>(captureBusy);
}

} // namespace navi
