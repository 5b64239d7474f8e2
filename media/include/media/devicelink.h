// What the DV media engine asks of the device library: its adjustments, the
// board's DV information block and the monitored frame ring. The programs
// that link the device library hand its exports over once at start-up:
//
//   SetEngineDeviceLink({&KdvGetAdjustment, &GetCordaxAddress,
//                        &ZELGetMonitoredFrame, &ZELGetMonitoredFrameAddr});
//
// Until then (and for an entry left null) the engine sees no board: every
// adjustment reads 0 (NTSC, non-drop time code, consumer DV), there is no
// information block and no monitored frame.
#pragma once

#include "platform/wintypes.h"

struct EngineDeviceLink {
    // Adjustment id (bit 15 asks for the default) -> value, 0 on failure.
    DWORD (*KdvGetAdjustment)(DWORD id) = nullptr;
    // The board's DV information block, null on failure.
    BYTE* (*GetCordaxAddress)() = nullptr;
    // The hardware frame count of the idle receive, 0 on failure.
    DWORD (*ZELGetMonitoredFrame)() = nullptr;
    // The ring slot of a monitored frame, null on failure.
    BYTE* (*ZELGetMonitoredFrameAddr)(DWORD frame) = nullptr;
};

void SetEngineDeviceLink(const EngineDeviceLink& link);

// The adjustments the engine reads.
constexpr DWORD kAdjustVideoStandard = 257; // 1 PAL, otherwise NTSC
constexpr DWORD kAdjustDropFrame = 260;     // 1 drop-frame time code
constexpr DWORD kAdjustPauseField = 261;    // 0 none, 1 field 1, 2 field 2
constexpr DWORD kAdjustDvFormat = 264;      // 257 DVCAM, 258 DVCPRO
constexpr DWORD kAdjustTapePosition = 265;  // nonzero: tape positions from time code

DWORD EngineGetAdjustment(DWORD id);
BYTE* EngineInfoBlock();
DWORD EngineMonitoredFrame();
BYTE* EngineMonitoredFrameAddr(DWORD frame);
