/*
 * Implements the device object: it attaches to the driver, hands out the sub-objects, and starts
 * and stops the board as clients open and close it. Attach must succeed first, since it sets the
 * mapped pointers and creates the parts that the other methods use. Opens are counted per object
 * and across the system: the first in the system starts the hardware, the last close stops it, and
 * both run under the global lock. Counts, sharing kind and board facts live in the shared section,
 * while driver state and counters are read from the status block in the DMA buffer. Changes that
 * must not meet the interrupt routine are wrapped in a KovaIsrHandshake.
 */
#include "device.h"

#include "adjustments.h"
#include "board_hw.h"
#include "capture.h"
#include "codec.h"
#include "deck.h"
#include "device_apis.h"
#include "driver.h"
#include "notify.h"
#include "playback.h"

#include "platform/profile.h"
#include "platform/timer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// A mode is what the caller passes to Open and Close; a kind is what the shared section records
// for the whole system while the board runs.
constexpr DWORD kModeShared = 0;
constexpr DWORD kModeExclusive = 4;
constexpr DWORD kKindShared = kKovaSharingShared;
constexpr DWORD kKindExclusive = kKovaSharingExclusive;

constexpr DWORD kStandardNtsc = 1;
constexpr DWORD kStandardPal = 2;

constexpr char kDvChannelKey[] = "DVChannel";

// Device status codes of the status block: 0 before any bus event, 1 a
// search pending, 2 none found, or kDeviceIdentified plus a model code.
constexpr std::uint32_t kNoDeviceIdentified = 2;
constexpr std::uint32_t kDeviceIdentified = 0x100;
// Added to kDeviceIdentified these give the accepted codes: 0x105 is valid, 0x103 is not.
constexpr std::uint32_t kDeviceModels[] = {1, 2, 5, 6};
constexpr DWORD kIsrBusyTimeoutMs = 1000;

// Every type other than 1 and 3 counts as PAL when Open compares standards.
bool NtscBoard(std::uint8_t type)
{
    return type == 1 || type == 3;
}

void WriteDvChannel(DWORD channel)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(channel));
    WritePrivateProfileString(kKovaIniSection, kDvChannelKey, text, kKovaIniFile);
}

} // namespace

// The request is raised before the busy word is read. In the other order a run could start between
// the check and the request, and the caller would take the routine for quiet.
KovaIsrHandshake::KovaIsrHandshake(KovaStatusBlock& status) : status_(status)
{
    KovaShared(status_.hostRequest).store(1);
    // The routine is busy for one run at a time; a routine that never ends
    // its run is a driver that no longer answers.
    const DWORD start = timeGetTime();
    // The unsigned difference stays right when the millisecond timer wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    while (KovaShared(status_.isrBusy).load() != 0 && timeGetTime() - start < kIsrBusyTimeoutMs)
        Sleep(0);
    // Read once more after the loop, so a run that ends just at the time-out still counts as
    // quiet.
    quiet_ = KovaShared(status_.isrBusy).load() == 0;
}

// Lowers the request even after a time-out. The word is a flag and not a count, so the end of an
// inner handshake would also end an outer one.
KovaIsrHandshake::~KovaIsrHandshake()
{
    KovaShared(status_.hostRequest).store(0);
}

KovaDevice::KovaDevice(KovaProcess& process) : process_(process) {}

// The parts go first because they refer back to this device, then the mapping, and the driver last
// because unmapping is a driver call.
KovaDevice::~KovaDevice()
{
    physAddr_.reset();
    timing_.reset();
    memory_.reset();
    codec_.reset();
    board_.reset();
    deck_.reset();
    playback_.reset();
    capture_.reset();
    notify_.reset();
    // map_ is filled only once Attach has a usable mapping, so after a failed Attach there is
    // nothing to undo and driver_ is not touched.
    if (map_.basePhysical != 0) {
        driver_->Control(IOCTL_KOVA_UNMAP_BUFFER, &map_, sizeof map_);
        map_ = {};
    }
    driver_.reset();
}

