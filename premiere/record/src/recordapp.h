// The record module's application object: one per process, made when the
// library loads. It holds the video standard, the settings of tirvane.ini,
// the board open shared by every context of the process and the words of
// the common memory block the module reads and writes.
#pragma once

#include "platform/wintypes.h"

#include <atomic>
#include <mutex>

// Words of the common memory block the record module uses.
constexpr DWORD kCommonStartLock = 5108;
constexpr DWORD kCommonCaptureBusy = 5112;
constexpr DWORD kCommonRecordOpen = 5120;
constexpr DWORD kCommonTargetFrame = 5136;

class RecordModuleApp {
public:
    RecordModuleApp();
    ~RecordModuleApp();
    RecordModuleApp(const RecordModuleApp&) = delete;
    RecordModuleApp& operator=(const RecordModuleApp&) = delete;

    BOOL IsPal() const { return pal_; }
    LONG FrameHeight() const { return pal_ ? 576 : 480; }
    LONG FrameSize() const { return pal_ ? 144000 : 120000; }
    LONG FramesPerSecond() const { return pal_ ? 25 : 30; }
    LONG PreviewTickMs() const { return pal_ ? 30 : 20; }
    // Adjustment 260 read again (the preview does so at each start).
    void ReadDropFrame();

    // Frame number of a time code; -1 when it does not fit in 31 bits.
    LONG TimecodeToFrame(LONG hours, LONG minutes, LONG seconds, LONG frames) const;

    // The board, opened once per process; nested opens count. FALSE when
    // the device library refused.
    BOOL OpenBoard();
    // Releases one open that OpenBoard gave; nothing when none is held.
    void CloseBoard();
    LONG OpenCount() const { return openCount_; }

    // A word of the common memory block (0 and no effect without a board).
    DWORD CommonWord(DWORD offset) const;
    void SetCommonWord(DWORD offset, DWORD value);
    BYTE* CommonMemory() const { return common_; }

    // [KOVA.rm-Kova] "SeparateCapture": captures write a reference AVI.
    BOOL SeparateCapture() const { return separateCapture_; }
    void ReadSeparateCapture();
    // tirvane.ini [KOVA] "HalfDecode": the preview's decoded size, 1 half,
    // 2 an eighth, any other full. The live monitor reads the other keys.
    LONG HalfDecode() const { return halfDecode_; }

    void SetHostVersion(LONG version) { hostVersion_ = version; }
    LONG HostVersion() const { return hostVersion_; }

    // Held by a capture thread's stop.
    std::mutex& StopLock() { return stopLock_; }

private:
    BOOL pal_ = FALSE;
    BOOL dropFrame_ = FALSE;
    BOOL separateCapture_ = FALSE;
    LONG hostVersion_ = 0;
    LONG halfDecode_ = 1;
    std::atomic<LONG> openCount_{0};
    BYTE* common_ = nullptr;
    std::mutex openLock_;
    std::mutex stopLock_;
};

RecordModuleApp& TheRecordApp();

// The settings file of the board's software and the sections the module reads.
inline constexpr const char* kTirvaneIni = "tirvane.ini";
inline constexpr const char* kRecordSection = "KOVA.rm-Kova";
inline constexpr const char* kPreviewSection = "KOVA";
