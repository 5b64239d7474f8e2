// The device state that every process using the library shares: one named
// section per user, its global lock, and what the library does when a
// process attaches and detaches.
#pragma once

#include "kovacore/kovaresult.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class SharedSection;
class KovaSettings;

inline constexpr int kKovaFirstAdjustment = 256;
inline constexpr int kKovaLastAdjustment = 280;
inline constexpr int kKovaAdjustmentCount = kKovaLastAdjustment - kKovaFirstAdjustment + 1;
inline constexpr std::size_t kKovaCommonMemSize = 10240;

// Open sharing of the current opens.
inline constexpr std::uint32_t kKovaSharingNone = 0;
inline constexpr std::uint32_t kKovaSharingShared = 1;
inline constexpr std::uint32_t kKovaSharingExclusive = 5;

// The section's exact layout; every process of every program sees the same
// bytes. Words that several processes change are reached through KovaWord().
struct KovaSharedSection {
    std::uint32_t callbackWindow;           // 0
    std::uint32_t reserved4;                // 4
    std::uint32_t processCount;             // 8
    std::uint8_t initialised;               // 12
    std::uint8_t boardType;                 // 13 0..3: 1 and 3 NTSC boards, 0 and 2 PAL
    std::uint8_t reserved14[2];             // 14
    std::int32_t adjustments[25];           // 16 current values of 256..280
    std::uint32_t reserved116;              // 116
    std::int32_t adjustmentDefaults[25];    // 120
    std::uint32_t timecodeWaiters;          // 220
    std::uint32_t ntscFlag;                 // 224 1 NTSC, 0 PAL
    std::uint32_t frameSize;                // 228 120000 or 144000, 0 before the first open
    std::uint32_t difSequences;             // 232 10 or 12
    std::uint32_t reserved236;              // 236
    std::uint32_t systemOpenCount;          // 240 device objects open in any process
    std::uint32_t t1Modify;                 // 244
    std::uint32_t interfaceLockCount;       // 248
    std::uint32_t reportedOpenCount;        // 252
    std::uint32_t dvDeviceType;             // 256 1..4
    std::uint32_t reserved260;              // 260
    std::uint8_t commonMem[kKovaCommonMemSize]; // 264 KovaCommonMem, the applications' own
    std::uint32_t sharing;                  // 10504 kKovaSharing*
    std::uint32_t reserved10508;            // 10508
    std::uint32_t serialNumber;             // 10512 cached board serial record
    std::uint8_t variantA;                  // 10516
    std::uint8_t variantB;                  // 10517
    std::uint8_t serialBoardType;           // 10518
    std::uint8_t reserved10519;             // 10519
    std::uint32_t idleReceive;              // 10520 1 while the idle receive program runs
    std::uint32_t lockWord;                 // 10524 the global lock: 0 free, else its owner's process id
    // The library's own, in bytes no other party uses: the AV/C command slot
    // has one writer at a time, and the transaction fields one transaction.
    std::uint32_t avcPostLock;              // 10528
    std::uint32_t avcTransactionLock;       // 10532
    std::uint8_t reserved10536[12288 - 10536];
};

static_assert(sizeof(KovaSharedSection) == 12288);
static_assert(offsetof(KovaSharedSection, processCount) == 8);
static_assert(offsetof(KovaSharedSection, boardType) == 13);
static_assert(offsetof(KovaSharedSection, adjustments) == 16);
static_assert(offsetof(KovaSharedSection, adjustmentDefaults) == 120);
static_assert(offsetof(KovaSharedSection, timecodeWaiters) == 220);
static_assert(offsetof(KovaSharedSection, ntscFlag) == 224);
static_assert(offsetof(KovaSharedSection, systemOpenCount) == 240);
static_assert(offsetof(KovaSharedSection, dvDeviceType) == 256);
static_assert(offsetof(KovaSharedSection, commonMem) == 264);
static_assert(offsetof(KovaSharedSection, sharing) == 10504);
static_assert(offsetof(KovaSharedSection, serialNumber) == 10512);
static_assert(offsetof(KovaSharedSection, serialBoardType) == 10518);
static_assert(offsetof(KovaSharedSection, idleReceive) == 10520);
static_assert(offsetof(KovaSharedSection, lockWord) == 10524);
static_assert(offsetof(KovaSharedSection, avcPostLock) == 10528);

template <class T>
inline std::atomic_ref<T> KovaWord(T& word)
{
    return std::atomic_ref<T>(word);
}

// What one process holds while it has the library attached: its mapping of
// the section and its settings store.
class KovaProcess {
public:
    ~KovaProcess();
    KovaProcess(const KovaProcess&) = delete;
    KovaProcess& operator=(const KovaProcess&) = delete;

    KovaSharedSection& Shared() const { return *shared_; }
    KovaSettings& Settings() const { return *settings_; }
    // Device objects of the process hold the attachment while they live.
    void AddDevice() { devices_.fetch_add(1); }
    void RemoveDevice() { devices_.fetch_sub(1); }

private:
    friend KovaProcess* KovaAttachedProcess();
    friend void KovaProcessDetach();
    KovaProcess(std::unique_ptr<SharedSection> section, std::unique_ptr<KovaSettings> settings, std::string runtimeDir);

    std::unique_ptr<SharedSection> section_;
    std::string runtimeDir_; // the folder of the board service whose section this is
    std::atomic<int> devices_{0};
    KovaSharedSection* shared_;
    std::unique_ptr<KovaSettings> settings_;
};

// The calling process's attachment, made at the first call (the attach
// steps run then); null when the section cannot be had. A process that holds
// no device object and now finds another runtime folder (another board
// service) detaches from the old section and attaches to that folder's.
KovaProcess* KovaAttachedProcess();
// Runs the detach steps and forgets the attachment; the next
// KovaAttachedProcess() attaches anew. Also run when the process exits. No
// device object of the process may outlive the attachment.
void KovaProcessDetach();

// The global lock of the section. Acquire gives true once the lock is held
// (also when taken over from a process that died holding it) and false after
// 10000 ms; Release frees it.
bool KovaLockAcquire(KovaSharedSection& shared);
void KovaLockRelease(KovaSharedSection& shared);

// Holds the global lock for a scope, when it could be had.
class KovaLockGuard {
public:
    explicit KovaLockGuard(KovaSharedSection& shared) : shared_(shared), held_(KovaLockAcquire(shared)) {}
    ~KovaLockGuard()
    {
        if (held_)
            KovaLockRelease(shared_);
    }
    KovaLockGuard(const KovaLockGuard&) = delete;
    KovaLockGuard& operator=(const KovaLockGuard&) = delete;

    bool Held() const { return held_; }
    // Frees the lock before the scope ends.
    void Release()
    {
        if (held_)
            KovaLockRelease(shared_);
        held_ = false;
    }

private:
    KovaSharedSection& shared_;
    bool held_;
};
