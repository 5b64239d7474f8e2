// KovaDevice, the COM object behind every export: one driver handle, the DMA
// buffer mapped into the process, and its sub-objects, one per interface
// group, which all share the device's reference count.
#pragma once

#include "kovacore/kovacom.h"

#include "kovadrv/kovabuffer.h"
#include "kovadrv/kovaioctl.h"

#include "shared_state.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>

// KovaDriverState, the status block's driver state word.
inline constexpr std::uint32_t kKovaStateIdle = 0;
inline constexpr std::uint32_t kKovaStateCaptureBegun = 256;
inline constexpr std::uint32_t kKovaStateCapturing = 257;
inline constexpr std::uint32_t kKovaStateCaptureReaders = 258; // taken as capture by the frame readers
inline constexpr std::uint32_t kKovaStatePlaybackBegun = 512;
inline constexpr std::uint32_t kKovaStatePlaying = 513;
inline constexpr std::uint32_t kKovaStatePaused = 514;
inline constexpr std::uint32_t kKovaStateOutputHold = 528;

class KovaDevice;
class KovaDriver;
class KovaBoardHw;
class KovaDeckApi;
class KovaPlaybackApi;
class KovaCaptureApi;
class KovaNotifyApi;
class KovaCodecApi;
class KovaMemoryApi;
class KovaTimingApi;
class KovaPhysAddrApi;

// A sub-object: it answers one interface group and forwards IUnknown to the
// device it belongs to.
template <class Interface>
class KovaPart : public Interface {
public:
    explicit KovaPart(KovaDevice& device) : device_(device) {}
    virtual ~KovaPart() = default;
    KovaPart(const KovaPart&) = delete;
    KovaPart& operator=(const KovaPart&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

protected:
    KovaDevice& device_;
};

class KovaDevice final : public IKovaDevice {
public:
    // Makes a device with no references yet; Attach() then opens the driver.
    explicit KovaDevice(KovaProcess& process);
    // Run once when the last reference goes, after the device is gone.
    void SetDestroyCallback(void (*callback)()) { onDestroy_ = callback; }
    // Opens the driver, checks its version, maps the DMA buffer and makes the
    // sub-objects. On failure the device is left to be deleted.
    KovaResult Attach();
    // For a device that never got a reference.
    void Destroy() { delete this; }

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IKovaDevice
    KovaResult OpenDefault(DWORD flag) override;
    KovaResult CloseDefault() override;
    KovaResult GetDriverState(DWORD* state) override;
    KovaResult SyncRecStart(DWORD frames) override;
    KovaResult SyncRecAbort() override;
    KovaResult SetSyncRecDelay(LONG frames) override;
    KovaResult SetSyncRecPauseFlying(LONG frames) override;
    KovaResult IsSyncRec(DWORD* running) override;
    KovaResult SetAdjustment(DWORD id, LONG value) override;
    KovaResult GetAdjustment(DWORD id, LONG* value) override;
    KovaResult GetAudioLevel(WORD* left, WORD* right) override;
    KovaResult IsDockConnected(DWORD* connected) override;
    KovaResult LoadConfiguration() override;
    KovaResult SaveConfiguration() override;
    LONG LockInterfaces(BOOL raise) override;
    LONG GetOpenCount() override;
    KovaResult GetBoardType(DWORD* type) override;
    KovaResult GetSerialNumber(DWORD* serial) override;
    KovaResult GetMonitoredFrame(DWORD* frames) override;
    KovaResult GetMonitoredFrameAddr(DWORD frame, BYTE** address) override;
    KovaResult GetHardwareSerial(BYTE* record) override;
    KovaResult ReadEeprom(BYTE* buffer, DWORD count, DWORD* read) override;
    KovaResult Open(DWORD mode, DWORD standard, DWORD flag, DWORD kind) override;
    KovaResult Close(DWORD mode) override;
    KovaResult SetSyncRecNumFrames(DWORD frames) override;
    KovaResult SyncRecNoParam() override;
    KovaResult GetDVDeviceType(DWORD* type) override;
    KovaResult SetDVDeviceType(DWORD type) override;
    KovaResult GetUnitInfo(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout, DWORD* companyId, DWORD size,
                           DWORD* unitType, DWORD* unit, BYTE* response, DWORD* responseLength) override;
    KovaResult GetMediumInfo(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout, BYTE* type,
                             BYTE* detail) override;
    KovaResult GetActualDriverState(DWORD* state) override;
    KovaResult SendGenericAVCCommand(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout, DWORD length,
                                     DWORD size, const BYTE* command, DWORD* responseLength,
                                     BYTE* response) override;
    KovaResult GetOutputPinState(DWORD* state) override;
    KovaResult GetTransportState(WORD* state) override;
    KovaResult GetConnectedADVCType(DWORD* type) override;