KovaResult KovaDevice::Attach()
{
    if (KovaResult result = KovaDriver::Open(&driver_); FAILED(result))
        return result;
    KovaBufferMap map{};
    DWORD returned = 0;
    // The reply must have exactly the expected size and a nonzero base, as every pointer set below
    // is computed from it.
    if (!driver_->Control(IOCTL_KOVA_MAP_BUFFER, nullptr, 0, &map, sizeof map, &returned) || returned != sizeof map
        || map.baseCaller == 0) {
        driver_.reset();
        return E_OUTOFMEMORY;
    }
    // From here on the destructor owns the unmapping.
    map_ = map;
    base_ = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(map_.baseCaller));
    status_ = reinterpret_cast<KovaStatusBlock*>(base_ + KOVA_STATUS_BLOCK);
    info_ = reinterpret_cast<KovaDvInfoBlock*>(base_ + KOVA_DV_INFO_BLOCK);

    // The parts hold a plain reference to the device and forward their reference counting to it,
    // so a client that keeps just one part still keeps the whole device alive.
    board_ = std::make_unique<KovaBoardHw>(*this);
    deck_ = std::make_unique<KovaDeckApi>(*this);
    playback_ = std::make_unique<KovaPlaybackApi>(*this);
    capture_ = std::make_unique<KovaCaptureApi>(*this);
    notify_ = std::make_unique<KovaNotifyApi>(*this);
    codec_ = std::make_unique<KovaCodecApi>(*this);
    memory_ = std::make_unique<KovaMemoryApi>(*this);
    timing_ = std::make_unique<KovaTimingApi>(*this);
    physAddr_ = std::make_unique<KovaPhysAddrApi>(*this);
    return KOVA_S_OK;
}

// Returns a bare pointer and takes no reference; QueryInterface adds it.
void* KovaDevice::FindInterface(REFIID riid)
{
    // Answered before the lock count is looked at, so a client can still reach LockInterfaces to
    // lower the count. As the parts forward here too, IUnknown gives the same pointer from each of
    // them, as COM requires.
    if (riid == IID_IUnknown || riid == IID_KovaDevice || riid == IID_KovaDevice2)
        return static_cast<IKovaDevice*>(this);
    // The count is shared by all processes. While it is not 0 new requests for the parts fail, but
    // pointers already handed out keep working.
    if (KovaWord(Shared().interfaceLockCount).load() != 0)
        return nullptr;
    // The cast to the interface type matters: the result travels as void*, so it has to be the
    // address of the interface itself. Where several ids are listed, they name the same object and
    // interface.
    if (riid == IID_KovaBoardHw)
        return static_cast<IKovaBoardHw*>(board_.get());
    if (riid == IID_KovaDeckApi || riid == IID_KovaDeckApi2)
        return static_cast<IKovaDeckApi*>(deck_.get());
    if (riid == IID_KovaPlaybackApi || riid == IID_KovaPlaybackApi2 || riid == IID_KovaPlaybackApi3)
        return static_cast<IKovaPlaybackApi*>(playback_.get());
    if (riid == IID_KovaCaptureApi)
        return static_cast<IKovaCaptureApi*>(capture_.get());
    if (riid == IID_KovaNotifyApi || riid == IID_KovaNotifyApi2)
        return static_cast<IKovaNotifyApi*>(notify_.get());
    if (riid == IID_KovaCodecApi)
        return static_cast<IKovaCodecApi*>(codec_.get());
    if (riid == IID_KovaMemoryApi)
        return static_cast<IKovaMemoryApi*>(memory_.get());
    if (riid == IID_KovaTimingApi)
        return static_cast<IKovaTimingApi*>(timing_.get());
    if (riid == IID_KovaPhysAddrApi)
        return static_cast<IKovaPhysAddrApi*>(physAddr_.get());
    return nullptr;
}

// On an unknown id the caller's pointer is set to null before the error is returned.
HRESULT KovaDevice::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = FindInterface(riid);
    if (!*object)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG KovaDevice::AddRef()
{
    return refs_.fetch_add(1) + 1;
}

ULONG KovaDevice::Release()
{
    const ULONG left = refs_.fetch_sub(1) - 1;
    if (left == 0) {
        // Copied to a local first, since the member is gone once the object is deleted.
        void (*onDestroy)() = onDestroy_;
        delete this;
        if (onDestroy)
            onDestroy();
    }
    return left;
}

