// What the DV media engine asks of the device library: its adjustments, the
// board's DV information block, the monitored frame ring, the common memory
// block, and the capture and playback exports. The programs that link the
// device library hand its exports over once at start-up:
//
//   EngineDeviceLink link;
//   link.KdvGetAdjustment = &KdvGetAdjustment; ... SetEngineDeviceLink(link);
//
// Until then (and for an entry left null) the engine sees no board: every
// adjustment reads 0 (NTSC, non-drop time code, consumer DV), there is no
// information block, no monitored frame, and every capture or playback call
// fails (FALSE, frame 0, no slot).
#pragma once

#include "platform/wintypes.h"

#include <type_traits>

struct EngineDeviceLink {
    // Adjustment id (bit 15 asks for the default) -> value, 0 on failure.
    DWORD (*KdvGetAdjustment)(DWORD id) = nullptr;
    // The board's DV information block, null on failure.
    BYTE* (*GetCordaxAddress)() = nullptr;
    // The hardware frame count of the idle receive, 0 on failure.
    DWORD (*ZELGetMonitoredFrame)() = nullptr;
    // The ring slot of a monitored frame, null on failure.
    BYTE* (*ZELGetMonitoredFrameAddr)(DWORD frame) = nullptr;

    // The common memory block shared by every program on the board.
    void* (*KdvGetCommonMem)() = nullptr;
    DWORD (*GetDmaBufferLength)() = nullptr;
    DWORD (*KdvGetDriverState)() = nullptr;
    DWORD (*KdvIsConnectedDV2)() = nullptr;

    // Capture: frame n is in slot KdvGetCapturedFrameAddr(n) once
    // KdvGetCapturedFrame is above n; KdvSetCapturedFrame(n + 1) gives it back.
    BOOL (*KdvBeginCapture)() = nullptr;
    BOOL (*KdvStartCapture)() = nullptr;
    BOOL (*KdvStopCapture)() = nullptr;
    BOOL (*KdvEndCapture)() = nullptr;
    DWORD (*KdvGetCapturedFrame)() = nullptr;
    // The count once it differs from `seen`, or *stop is not 0, or after
    // `milliseconds`.
    DWORD (*KdvWaitCapturedFrame)(DWORD seen, DWORD milliseconds, DWORD* stop) = nullptr;
    BYTE* (*KdvGetCapturedFrameAddr)(DWORD frame) = nullptr;
    void (*KdvSetCapturedFrame)(DWORD frames) = nullptr;

    // Playback: frame n goes into slot KdvGetPlaybackFrameAddr(n) and is
    // queued with KdvSetPlaybackFrame(n + 1).
    BOOL (*KdvBeginPlayback)() = nullptr;
    BOOL (*KdvBeginPlayback2)() = nullptr; // with nothing queued
    BOOL (*KdvStartPlayback)() = nullptr;
    BOOL (*KdvPausePlayback)(BOOL pause) = nullptr;
    BOOL (*KdvStopPlayback)() = nullptr;
    BOOL (*KdvEndPlayback)() = nullptr;
    DWORD (*KdvGetPlaybackFrame)() = nullptr;
    BYTE* (*KdvGetPlaybackFrameAddr)(DWORD frame) = nullptr;
    void (*KdvSetPlaybackFrame)(DWORD frames) = nullptr;
    BOOL (*KdvSyncRecStart)(DWORD frames) = nullptr;
    BOOL (*KdvSyncRecAbort)() = nullptr;
    BOOL (*KdvSetInputChannel)(DWORD input) = nullptr;
    DWORD (*KdvGetInputChannel)() = nullptr;
    // The state the driver reports, not the one the library keeps.
    DWORD (*KdvGetActualDriverState)() = nullptr;
    DWORD (*ZELIsDVStreamRunning)() = nullptr;

    // The deck: one command code, and its time code (packed hours, minutes,
    // seconds, frames from the top byte, or -1; or four values, -1 for none).
    BOOL (*KdvDeckControl)(DWORD code) = nullptr;
    DWORD (*KdvGetTimecode)() = nullptr;
    void (*KdvGetTimecodePtr)(short* hours, short* minutes, short* seconds, short* frames) = nullptr;
    // Timer notifications to the callback window, held off during repeats.
    HRESULT (*DisableCallbackWindowHandle)() = nullptr;
    HRESULT (*EnableCallbackWindowHandle)() = nullptr;
};

void SetEngineDeviceLink(const EngineDeviceLink& link);
const EngineDeviceLink& GetEngineDeviceLink();

// The adjustments the engine reads.
constexpr DWORD kAdjustVideoStandard = 257; // 1 PAL, otherwise NTSC
constexpr DWORD kAdjustDropFrame = 260;     // 1 drop-frame time code
constexpr DWORD kAdjustPauseField = 261;    // 0 none, 1 field 1, 2 field 2
constexpr DWORD kAdjustDvFormat = 264;      // 257 DVCAM, 258 DVCPRO
constexpr DWORD kAdjustTapePosition = 265;  // nonzero: tape positions from time code

// Driver states the engine tells apart.
constexpr DWORD kDriverIdle = 0;
constexpr DWORD kDriverCapturing = 257;
constexpr DWORD kDriverPlaybackBegun = 512;
constexpr DWORD kDriverPlaying = 513;
constexpr DWORD kDriverPlaybackPaused = 514;
// Offset of the capture-busy word in the common memory block.
constexpr DWORD kCaptureBusyFlagOffset = 5112;

DWORD EngineGetAdjustment(DWORD id);
BYTE* EngineInfoBlock();
DWORD EngineMonitoredFrame();
BYTE* EngineMonitoredFrameAddr(DWORD frame);

// The capture-busy word of the common memory block (nothing without a board).
void SetCaptureBusyFlag(DWORD value);
DWORD GetCaptureBusyFlag();

// Calls an export of the link: the default value (FALSE, 0, null) when the
// entry is not bound.
template <auto Export, class... Args>
auto EngineCall(const Args&... args)
{
    const auto fn = GetEngineDeviceLink().*Export;
    using Result = decltype(fn(args...));
    if constexpr (std::is_void_v<Result>) {
        if (fn)
            fn(args...);
    } else {
        return fn ? fn(args...) : Result{};
    }
}
