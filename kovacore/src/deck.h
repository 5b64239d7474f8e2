// KovaDeckApi: the deck on the 1394 bus: input channel, connection, deck
// mode and DV format, deck commands through the AV/C mailbox, time code.
#pragma once

#include "device.h"

#include <atomic>

class KovaDeckApi final : public KovaPart<IKovaDeckApi> {
public:
    explicit KovaDeckApi(KovaDevice& device) : KovaPart(device) {}

    // Under the global lock.
    KovaResult SetChannel(DWORD channel) override;
    KovaResult GetChannel(DWORD* channel) override;
    KovaResult GetAbsoluteTrackNo(DWORD* track) override;
    KovaResult GetDeckMode(DWORD* mode) override;
    KovaResult IsConnected(DWORD* connected) override;
    KovaResult IsConnectedNow(DWORD* connected) override;
    KovaResult GetTimecode(KovaWaitCallback callback, DWORD* packed) override;
    KovaResult GetTimecodeParts(KovaWaitCallback callback, short* hours, short* minutes, short* seconds,
                                short* frames) override;
    // Under the global lock.
    KovaResult DeckControl(DWORD code) override;
    KovaResult GetDvFormat(DWORD* format) override;
    KovaResult IsStreamRunning(DWORD* running) override;
    KovaResult WaitTimecode(KovaWaitCallback callback, DWORD_PTR user, DWORD timeoutMs, DWORD* packed) override;
    KovaResult WaitTimecodeParts(KovaWaitCallback callback, DWORD_PTR user, DWORD timeoutMs, short* hours,
                                 short* minutes, short* seconds, short* frames) override;

    // Stores the channel, ends an output hold (back to the idle receive) and
    // tells the driver which port holds the AV/C target; the caller holds
    // the lock.
    KovaResult ApplyChannel(DWORD channel);
    DWORD Channel() const { return channel_.load(); }

private:
    std::uint8_t InfoByte(std::size_t offset) const;
    // The deck mode code of the information block, 0 (none) when out of range.
    std::uint8_t DeckMode() const;

    std::atomic<DWORD> channel_{1};
};

// The driver's time-code value (four BCD bytes, frames first) as decimal
// bytes; -1 (none) stays as it is.
DWORD KovaDecodeTimecode(std::uint32_t bcd);
