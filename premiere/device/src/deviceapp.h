// The device-control module's application object: one per process, made
// when the library loads. It holds the board open shared by the host's
// device records, the deck's commands and modes, its time code, and the
// locate thread.
#pragma once

#include "platform/wintypes.h"

#include <atomic>
#include <memory>
#include <mutex>

class CGotoThread;

// Words of the common memory block the device-control module uses.
constexpr DWORD kCommonStartLock = 5108;
constexpr DWORD kCommonRealtimeOpen = 5124;
constexpr DWORD kCommonDeviceOpen = 5128;
constexpr DWORD kCommonTapeOutArmed = 5132;
constexpr DWORD kCommonTargetFrame = 5136;

// Where the DV information block keeps the deck's transport mode and status.
constexpr DWORD kInfoDeckMode = 590;
constexpr DWORD kInfoDeckStatus = 606;
constexpr BYTE kDeckStatusStable = 0x40;

// The host's transport modes.
enum HostDeckMode : SHORT {
    kHostStop = 0,
    kHostPlay = 1,
    kHostLocating = 8,
    kHostRecord = 7,
    kHostEject = 14,
};

// A time code split into its four parts.
struct DeckTimecode {
    LONG hours = -1, minutes = -1, seconds = -1, frames = -1;
};

class DeviceControlApp {
public:
    DeviceControlApp();
    ~DeviceControlApp();
    DeviceControlApp(const DeviceControlApp&) = delete;
    DeviceControlApp& operator=(const DeviceControlApp&) = delete;

    // The board, opened once per process; every call counts.
    BOOL OpenDevice();
    // Releases one open; nothing when none is held.
    void CloseDevice();
    BOOL IsOpen() const { return openCount_ > 0; }
    BOOL IsPal() const { return pal_; }

    DWORD CommonWord(DWORD offset) const;
    void SetCommonWord(DWORD offset, DWORD value);
    BYTE* CommonMemory() const { return common_; }
    BYTE DeckMode() const;
    bool DeckStable() const;
    static bool DeviceConnected();

    // The host mode for a deck transport mode; the stored one unchanged while
    // a record is prepared or a locate runs; -1 with the board closed.
    SHORT ModeFromDeck(SHORT stored) const;
    // Sends the deck command of a host mode; -1 when the mode is refused.
    LONG SetMode(SHORT mode);
    // The deck command of a shuttle speed; -1 when the deck cannot shuttle.
    LONG Shuttle(SHORT speed);

    // One deck command, retried for at most 10 s; with waitMs the deck's
    // status must then be stable and waitMs passed (at most 500 ms).
    BOOL DeckCommand(DWORD code, DWORD waitMs = 0);
    // Sends code and waits (at most 10 s) until the deck stands in
    // expectedMode with its time code moving or, with settle, settled.
    BOOL DeckCommandAndWait(DWORD code, BYTE expectedMode, BOOL settle);

    // The tape position as a frame number, -1 when none.
    LONG CurrentTimecode() const;
    // The same for the dialog's display, with its parts; while a call runs
    // on another thread the last value.
    LONG CachedTimecode(DeckTimecode* parts = nullptr);
    LONG DeckTimecodeFrame(bool wait) const;
    LONG TimecodeToFrame(LONG hours, LONG minutes, LONG seconds, LONG frames) const;
    DeckTimecode FrameToTimecode(LONG n) const;

    CGotoThread* Locator() const { return goto_.get(); }
    // Stops a running locate and waits for its end.
    void StopLocate();

    std::atomic<BOOL> recordPrepared{FALSE};
    std::atomic<BOOL> setupRunning{FALSE};

private:
    BOOL DropFrame() const;

    std::mutex openLock_;
    std::atomic<LONG> openCount_{0};
    BOOL pal_ = FALSE;
    BYTE* common_ = nullptr;
    const BYTE* info_ = nullptr;
    std::unique_ptr<CGotoThread> goto_;
    std::atomic<bool> cacheBusy_{false};
    std::atomic<LONG> cachedFrame_{-1};
};

DeviceControlApp& TheDeviceApp();
