/*
 * Shares one open board between callers and gives them the deck's commands, mode and time code.
 * The first OpenDevice fetches the common memory and the information block and creates the locate
 * thread's object; the last CloseDevice undoes this in reverse. Mode and status are read from the
 * information block, while commands go through KdvDeckControl and are polled to completion. The
 * time code comes from the board or from the deck, depending on the mode.
 */
#include "deviceapp.h"

#include "gotothread.h"

#include "kovacore/kovaapi.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "media/enginemessages.h"
#include "media/timecode.h"
#include "platform/timer.h"
#include "rthal/handover.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace {

constexpr DWORD kAdjustStandard = 257;
constexpr DWORD kAdjustDropFrameCode = 260;
constexpr DWORD kRetryMs = 10000;
// Both the cap on DeckCommand's wait for a stable status and the time DeckCommandAndWait wants the
// time code to stand still.
constexpr DWORD kLongestWaitMs = 500;

} // namespace

DeviceControlApp& TheDeviceApp()
{
    // Built on the first call; the language makes that initialisation safe between threads.
    static DeviceControlApp app;
    return app;
}

DeviceControlApp::DeviceControlApp()
{
    // The engine's failures reach the user as the host's message boxes.
    static MessageBoxReporter engineMessages;
    InstallEngineReporter(&engineMessages);
    BindEngineToDeviceLibrary();
    SelectModuleBuild();
}

DeviceControlApp::~DeviceControlApp()
{
    // Unloaded with the board still open.
    if (openCount_ > 0) {
        // One close must be the last one, however many opens are still counted.
        openCount_ = 1;
        CloseDevice();
    }
}

BOOL DeviceControlApp::OpenDevice()
{
    std::lock_guard<std::mutex> hold(openLock_);
    // Only the first open touches the hardware. If VPOpen fails the count stays 0, so a later call
    // tries again.
    if (openCount_ == 0) {
        if (!VPOpen(0))
            return FALSE;
        pal_ = KdvGetAdjustment(kAdjustStandard) == 1;
        common_ = static_cast<BYTE*>(KdvGetCommonMem());
        info_ = static_cast<const BYTE*>(GetCordaxAddress());
        SetCommonWord(kCommonDeviceOpen, 1);
        SetCommonWord(kCommonTapeOutArmed, 0);
        SetCommonWord(kCommonTargetFrame, 0xFFFFFFFFu);
        goto_ = std::make_unique<CGotoThread>(*this);
    }
    ++openCount_;
    recordPrepared = FALSE;
    return TRUE;
}

void DeviceControlApp::CloseDevice()
{
    std::lock_guard<std::mutex> hold(openLock_);
    if (openCount_ == 0 || --openCount_ > 0)
        return;
    // The locate thread uses the information block through this object, so it must have ended
    // before the pointers are cleared.
    goto_.reset(); // stops a running locate first
    // These writes need common_, so they come before it is set to null and before the board is
    // closed.
    SetCommonWord(kCommonDeviceOpen, 0);
    SetCommonWord(kCommonTapeOutArmed, 0);
    SetCommonWord(kCommonTargetFrame, 0xFFFFFFFFu);
    common_ = nullptr;
    info_ = nullptr;
    VPClose();
}

DWORD DeviceControlApp::CommonWord(DWORD offset) const { return handover::ReadWord(common_, offset); }

void DeviceControlApp::SetCommonWord(DWORD offset, DWORD value) { handover::WriteWord(common_, offset, value); }

// Without an information block the mode reads as 0.
BYTE DeviceControlApp::DeckMode() const { return info_ ? std::atomic_ref<const BYTE>(info_[kInfoDeckMode]).load() : 0; }

bool DeviceControlApp::DeckStable() const
{
    return info_ && (std::atomic_ref<const BYTE>(info_[kInfoDeckStatus]).load() & kDeckStatusStable) != 0;
}

bool DeviceControlApp::DeviceConnected() { return KdvIsConnectedDV2() != 0; }

void DeviceControlApp::StopLocate()
{
    if (goto_)
        goto_->StopAndWait();
}

BOOL DeviceControlApp::DeckCommand(DWORD code, DWORD waitMs)
{
    // Subtracting unsigned tick counts stays right when the counter wraps round.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kRetryMs) {
        if (!DeviceConnected())
            return FALSE;
        // A refused command is tried again each millisecond until the 10 seconds are over or the
        // device goes.
        if (!KdvDeckControl(code)) {
            Sleep(1);
            continue;
        }
        if (waitMs == 0)
            return TRUE;
        for (;;) {
            if (!DeviceConnected())
                return FALSE;
            const DWORD passed = GetTickCount() - start;
            // The time runs from the first attempt, retries included. With waitMs 200, a deck
            // stable after 120 ms returns at 200; one that stays unstable returns TRUE at 500.
            if ((DeckStable() && passed >= waitMs) || passed >= kLongestWaitMs)
                return TRUE;
            Sleep(1);
        }
    }
    return FALSE;
}

