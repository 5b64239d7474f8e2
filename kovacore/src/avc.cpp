#include "avc.h"

#include "platform/sharedlock.h"
#include "platform/timer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kMaxFrameBytes = sizeof(AvcFrame::words);

constexpr std::uint8_t kResponseNotImplemented = 0x08;
constexpr std::uint8_t kResponseRejected = 0x0A;
constexpr std::uint8_t kDeckFlagsStable = 0x40;

constexpr std::uint32_t kLockPollMs = 20;
constexpr std::uint32_t kPostLockTimeoutMs = 1000;
constexpr DWORD kIsrWaitMs = 1000;
// The driver counts a transaction's time-out in frame periods. Past the
// longest period per count and a margin, the library gives up itself: the
// driver no longer runs, or a time-out of 0 that it never counts down.
constexpr std::uint64_t kPeriodBoundMs = 40;
constexpr std::uint64_t kDeadlineMarginMs = 2000;

// The writer flag raised for the object's life, with the interrupt routine's
// run in progress waited out: no run then touches the mailbox until it goes.
class MailboxWriter {
public:
    explicit MailboxWriter(KovaStatusBlock& status) : status_(status)
    {
        KovaShared(status_.commandWriterBusy).store(1);
        const DWORD start = timeGetTime();
        while (KovaShared(status_.isrBusy).load() != 0 && timeGetTime() - start < kIsrWaitMs)
            Sleep(0);
    }
    ~MailboxWriter() { KovaShared(status_.commandWriterBusy).store(0); }
    MailboxWriter(const MailboxWriter&) = delete;
    MailboxWriter& operator=(const MailboxWriter&) = delete;

private:
    KovaStatusBlock& status_;
};

// The length goes last: a slot with its length set holds a whole frame.
void StoreFrame(AvcFrame& to, const AvcFrame& from)
{
    for (std::size_t i = 0; i < std::size(from.words); ++i)
        KovaShared(to.words[i]).store(from.words[i]);
    KovaShared(to.length).store(from.length);
}

AvcFrame LoadFrame(AvcFrame& from)
{
    AvcFrame frame{};
    frame.length = KovaShared(from.length).load();
    for (std::size_t i = 0; i < std::size(frame.words); ++i)
        frame.words[i] = KovaShared(from.words[i]).load();
    return frame;
}

class SharedLockHold {
public:
    explicit SharedLockHold(std::uint32_t& word) : word_(word) {}
    ~SharedLockHold() { SharedLockRelease(&word_); }
    SharedLockHold(const SharedLockHold&) = delete;
    SharedLockHold& operator=(const SharedLockHold&) = delete;

private:
    std::uint32_t& word_;
};

// Puts a command into the empty command slot under the post lock (waited
// for up to waitMs), then has `also` note what goes with it, still under the
// lock; false when the slot holds a command or the lock stays taken. The slot
// is looked at before the writer flag goes up: while it is up the driver
// sends nothing, and the slot would never empty.
template <class Also>
bool PostCommand(KovaDevice& device, const AvcFrame& command, DWORD waitMs, Also also)
{
    KovaSharedSection& shared = device.Shared();
    KovaStatusBlock& status = device.Status();
    if (KovaShared(status.commandSlot.length).load() != 0
        || SharedLockAcquire(&shared.avcPostLock, waitMs) == SharedLockResult::TimedOut)
        return false;
    SharedLockHold post(shared.avcPostLock);
    MailboxWriter writer(status);
    if (KovaShared(status.commandSlot.length).load() != 0)
        return false;
    StoreFrame(status.commandSlot, command);
    also(status);
    return true;
}

} // namespace

AvcFrame KovaAvcFrame(std::span<const std::uint8_t> wire)
{
    AvcFrame frame{};
    const std::size_t n = std::min(wire.size(), kMaxFrameBytes);
    frame.length = static_cast<std::uint32_t>(n);
    for (std::size_t i = 0; i < n; ++i)
        frame.words[i / 4] |= std::uint32_t{wire[i]} << (24 - 8 * (i % 4));
    return frame;
}

