// Synchronous recording: countdowns in the status block with which the
// interrupt routine starts the material, makes the deck record and pause,
// and pauses the output, frame by frame.
#include "adjustments.h"
#include "board_hw.h"
#include "device.h"

namespace {

constexpr int kSyncRecDelay = 270;  // SRDelay
constexpr int kSyncRecFlying = 271; // SRFlying
// Frames from the start to the earlier of the deck's RECORD and the material.
constexpr std::uint32_t kLeadIn = 192;

} // namespace

KovaResult KovaDevice::SyncRecStart(DWORD frames)
{
    return KovaLockedChange(*this, [this, frames] {
        if (DriverState() != kKovaStatePlaybackBegun)
            return KOVA_E_NO_SESSION;
        const std::int32_t delay = process_.Settings().Current(kSyncRecDelay);
        const auto flying = static_cast<std::uint32_t>(process_.Settings().Current(kSyncRecFlying));
        // B: the material starts; L: the deck records; E: the deck pauses.
        std::uint32_t start = kLeadIn;
        std::uint32_t record = kLeadIn;
        if (delay < 0)
            record = static_cast<std::uint32_t>(kLeadIn - std::int64_t{delay});
        else
            start = static_cast<std::uint32_t>(kLeadIn + std::int64_t{delay});
        const std::uint32_t recordEnd = frames + start + flying;
        if (recordEnd < record)
            return KOVA_E_BAD_ARGUMENT;

        KovaIsrHandshake handshake(Status());
        if (!handshake.Quiet())
            return KOVA_E_HARDWARE;
        KovaStatusBlock& status = Status();
        KovaShared(status.runCountdown).store(start);
        KovaShared(status.pauseCountdown).store(frames + start);
        KovaShared(status.recordCountdown).store(record);
        KovaShared(status.recordPauseCountdown).store(recordEnd < start ? start + 1 : recordEnd);
        Board().HoldFrames(true);
        SetDriverState(kKovaStatePlaying);
        return KOVA_S_OK;
    });
}

KovaResult KovaDevice::SyncRecAbort()
{
    KovaStatusBlock& status = Status();
    KovaShared(status.runCountdown).store(0);
    KovaShared(status.pauseCountdown).store(0);
    KovaShared(status.recordCountdown).store(0);
    KovaShared(status.recordPauseCountdown).store(0);
    return KOVA_S_OK;
}

KovaResult KovaDevice::SetSyncRecDelay(LONG frames)
{
    return process_.Settings().Set(kSyncRecDelay, frames);
}

KovaResult KovaDevice::SetSyncRecPauseFlying(LONG frames)
{
    return process_.Settings().Set(kSyncRecFlying, frames);
}

KovaResult KovaDevice::IsSyncRec(DWORD* running)
{
    if (!running)
        return KOVA_E_BAD_ARGUMENT;
    KovaStatusBlock& status = Status();
    *running = DriverState() == kKovaStatePlaying
               && (KovaShared(status.pauseCountdown).load() != 0 || KovaShared(status.recordPauseCountdown).load() != 0);
    return KOVA_S_OK;
}

KovaResult KovaDevice::SetSyncRecNumFrames(DWORD frames)
{
    syncRecFrames_.store(frames);
    return KOVA_S_OK;
}

KovaResult KovaDevice::SyncRecNoParam()
{
    return SyncRecStart(syncRecFrames_.load());
}