// A slot count of 0 is taken as 1 to avoid dividing by zero. With 10 slots, frame 23 lies in slot
// 3, three frame sizes past the ring's start. The frame size is read on each call, so an address
// should not be kept across a change of it.
std::uint8_t* KovaDevice::FrameAddress(std::uint32_t frame) const
{
    const std::uint32_t slots = map_.numFrames ? map_.numFrames : 1;
    return base_ + KOVA_FRAME_RING + std::size_t{frame % slots} * KovaWord(Shared().frameSize).load();
}

// Standard 0 accepts whichever standard the board runs.
KovaResult KovaDevice::OpenDefault(DWORD flag)
{
    return Open(kModeShared, 0, flag, 1);
}

KovaResult KovaDevice::CloseDefault()
{
    return Close(kModeShared);
}

// Checks that the request fits what is already running, raises the counts, then brings up the
// board. The counts go up before the hardware is touched, so that a failure can be undone by a
// normal Close.
KovaResult KovaDevice::Open(DWORD mode, DWORD standard, DWORD flag, DWORD kind)
{
    // Callers must pass kind 1; the exclusive kind is reached through the mode alone.
    if ((mode != kModeShared && mode != kModeExclusive) || kind != 1)
        return KOVA_E_BAD_ARGUMENT;
    if (mode == kModeExclusive)
        kind = kKindExclusive;

    KovaSharedSection& shared = Shared();
    // With a lock whose owner is alive but does not let go, opening now could
    // tear the board down under that owner: the open fails instead.
    KovaLockGuard lock(shared);
    if (!lock.Held())
        return KOVA_E_WRONG_STATE;

    const bool ntsc = KovaWord(shared.ntscFlag).load() != 0;
    // With the board in use, an exclusive open is refused even to the object that already has it
    // open, and a shared one must match the running kind. If NTSC runs, standard 0 or 1 is
    // accepted and 2 is a bad argument.
    if (openCount_.load() != 0 || KovaWord(shared.systemOpenCount).load() != 0) {
        if (kind == kKindExclusive)
            return KOVA_E_EXCLUSIVE;
        if (kind != KovaWord(shared.sharing).load())
            return KOVA_E_SHARING;
        if ((standard == kStandardNtsc && !ntsc) || (standard == kStandardPal && ntsc)
            || (standard != 0 && standard != kStandardNtsc && standard != kStandardPal))
            return KOVA_E_BAD_ARGUMENT;
    } else if (standard != 0) {
        // The board runs the one standard its type gives.
        const DWORD boardStandard = NtscBoard(shared.boardType) ? kStandardNtsc : kStandardPal;
        if (standard != boardStandard)
            return KOVA_E_BAD_ARGUMENT;
    }

    // A repeated open of this object just counts, and needs its own Close.
    if (openCount_.fetch_add(1) != 0)
        return KOVA_S_OK;
    // The shared counts grow by one per open object: three opens of one object add 1 here, not 3.
    KovaWord(shared.reportedOpenCount).fetch_add(1);
    const bool first = KovaWord(shared.systemOpenCount).fetch_add(1) == 0;

    KovaStatusBlock& status = Status();
    if (first) {
        KovaShared(status.driverState).store(0);
        // The standard comes from the shared flag, not from the argument, which has only been
        // checked so far.
        driver_->ControlWord(IOCTL_KOVA_SET_VIDEO_STANDARD, ntsc ? KOVA_STANDARD_NTSC : KOVA_STANDARD_PAL);
        const bool audioFlag = GetPrivateProfileInt(kKovaIniSection, "VX1000_44132", 0, kKovaIniFile) != 0;
        driver_->ControlWord(IOCTL_KOVA_SET_AUDIO_FLAG, audioFlag ? 1 : 0);
        KovaShared(status.hostRequest).store(0);
    }

    KovaResult result = board_->Open(first);
    if (SUCCEEDED(result)) {
        notify_->Open();
        playback_->Open(first);
        if (first) {
            driver_->Control(IOCTL_KOVA_START);
            // T1 modification is on unless the setting forbids it. The choice is recorded so that
            // the last Close knows whether to switch it off.
            if (GetPrivateProfileInt(kKovaIniSection, "NoT1Modify", 0, kKovaIniFile) == 0) {
                KovaWord(shared.t1Modify).store(1);
                driver_->Control(IOCTL_KOVA_T1_MODIFY_ON);
            } else {
                KovaWord(shared.t1Modify).store(0);
            }
            driver_->ControlWord(IOCTL_KOVA_ENABLE_IRQ, 1);

            // The link chip answers its start command; a board whose chip was
            // started by an earlier open gets no such command and has no
            // answer to wait for. A chip that never answers is a board fault.
            const bool linkAnswered = !board_->LinkStarted() || board_->WaitForStartToken();
            // Both commands are sent even if the chip gave no answer; the failure is acted on
            // below, when the result is set.
            board_->LinkWrite(kKovaLinkCommand, kKovaLinkRearmAfterStart);
            board_->LinkWrite(kKovaLinkCommand, kKovaLinkEndReceive);

            process_.Settings().ApplyStandardGeometry();
            // A missing entry falls back to the channel the deck already holds, 1 in a new object.
            // ApplyChannel relies on the lock held here.
            deck_->ApplyChannel(GetPrivateProfileInt(kKovaIniSection, kDvChannelKey,
                                                     static_cast<int>(deck_->Channel()), kKovaIniFile));
            // Stored before the receive starts, so that if that fails, Close sees a running kind
            // and stops the hardware in full.
            KovaWord(shared.sharing).store(kind);
            // Lives to the end of this block and so covers the start of the idle receive.
            KovaIsrHandshake handshake(status);
            result = linkAnswered && handshake.Quiet() ? capture_->StartIdleReceive() : KOVA_E_HARDWARE;
        }
    }
    // Close takes the lock itself, so it is let go first. The caller gets the error that stopped
    // the open, not the result of Close.
    if (FAILED(result)) {
        lock.Release();
        Close(mode);
        return result;
    }
    lock.Release();
    process_.Settings().NoteDeviceOpened();
    return KOVA_S_OK;
}