std::uint8_t KovaAvcByte(const AvcFrame& frame, std::size_t position)
{
    return static_cast<std::uint8_t>(frame.words[position / 4] >> (24 - 8 * (position % 4)));
}

bool KovaPostDeckCommand(KovaDevice& device, const AvcFrame& frame)
{
    return PostCommand(device, frame, kPostLockTimeoutMs, [&device](KovaStatusBlock& status) {
        KovaShared(status.deckModePrediction).store(1);
        // The stable flag of the deck mode goes until the deck reports again.
        auto* info = reinterpret_cast<std::uint8_t*>(&device.InfoBlock());
        KovaShared(info[KOVA_INFO_COPY_DECK_FLAGS]).fetch_and(static_cast<std::uint8_t>(~kDeckFlagsStable));
    });
}

KovaResult KovaAvcTransaction(KovaDevice& device, KovaWaitCallback callback, DWORD_PTR user, DWORD timeout,
                              const AvcFrame& command, AvcFrame* response)
{
    KovaStatusBlock& status = device.Status();
    if (KovaShared(status.connected).load() == 0)
        return KOVA_E_NO_DEVICE;
    KovaSharedSection& shared = device.Shared();
    // The transaction fields serve one transaction at a time, in every
    // process; a caller waits its turn (each one's wait is bounded below).
    while (SharedLockAcquire(&shared.avcTransactionLock, kLockPollMs) == SharedLockResult::TimedOut) {
        if (callback && !callback(user))
            return KOVA_E_ABANDONED;
    }
    SharedLockHold transaction(shared.avcTransactionLock);

    const DWORD start = timeGetTime();
    const std::uint64_t limit = timeout * kPeriodBoundMs + kDeadlineMarginMs;
    auto keepWaiting = [&]() -> KovaResult {
        if (callback && !callback(user))
            return KOVA_E_ABANDONED;
        if (timeGetTime() - start >= limit)
            return KOVA_E_AVC_TIMEOUT;
        Sleep(0);
        return KOVA_S_OK;
    };

    // A command still waiting in the slot is not overwritten.
    auto post = [&] {
        return PostCommand(device, command, kLockPollMs, [&](KovaStatusBlock& slot) {
            KovaShared(slot.deckModePrediction).store(0);
            StoreFrame(slot.transactionCommand, command);
            KovaShared(slot.transactionTimeout).store(timeout);
            KovaShared(slot.transactionState).store(KOVA_TRANSACTION_PENDING);
        });
    };
    while (!post()) {
        if (KovaResult result = keepWaiting(); FAILED(result))
            return result;
    }

    while (KovaShared(status.transactionState).load() == KOVA_TRANSACTION_PENDING) {
        if (KovaResult result = keepWaiting(); FAILED(result)) {
            KovaShared(status.transactionState).store(KOVA_TRANSACTION_ANSWERED);
            return result;
        }
    }
    switch (KovaShared(status.transactionState).load()) {
    case KOVA_TRANSACTION_TIMED_OUT:
        return KOVA_E_AVC_TIMEOUT;
    case KOVA_TRANSACTION_ABORTED:
        return KOVA_E_NO_DEVICE;
    default:
        break;
    }
    *response = LoadFrame(status.transactionResponse);
    switch (KovaAvcByte(*response, 0) & 0x0F) {
    case kResponseNotImplemented:
        return KOVA_E_AVC_NOT_IMPLEMENTED;
    case kResponseRejected:
        return KOVA_E_AVC_REJECTED;
    default:
        return KOVA_S_OK;
    }
}

namespace {

constexpr std::uint8_t kUnitTypeExtended = 30;
constexpr std::size_t kUnitInfoUnitByte = 4;
constexpr std::size_t kMaxExtensionBytes = 3;

constexpr std::uint32_t RoundToQuadlets(std::uint32_t bytes)
{
    return (bytes + 3) / 4 * 4;
}

} // namespace