    // What the sub-objects share.
    KovaProcess& Process() const { return process_; }
    KovaSharedSection& Shared() const { return process_.Shared(); }
    KovaDriver& Driver() const { return *driver_; }
    const KovaBufferMap& BufferMap() const { return map_; }
    std::uint8_t* BufferBase() const { return base_; }
    KovaStatusBlock& Status() const { return *status_; }
    KovaDvInfoBlock& InfoBlock() const { return *info_; }
    // Ring slot of frame n: ring + (n mod slots) x the current frame size.
    std::uint8_t* FrameAddress(std::uint32_t frame) const;
    // The time (multimedia-timer ms) of the last return to idle receive.
    void NoteIdleReturn(DWORD time) { idleReturnTime_.store(time); }
    DWORD IdleReturnTime() const { return idleReturnTime_.load(); }
    // The driver state word of the status block.
    std::uint32_t DriverState() const { return KovaShared(status_->driverState).load(); }
    void SetDriverState(std::uint32_t state) const { KovaShared(status_->driverState).store(state); }
    // This object is open and its board mapped: what every operation that
    // drives the board needs.
    bool IsOpen() const;

    KovaBoardHw& Board() const { return *board_; }
    KovaDeckApi& Deck() const { return *deck_; }
    KovaPlaybackApi& Playback() const { return *playback_; }
    KovaCaptureApi& Capture() const { return *capture_; }
    KovaNotifyApi& Notify() const { return *notify_; }

private:
    ~KovaDevice();
    void* FindInterface(REFIID riid);
    // At the last close in the system: ends a capture or playback that still
    // runs, and the output hold. The caller holds the global lock.
    void EndWhatRuns();

    KovaProcess& process_;
    std::unique_ptr<KovaDriver> driver_;
    std::atomic<ULONG> refs_{0};
    void (*onDestroy_)() = nullptr;

    std::unique_ptr<KovaBoardHw> board_;
    std::unique_ptr<KovaDeckApi> deck_;
    std::unique_ptr<KovaPlaybackApi> playback_;
    std::unique_ptr<KovaCaptureApi> capture_;
    std::unique_ptr<KovaNotifyApi> notify_;
    std::unique_ptr<KovaCodecApi> codec_;
    std::unique_ptr<KovaMemoryApi> memory_;
    std::unique_ptr<KovaTimingApi> timing_;
    std::unique_ptr<KovaPhysAddrApi> physAddr_;

    std::atomic<std::uint32_t> openCount_{0};
    KovaBufferMap map_{};
    std::uint8_t* base_ = nullptr;
    KovaStatusBlock* status_ = nullptr;
    KovaDvInfoBlock* info_ = nullptr;
    std::atomic<DWORD> idleReturnTime_{0};
    std::atomic<DWORD> syncRecFrames_{0};
};

// Keeps the driver's interrupt routine away from the DMA program, the counters,
// the mode and the driver state while the library changes them: the host
// request word is raised for the object's life, and the routine's busy word
// is waited out (for a bounded time).
class KovaIsrHandshake {
public:
    explicit KovaIsrHandshake(KovaStatusBlock& status);
    ~KovaIsrHandshake();
    KovaIsrHandshake(const KovaIsrHandshake&) = delete;
    KovaIsrHandshake& operator=(const KovaIsrHandshake&) = delete;

    // False when the routine was still busy at the time-out.
    bool Quiet() const { return quiet_; }

private:
    KovaStatusBlock& status_;
    bool quiet_;
};

// Runs a change of the device's state under the global lock:
// KOVA_E_WRONG_STATE when the lock cannot be had or the object is not open.
template <class Change>
KovaResult KovaLockedChange(KovaDevice& device, Change change)
{
    KovaLockGuard lock(device.Shared());
    if (!lock.Held() || !device.IsOpen())
        return KOVA_E_WRONG_STATE;
    return change();
}

// Runs a change that only the driver states in `from` allow, with the
// interrupt routine held off for its length: KOVA_E_WRONG_STATE in any other
// state, KOVA_E_HARDWARE when the routine stays busy.
template <class Change>
KovaResult KovaQuietChange(KovaDevice& device, std::initializer_list<std::uint32_t> from, Change change)
{
    if (std::find(from.begin(), from.end(), device.DriverState()) == from.end())
        return KOVA_E_WRONG_STATE;
    KovaIsrHandshake handshake(device.Status());
    if (!handshake.Quiet())
        return KOVA_E_HARDWARE;
    return change();
}

template <class Interface>
HRESULT KovaPart<Interface>::QueryInterface(REFIID riid, void** object)
{
    return device_.QueryInterface(riid, object);
}

template <class Interface>
ULONG KovaPart<Interface>::AddRef()
{
    return device_.AddRef();
}

template <class Interface>
ULONG KovaPart<Interface>::Release()
{
    return device_.Release();
}