// Undoes one Open. The mode is checked for validity but not compared with the one used to open,
// and a close too many succeeds without effect.
KovaResult KovaDevice::Close(DWORD mode)
{
    if (mode != kModeShared && mode != kModeExclusive)
        return KOVA_E_BAD_ARGUMENT;
    KovaSharedSection& shared = Shared();
    // A close without the lock could stop the board under the process that
    // holds it; the object stays open and the close can be tried again.
    KovaLockGuard lock(shared);
    if (!lock.Held())
        return KOVA_E_WRONG_STATE;
    std::uint32_t count = openCount_.load();
    if (count == 0)
        return KOVA_S_OK;
    openCount_.store(--count);
    if (count != 0)
        return KOVA_S_OK;

    // The shared counts are not taken below 0, where they would wrap to a huge number of opens.
    std::uint32_t reported = KovaWord(shared.reportedOpenCount).load();
    if (reported != 0)
        KovaWord(shared.reportedOpenCount).store(reported - 1);
    const std::uint32_t system = KovaWord(shared.systemOpenCount).load();
    if (system != 0)
        KovaWord(shared.systemOpenCount).store(system - 1);
    // Only a count of exactly 1 makes this the last close; a count already at 0 does not stop the
    // board.
    const bool last = system == 1;

    if (last) {
        // Read back by the next first open, so the channel outlives the process.
        WriteDvChannel(deck_->Channel());
        const std::uint32_t sharing = KovaWord(shared.sharing).load();
        // After an open that failed before the sharing kind was stored, there is no running
        // program to stop and this part is skipped.
        if ((sharing == kKindShared || sharing == kKindExclusive) && board_->IsOpen()) {
            EndWhatRuns();
            {
                // The board goes down whether or not the routine answers.
                KovaIsrHandshake handshake(Status());
                // The idle receive has its own stop; otherwise the board's program is halted
                // directly. The handshake ends with the inner block, before interrupts are
                // disabled.
                if (KovaWord(shared.idleReceive).load() != 0)
                    capture_->StopIdleReceive();
                else
                    board_->StopProgram();
            }
            driver_->Control(IOCTL_KOVA_DISABLE_IRQ);
            if (KovaWord(shared.t1Modify).load() != 0) {
                driver_->Control(IOCTL_KOVA_T1_MODIFY_OFF);
                KovaWord(shared.t1Modify).store(0);
            }
            driver_->Control(IOCTL_KOVA_STOP);
            KovaWord(shared.sharing).store(kKovaSharingNone);
        }
    }
    // Done at the final close of each object, whether or not others still use the board. The
    // checks cover an open that failed before these parts were opened; the board goes last and
    // learns whether it was the last user.
    playback_->Close();
    if (notify_->IsOpen())
        notify_->Close();
    if (board_->IsOpen())
        board_->Close(last);
    return KOVA_S_OK;
}

