// KOVACORE's flat exports: every program reaches the board through them.
//
// Each forwards to one operation of the process's device object (created by
// the first ZELOpen or VPOpen) and reports the operation's result code
// (kovaresult.h) through the thread's last error (GetLastError or
// ZELGetLastError):
// - BOOL exports return 1 when the result is not negative, else 0;
// - value exports return the value, or 0 (or the failure value named) on
//   failure;
// - void exports only set the last error;
// - "raw" exports return the result code itself and leave the last error
//   alone; "without last error" exports return the value and leave it alone.
// Every export but ZELOpen, VPOpen, KdvGetVersion, the adjustment exports,
// ZELSetLastError and ZELGetLastError needs an open in the process first;
// before it they fail with KOVA_E_WRONG_STATE.
//
// Addresses are this process's: the DMA buffer is mapped into it whole.
#pragma once

#include "kovacore/kovacom.h"
#include "kovacore/kovaresult.h"

extern "C" {

// --- Opening and closing ---------------------------------------------------
// mode 0 shared or 4 exclusive; standard 0 any, 1 NTSC, 2 PAL; flag is passed on.
BOOL ZELOpen(DWORD mode, DWORD standard, DWORD flag);
// Always 1; the close's result is the last error. The process's device
// object goes with the last close that succeeds.
BOOL ZELClose(DWORD mode);
// ZELOpen(0, 0, flag) and ZELClose(0).
BOOL VPOpen(DWORD flag);
BOOL VPClose();

// --- Memory and the callback window ----------------------------------------
// The DV information block (KovaDvInfoBlock); 0 on failure.
void* GetCordaxAddress();
// The frame ring, and its length in bytes (slots x the current frame size).
BYTE* GetDmaAddress();
DWORD GetDmaBufferLength();
// The applications' 10240-byte common memory block.
void* KdvGetCommonMem();
// The bus address of an address in the DMA buffer; 0 on failure.
DWORD KdvGetPhysicalAddr(const void* address);
// The window that gets WM_COMMAND 0x7FFF every CallbackPeriod ms (20 NTSC,
// 30 PAL), from this process's timer; 0 stops the posting everywhere.
void SetCallbackWindowHandle(HWND window);
HWND GetCallbackWindowHandle();
// Raw: silence and resume this process's posting.
HRESULT DisableCallbackWindowHandle();
HRESULT EnableCallbackWindowHandle();
// kind must be 1: callback(user, 1) runs on a thread of the library each
// time the status block's notification counter changes.
BOOL ZELSetNotification(DWORD kind, KovaNotifyCallback callback, DWORD_PTR user);

// --- Version, state and board ----------------------------------------------
WORD KdvGetVersion(); // 0x2101
// The driver state (KovaDriverState) with the output hold (528) as 0.
DWORD KdvGetDriverState();
DWORD KdvGetActualDriverState();
// The hardware frame count in any state, and a frame's ring slot.
DWORD ZELGetMonitoredFrame();
BYTE* ZELGetMonitoredFrameAddr(DWORD frame);
// The 8-byte serial record.
BOOL KdvGetHardwareSerial(BYTE* record);
DWORD ZELIsDockConnected(); // always 0
// Without last error: the DV device type 1..4.
DWORD ZELGetDVDeviceType();
BOOL ZELSetDVDeviceType(DWORD type);
BOOL ZELGetOutputPinState(DWORD* state);
BOOL ZELGetTransportState(WORD* state);
DWORD ZELGetConnectedADVCType();
void ZELSetLastError(DWORD code);
DWORD ZELGetLastError();

// --- Capture: frame n is in slot KdvGetCapturedFrameAddr(n) once
// KdvGetCapturedFrame is above n; KdvSetCapturedFrame(n + 1) gives it back.
BOOL KdvBeginCapture();
BOOL KdvStartCapture();
BOOL KdvStopCapture();
BOOL KdvEndCapture();
DWORD KdvGetCapturedFrame();
// KdvGetCapturedFrame once it differs from `seen`, or after `milliseconds`:
// a capture loop's wait for the next frame without polling. Also ends once
// *stop (when not null) is not 0: another thread that sets it and wakes it
// with SharedWordWake ends the wait at once.
DWORD KdvWaitCapturedFrame(DWORD seen, DWORD milliseconds, DWORD* stop);
BYTE* KdvGetCapturedFrameAddr(DWORD frame);
void KdvSetCapturedFrame(DWORD frames);

// --- Playback: frame n goes into slot KdvGetPlaybackFrameAddr(n) and is
// queued with KdvSetPlaybackFrame(n + 1) (at most ten frames a call).
BOOL KdvBeginPlayback();
BOOL KdvBeginPlayback2(); // with nothing queued
BOOL KdvStartPlayback();
BOOL KdvPausePlayback(BOOL pause);
BOOL KdvStopPlayback();
BOOL KdvEndPlayback();
DWORD KdvGetPlaybackFrame();
BYTE* KdvGetPlaybackFrameAddr(DWORD frame);
void KdvSetPlaybackFrame(DWORD frames);
// Without last error: the pause field mode 0..3 of held frames.
DWORD ZELGetPlayPauseMode();
BOOL ZELSetPlayPauseMode(DWORD mode);
// Synchronous recording of `frames` frames from playback begun; delay and
// flying are SRDelay and SRFlying (adjustments 270, 271).
BOOL KdvSyncRec(DWORD frames, LONG delay, LONG flying);
BOOL KdvSyncRecStart(DWORD frames);
BOOL KdvSyncRecAbort();
BOOL KdvSetSyncRecParams(LONG delay, LONG flying);
BOOL KdvSetSyncRecDelay(LONG frames);
BOOL KdvSetSyncRecPauseFlying(LONG frames);
DWORD KdvIsSyncRec();
BOOL KdvSetSyncRecNumFrames(DWORD frames);
BOOL KdvSyncRecNoParam();

// --- Deck, connection and time code ----------------------------------------
// Input ids 0x201, 0x202, 0x102, 0x103 (channels 1 to 4). Without a device
// connected the set returns 1 and changes nothing.
BOOL KdvSetConnectedDV(DWORD input);
DWORD KdvGetConnectedDV(); // 0x1FF for another channel
BOOL KdvSetInputChannel(DWORD input);
DWORD KdvGetInputChannel();
DWORD KdvIsConnectedDV2(); // the connection flag
DWORD KdvIsConnectedDV();  // 1 once the device answers (waits up to 1000 ms)
DWORD KdvDeckStatus();     // the deck mode code 0..23
DWORD KdvDeckStatus2();    // 32766 without a device
DWORD KdvGetAbsoluteTrackNo();
DWORD ZELIsDVStreamRunning();
DWORD KdvGetDvFormat();    // 257..260; 260 on failure
DWORD KdvGetDvFormat2();   // 4095 while no stream runs
void KdvGetAudioLevel(WORD* left, WORD* right);
// Codes 0..14 and 64..91 by the deck's mode; 128..151 and 0x7F80..0x7F97
// whatever the mode.
BOOL KdvDeckControl(DWORD code);
// Time codes packed as frames, seconds, minutes, hours bytes from the low one
// up (0xFFFFFFFF none), or in parts (-1 none). NoWait: what the driver last
// saw. Without NoWait: a fresh one within 1000 ms while the calling thread's
// messages are dispatched.
DWORD KdvGetTimecodeNoWait();
void KdvGetTimecodePtrNoWait(short* hours, short* minutes, short* seconds, short* frames);
DWORD KdvGetTimecode();
void KdvGetTimecodePtr(short* hours, short* minutes, short* seconds, short* frames);
// A fresh time code within timeoutMs; the callback may give up.
DWORD KdvGetTimecode2(KovaWaitCallback callback, DWORD_PTR user, DWORD timeoutMs);
void KdvGetTimecodePtr2(short* hours, short* minutes, short* seconds, short* frames, KovaWaitCallback callback,
                        DWORD_PTR user, DWORD timeoutMs);
// AV/C transactions (IKovaDevice in kovacom.h); timeout in frame periods.
BOOL ZELGetUnitInfo(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout, DWORD* companyId, DWORD size,
                    DWORD* unitType, DWORD* unit, BYTE* response, DWORD* responseLength);
BOOL ZELGetMediumInfo(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout, BYTE* type, BYTE* detail);
BOOL ZELSendGenericAVCCommand(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout, DWORD length, DWORD size,
                              const BYTE* command, DWORD* responseLength, BYTE* response);

// --- Adjustments (without an open) and configuration -----------------------
// id: low 16 bits; value: low 16 bits, sign-extended.
BOOL KdvSetAdjustment(DWORD id, LONG value);
// id with 0x8000 added reads the default; 0 on failure.
LONG KdvGetAdjustment(DWORD id);
void KdvLoadConfiguration();
void KdvSaveConfiguration();

// --- Software codec sessions -----------------------------------------------
BOOL KdvDecompressBeginEx(LONG width, LONG height, DWORD bits);
BOOL KdvDecompressFrame(const BYTE* frame, void* pixels);
BOOL KdvDecompressEnd();
// 720 x 480 (NTSC) or 576 (PAL) lines, 24-bit RGB.
BOOL KdvCompressBegin();
BOOL KdvCompressFrame(const void* pixels, BYTE* frame);
BOOL KdvCompressEnd();
BOOL ZELCompressBegin(LONG width, LONG height, DWORD bits, DWORD compression);
BOOL ZELCompressFrame(const void* pixels, BYTE* frame);
BOOL ZELCompressEnd();

} // extern "C"