KovaResult KovaDevice::GetUnitInfo(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout, DWORD* companyId,
                                   DWORD size, DWORD* unitType, DWORD* unit, BYTE* response, DWORD* responseLength)
{
    if (!companyId || size != 4 || !unitType || !unit || !responseLength || (*responseLength != 0 && !response))
        return KOVA_E_BAD_ARGUMENT;
    static constexpr std::uint8_t kUnitInfo[] = {0x01, 0xFF, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    AvcFrame answer{};
    if (KovaResult result = KovaAvcTransaction(*this, callback, user, timeout, KovaAvcFrame(kUnitInfo), &answer);
        FAILED(result))
        return result;

    const std::size_t length = std::min<std::size_t>(answer.length, kMaxFrameBytes);
    if (length <= kUnitInfoUnitByte)
        return KOVA_E_RESPONSE_SIZE;
    const std::uint8_t unitByte = KovaAvcByte(answer, kUnitInfoUnitByte);
    DWORD type = unitByte >> 3;
    std::size_t at = kUnitInfoUnitByte + 1;
    if (type == kUnitTypeExtended) {
        // Extension bytes run on while they read 0xFF; three of them in a
        // row are no unit type.
        for (std::size_t i = 0;; ++i) {
            if (i == kMaxExtensionBytes || at >= length)
                return KOVA_E_RESPONSE_SIZE;
            const std::uint8_t extension = KovaAvcByte(answer, at++);
            type |= DWORD{extension} << (8 * (i + 1));
            if (extension != 0xFF)
                break;
        }
    }
    if (at + 3 > length)
        return KOVA_E_RESPONSE_SIZE;
    *unit = unitByte & 0x07;
    *unitType = type;
    *companyId = DWORD{KovaAvcByte(answer, at)} << 16 | DWORD{KovaAvcByte(answer, at + 1)} << 8
                 | KovaAvcByte(answer, at + 2);
    const std::uint32_t needed = RoundToQuadlets(static_cast<std::uint32_t>(at + 3));
    if (*responseLength >= needed)
        std::memcpy(response, answer.words, needed);
    *responseLength = needed;
    return KOVA_S_OK;
}

KovaResult KovaDevice::GetMediumInfo(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout, BYTE* type,
                                     BYTE* detail)
{
    if (!type || !detail)
        return KOVA_E_BAD_ARGUMENT;
    static constexpr std::uint8_t kMediumInfo[] = {0x01, 0x20, 0xDA, 0x7F, 0x7F};
    AvcFrame answer{};
    const KovaResult result = KovaAvcTransaction(*this, callback, user, timeout, KovaAvcFrame(kMediumInfo), &answer);
    if (FAILED(result))
        return result;
    *type = KovaAvcByte(answer, 3);
    *detail = KovaAvcByte(answer, 4);
    return result;
}

KovaResult KovaDevice::SendGenericAVCCommand(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout, DWORD length,
                                             DWORD size, const BYTE* command, DWORD* responseLength, BYTE* response)
{
    // A frame of length 0 would never leave the slot.
    if (size == 0 || size > kMaxFrameBytes || length == 0 || length > size || !command || !responseLength
        || (*responseLength != 0 && !response))
        return KOVA_E_BAD_ARGUMENT;
    AvcFrame frame{};
    frame.length = length;
    std::memcpy(frame.words, command, size);
    AvcFrame answer{};
    const KovaResult result = KovaAvcTransaction(*this, callback, user, timeout, frame, &answer);
    if (FAILED(result) && result != KOVA_E_AVC_NOT_IMPLEMENTED && result != KOVA_E_AVC_REJECTED)
        return result;
    const std::uint32_t needed =
        RoundToQuadlets(std::min(answer.length, static_cast<std::uint32_t>(kMaxFrameBytes)));
    if (*responseLength < needed) {
        *responseLength = needed;
        return KOVA_E_RESPONSE_SIZE;
    }
    std::memcpy(response, answer.words, needed);
    *responseLength = needed;
    return result;
}