// The state is read again after each successful step, as that step changes it. Playing (513) goes
// to playback begun (512), then output hold (528), then the hold is ended; capturing (257) goes to
// capture begun (256) and ends there.
void KovaDevice::EndWhatRuns()
{
    // Each step leads to the state the next one ends; a step that fails
    // leaves the rest to the board's going down.
    std::uint32_t state = DriverState();
    if (state == kKovaStateCapturing && SUCCEEDED(capture_->StopCaptureLocked()))
        state = DriverState();
    if (state == kKovaStateCaptureBegun) {
        capture_->EndCaptureLocked();
        return;
    }
    if ((state == kKovaStatePlaying || state == kKovaStatePaused) && SUCCEEDED(playback_->StopPlaybackLocked()))
        state = DriverState();
    if (state == kKovaStatePlaybackBegun && SUCCEEDED(playback_->EndPlaybackLocked()))
        state = DriverState();
    if (state == kKovaStateOutputHold)
        playback_->EndOutputHold(false);
}

// Both tests are needed: the count is already raised while Open is still bringing up the board.
bool KovaDevice::IsOpen() const
{
    return openCount_.load() != 0 && board_->IsOpen();
}

KovaResult KovaDevice::GetDriverState(DWORD* state)
{
    if (!state)
        return KOVA_E_BAD_ARGUMENT;
    // An output hold is shown to clients as idle, so 528 reads as 0 here; GetActualDriverState
    // returns it unchanged.
    const std::uint32_t actual = DriverState();
    *state = actual == kKovaStateOutputHold ? kKovaStateIdle : actual;
    return KOVA_S_OK;
}

KovaResult KovaDevice::GetActualDriverState(DWORD* state)
{
    if (!state)
        return KOVA_E_BAD_ARGUMENT;
    *state = KovaShared(Status().driverState).load();
    return KOVA_S_OK;
}

KovaResult KovaDevice::SetAdjustment(DWORD id, LONG value)
{
    return process_.Settings().Set(id, value);
}

KovaResult KovaDevice::GetAdjustment(DWORD id, LONG* value)
{
    return process_.Settings().Get(id, value);
}

KovaResult KovaDevice::GetAudioLevel(WORD* left, WORD* right)
{
    if (!left || !right)
        return KOVA_E_BAD_ARGUMENT;
    auto* bytes = reinterpret_cast<std::uint8_t*>(info_);
    // Builds a word from two bytes, low byte first: 0x34 then 0x12 gives 0x1234. The words lie at
    // odd offsets, so they are read byte by byte.
    auto word = [bytes](std::size_t at) {
        return static_cast<WORD>(KovaShared(bytes[at]).load() | KovaShared(bytes[at + 1]).load() << 8);
    };
    *left = word(591);
    *right = word(593);
    return KOVA_S_OK;
}

// Reports 0 without asking the hardware.
KovaResult KovaDevice::IsDockConnected(DWORD* connected)
{
    if (!connected)
        return KOVA_E_BAD_ARGUMENT;
    *connected = 0;
    return KOVA_S_OK;
}

// The stored settings are loaded before the geometry is applied. The lock is taken here because
// ApplyChannel expects its caller to hold it.
KovaResult KovaDevice::LoadConfiguration()
{
    KovaLockGuard lock(Shared());
    if (!lock.Held())
        return KOVA_E_WRONG_STATE;
    KovaSettings& settings = process_.Settings();
    settings.LoadStored();
    settings.ApplyStandardGeometry();
    deck_->ApplyChannel(
        GetPrivateProfileInt(kKovaIniSection, kDvChannelKey, static_cast<int>(deck_->Channel()), kKovaIniFile));
    return KOVA_S_OK;
}

KovaResult KovaDevice::SaveConfiguration()
{
    KovaLockGuard lock(Shared());
    if (!lock.Held())
        return KOVA_E_WRONG_STATE;
    process_.Settings().SaveStored();
    process_.Settings().SaveStandard();
    WriteDvChannel(deck_->Channel());
    return KOVA_S_OK;
}

