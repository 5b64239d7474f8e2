// KovaPlaybackApi: playback to the DV output through the frame ring, its DIF
// headers, pausing, and the output hold after a playback.
#pragma once

#include "device.h"

#include <atomic>

class KovaPlaybackApi final : public KovaPart<IKovaPlaybackApi> {
public:
    explicit KovaPlaybackApi(KovaDevice& device) : KovaPart(device) {}

    // State changes, under the global lock.
    KovaResult BeginPlayback() override;
    KovaResult StartPlayback() override;
    KovaResult PausePlayback(BOOL pause) override;
    KovaResult StopPlayback() override;
    KovaResult EndPlayback() override;
    KovaResult BeginPlaybackEmpty() override;
    // Frame exchange and the pause field mode, without the lock.
    KovaResult GetPlaybackFrame(DWORD* frames) override;
    KovaResult GetFrameAddr(DWORD frame, BYTE** address) override;
    KovaResult SetPlaybackFrame(DWORD frames) override;
    KovaResult GetPlayPauseMode(DWORD* mode) override;
    KovaResult SetPlayPauseMode(DWORD mode) override;

    // At every open of the device; the first open in the system also resets
    // the play-pause mode.
    void Open(bool first);
    void Close() { open_.store(false); }

    // For callers that hold the global lock (the device's close).
    KovaResult StopPlaybackLocked();
    KovaResult EndPlaybackLocked();
    // Ends the output hold (528): the transmit program stops and the
    // transmit path goes off; with returnToIdle the idle receive starts. The
    // caller holds the global lock.
    KovaResult EndOutputHold(bool returnToIdle);

private:
    // Counts: the frame counts a playback from idle starts with.
    KovaResult Begin(std::uint32_t counts);

    std::atomic<bool> open_{false};
};