BOOL DeviceControlApp::DeckCommandAndWait(DWORD code, BYTE expectedMode, BOOL settle)
{
    // For these codes reaching expectedMode is enough unless settle is set. The other codes also
    // need a readable time code.
    static constexpr DWORD kSettling[] = {66, 69, 72, 73, 86, 130, 134, 138, 139, 142, 146};
    const bool settling = std::find(std::begin(kSettling), std::end(kSettling), code) != std::end(kSettling);
    const DWORD start = GetTickCount();
    // Read before the command goes out, so that movement it causes shows up as a change.
    LONG last = CachedTimecode();
    if (!DeckCommand(code, 0))
        return FALSE;
    DWORD settledSince = GetTickCount();
    int changes = 0;
    while (GetTickCount() - start < kRetryMs) {
        if (!DeviceConnected())
            return FALSE;
        if (DeckStable() && DeckMode() == expectedMode) {
            const LONG f = CachedTimecode();
            if (settling) {
                if (!settle)
                    return TRUE;
                // A change restarts the 500 ms. An unreadable time code (-1) is compared like any
                // other value.
                if (f != last) {
                    last = f;
                    settledSince = GetTickCount();
                } else if (GetTickCount() - settledSince > kLongestWaitMs) {
                    return TRUE;
                }
            } else if (f == -1) {
                // The changes must come without an unreadable reading between them.
                changes = 0;
            } else if (!settle) {
                return TRUE;
            } else if (f != last) {
                last = f;
                // With settle, a moving deck is accepted on the eleventh change.
                if (++changes > 10)
                    return TRUE;
            }
        }
        Sleep(1);
    }
    return FALSE;
}

BOOL DeviceControlApp::DropFrame() const { return !pal_ && KdvGetAdjustment(kAdjustDropFrameCode) == 1; }

LONG DeviceControlApp::TimecodeToFrame(LONG hours, LONG minutes, LONG seconds, LONG frames) const
{
    // Checked before the casts to WORD, which would turn 65537 into 1.
    if (hours < 0 || minutes < 0 || seconds < 0 || frames < 0 || hours > 0xFFFF || minutes > 0xFFFF ||
        seconds > 0xFFFF || frames > 0xFFFF)
        return -1;
    return TimecodeToFrameIn(static_cast<WORD>(hours), static_cast<WORD>(minutes), static_cast<WORD>(seconds),
                             static_cast<WORD>(frames), pal_ ? 25 : 30, DropFrame());
}

DeckTimecode DeviceControlApp::FrameToTimecode(LONG n) const
{
    WORD h, m, s, f;
    FrameToTimecodeIn(static_cast<DWORD>(n), pal_ ? 25 : 30, DropFrame(), h, m, s, f);
    // A day holds 24 hours, the time code's hours field no more.
    return {h % 24, m, s, f};
}

LONG DeviceControlApp::DeckTimecodeFrame(bool wait) const
{
    // A part still at -1 after the call means there is no time code.
    short h = -1, m = -1, s = -1, f = -1;
    if (wait)
        KdvGetTimecodePtr(&h, &m, &s, &f);
    else
        KdvGetTimecodePtrNoWait(&h, &m, &s, &f);
    if (h == -1 || m == -1 || s == -1 || f == -1)
        return -1;
    return TimecodeToFrame(h, m, s, f);
}

LONG DeviceControlApp::CurrentTimecode() const
{
    if (!IsOpen())
        return -1;
    const BYTE mode = DeckMode();
    // In modes 1 to 4 the board's time code is not asked for. The deck's own is the fallback, but
    // not while the start lock is set or in mode 1.
    if (mode < 1 || mode > 4)
        if (const LONG n = BoardTimecodeFrame(); n != -1)
            return n;
    if (CommonWord(kCommonStartLock) != 0 || mode == 1)
        return -1;
    return DeckTimecodeFrame(false);
}

LONG DeviceControlApp::CachedTimecode(DeckTimecode* parts)
{
    // A second caller does not wait for the reading in progress; it gets the last stored frame.
    if (cacheBusy_.exchange(true)) {
        const LONG last = cachedFrame_;
        if (parts)
            *parts = last == -1 ? DeckTimecode{} : FrameToTimecode(last);
        return last;
    }
    const BYTE mode = DeckMode();
    LONG n = mode < 1 || mode > 6 ? BoardTimecodeFrame() : -1;
    // Stricter than CurrentTimecode: the board is skipped in modes 5 and 6 too, and mode 2 shows
    // no time code.
    if (n == -1)
        n = CommonWord(kCommonStartLock) != 0 || mode == 1 || mode == 2 ? -1 : DeckTimecodeFrame(false);
    if (parts)
        *parts = n == -1 ? DeckTimecode{} : FrameToTimecode(n);
    // Stored before the flag is cleared, so the next reader that finds the cache busy has this
    // value.
    cachedFrame_ = n;
    cacheBusy_ = false;
    return n;
}