// Returns the new count. Raises and lowerings must be paired: lowering from 0 gives -1, which
// FindInterface treats as locked.
LONG KovaDevice::LockInterfaces(BOOL raise)
{
    auto count = KovaWord(Shared().interfaceLockCount);
    return static_cast<LONG>(raise ? count.fetch_add(1) + 1 : count.fetch_sub(1) - 1);
}

// Counts open objects across the system, not calls to Open.
LONG KovaDevice::GetOpenCount()
{
    return static_cast<LONG>(KovaWord(Shared().reportedOpenCount).load());
}

KovaResult KovaDevice::GetBoardType(DWORD* type)
{
    if (!type)
        return KOVA_E_BAD_ARGUMENT;
    *type = KovaWord(Shared().boardType).load();
    return KOVA_S_OK;
}

KovaResult KovaDevice::GetSerialNumber(DWORD* serial)
{
    if (!serial)
        return KOVA_E_BAD_ARGUMENT;
    BYTE record[8];
    const KovaResult result = GetHardwareSerial(record);
    // Takes the first four bytes, lowest first: 01 02 03 04 gives 0x04030201. The top byte is
    // widened to DWORD so that a value of 0x80 or more is not shifted into an int's sign bit. On
    // failure the output is left untouched.
    if (SUCCEEDED(result))
        *serial = record[0] | record[1] << 8 | record[2] << 16 | DWORD{record[3]} << 24;
    return result;
}

KovaResult KovaDevice::GetMonitoredFrame(DWORD* frames)
{
    if (!frames)
        return KOVA_E_BAD_ARGUMENT;
    *frames = KovaShared(Status().hardwareFrameCount).load();
    return KOVA_S_OK;
}

// Any frame number gives an address inside the ring, since it wraps: frames n and n + slots share
// one.
KovaResult KovaDevice::GetMonitoredFrameAddr(DWORD frame, BYTE** address)
{
    if (!address)
        return KOVA_E_BAD_ARGUMENT;
    *address = FrameAddress(frame);
    return KOVA_S_OK;
}

KovaResult KovaDevice::GetHardwareSerial(BYTE* record)
{
    return board_->GetHardwareSerial(record);
}

KovaResult KovaDevice::ReadEeprom(BYTE* buffer, DWORD count, DWORD* read)
{
    return board_->ReadEeprom(buffer, count, read);
}

KovaResult KovaDevice::GetDVDeviceType(DWORD* type)
{
    if (!type)
        return KOVA_E_BAD_ARGUMENT;
    *type = KovaWord(Shared().dvDeviceType).load();
    return KOVA_S_OK;
}

// The value goes into the shared section, so it is seen by every process and a wrong type is
// refused first.
KovaResult KovaDevice::SetDVDeviceType(DWORD type)
{
    if (type < 1 || type > 4)
        return KOVA_E_BAD_ARGUMENT;
    KovaWord(Shared().dvDeviceType).store(type);
    return KOVA_S_OK;
}

// Returns bit 14 alone, as 0 or 1.
KovaResult KovaDevice::GetOutputPinState(DWORD* state)
{
    if (!state)
        return KOVA_E_BAD_ARGUMENT;
    *state = (KovaShared(Status().reserved348).load() >> 14) & 1;
    return KOVA_S_OK;
}

KovaResult KovaDevice::GetTransportState(WORD* state)
{
    if (!state)
        return KOVA_E_BAD_ARGUMENT;
    *state = static_cast<WORD>(KovaShared(Status().transportState).load());
    return KOVA_S_OK;
}

KovaResult KovaDevice::GetConnectedADVCType(DWORD* type)
{
    if (!type)
        return KOVA_E_BAD_ARGUMENT;
    // Only the codes the driver stores are taken; anything else in the shared
    // buffer (where any process can write) reads as no device identified.
    const std::uint32_t status = KovaShared(Status().deviceStatus).load();
    // Codes 0 to 2 pass directly. For 3 to 255 the unsigned subtraction wraps to a huge number
    // that matches no model; 0x105 gives 5 and passes, while 0x103 gives 3 and is reported as 2.
    const bool known = status <= kNoDeviceIdentified
        || std::find(std::begin(kDeviceModels), std::end(kDeviceModels), status - kDeviceIdentified)
            != std::end(kDeviceModels);
    *type = known ? status : kNoDeviceIdentified;
    return KOVA_S_OK;
}
