#include "shared_state.h"

#include "adjustments.h"
#include "board_hw.h"

#include "platform/paths.h"
#include "platform/sharedlock.h"
#include "platform/shm.h"

#include <cstring>
#include <mutex>

namespace {

constexpr char kSectionName[] = "KOVACORE.shared";
constexpr std::uint32_t kLockTimeoutMs = 10000;

// Defaults of adjustments 256..280. The entry of 257 is only a marker: the
// default of the video standard is always the board's own.
constexpr std::int32_t kAdjustmentDefaults[kKovaAdjustmentCount] = {
    0,          // 256
    0x12345678, // 257
    1,          // 258
    32,         // 259
    1,          // 260
    0,          // 261
    1,          // 262
    1,          // 263
    260,        // 264
    1,          // 265
    1,          // 266
    0, 0, 0,    // 267..269
    5,          // 270
    -5,         // 271
    0, 0, 0, 0, 0, 0, 0, 0, 0, // 272..280
};

// The section as the first process in the system finds it.
void InitialData(void* memory)
{
    auto* shared = static_cast<KovaSharedSection*>(memory);
    std::memcpy(shared->adjustmentDefaults, kAdjustmentDefaults, sizeof kAdjustmentDefaults);
    shared->ntscFlag = 123;
    shared->dvDeviceType = 1;
}

std::mutex g_attachLock;
KovaProcess* g_process = nullptr;

// The first process in the system learns the board type from the board's
// serial record and loads the stored settings.
void FirstProcessInit(KovaProcess& process)
{
    KovaSharedSection& shared = process.Shared();
    shared.initialised = 1;
    std::uint8_t record[8];
    shared.boardType = KovaReadSerialRecordOwnHandle(shared, record) ? (record[6] & 3) : 1;
    std::memcpy(shared.adjustments, shared.adjustmentDefaults, sizeof shared.adjustments);
    const bool ntscBoard = shared.boardType == 1 || shared.boardType == 3;
    shared.adjustments[257 - kKovaFirstAdjustment] = ntscBoard ? 0 : 1;
    process.Settings().LoadStored();
}

// Detaches at exit the process that is still attached then.
struct DetachAtExit {
    ~DetachAtExit() { KovaProcessDetach(); }
} g_detachAtExit;

} // namespace

KovaProcess::KovaProcess(std::unique_ptr<SharedSection> section, std::unique_ptr<KovaSettings> settings,
                         std::string runtimeDir)
    : section_(std::move(section)), runtimeDir_(std::move(runtimeDir)),
      shared_(static_cast<KovaSharedSection*>(section_->data())), settings_(std::move(settings))
{
}

KovaProcess::~KovaProcess() = default;

namespace {

void DetachLocked()
{
    KovaSharedSection& shared = g_process->Shared();
    {
        KovaLockGuard lock(shared);
        std::uint32_t count = KovaWord(shared.processCount).load();
        while (count != 0 && !KovaWord(shared.processCount).compare_exchange_weak(count, count - 1)) {
        }
        if (count == 1)
            g_process->Settings().SaveStored();
    }
    delete g_process;
    g_process = nullptr;
}

} // namespace

KovaProcess* KovaAttachedProcess()
{
    std::lock_guard hold(g_attachLock);
    if (g_process) {
        // Without a device object nothing holds the old section: a process
        // that now reaches another board service takes that service's.
        if (g_process->devices_.load() != 0 || KovaRuntimeDir() == g_process->runtimeDir_)
            return g_process;
        DetachLocked();
    }
    std::string runtimeDir = KovaRuntimeDir();
    auto section = SharedSection::Open(kSectionName, sizeof(KovaSharedSection), InitialData);
    if (!section)
        return nullptr;
    auto* shared = static_cast<KovaSharedSection*>(section->data());
    auto* process = new KovaProcess(std::move(section), std::make_unique<KovaSettings>(*shared), std::move(runtimeDir));

    // A lock that cannot be had within its time-out belongs to a live process
    // that hangs; attaching goes on without it rather than failing the load.
    KovaLockGuard lock(*shared);
    if (KovaWord(shared->processCount).fetch_add(1) == 0)
        FirstProcessInit(*process);
    lock.Release();
    g_process = process;
    return g_process;
}

void KovaProcessDetach()
{
    std::lock_guard hold(g_attachLock);
    if (g_process)
        DetachLocked();
}

bool KovaLockAcquire(KovaSharedSection& shared)
{
    return SharedLockAcquire(&shared.lockWord, kLockTimeoutMs) != SharedLockResult::TimedOut;
}

void KovaLockRelease(KovaSharedSection& shared)
{
    SharedLockRelease(&shared.lockWord);
}
