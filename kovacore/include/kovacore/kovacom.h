// The device object of the library as an in-process COM server: its class,
// its interfaces and their identifiers. Every interface of one object shares
// the object's one reference count; the operations return KovaResult codes
// unless said otherwise.
#pragma once

#include "kovacore/kovaresult.h"

#include "platform/com.h"

#include <cstdint>

inline constexpr CLSID CLSID_KovaDevice = {0x9AC03CC0, 0xC3FD, 0x11D3, {0xA3, 0x78, 0x00, 0x90, 0xCC, 0x00, 0x95, 0x68}};

inline constexpr IID IID_KovaDevice = {0x9AC03CC1, 0xC3FD, 0x11D3, {0xA3, 0x78, 0x00, 0x90, 0xCC, 0x00, 0x95, 0x68}};
inline constexpr IID IID_KovaDevice2 = {0xB292414D, 0x91F9, 0x4C97, {0xB0, 0x83, 0x32, 0x5B, 0xB8, 0x9E, 0x7C, 0x05}};
inline constexpr IID IID_KovaBoardHw = {0x7705B801, 0x0FEF, 0x11D2, {0xA1, 0x94, 0x00, 0xA0, 0x24, 0xBE, 0xE4, 0x93}};
inline constexpr IID IID_KovaDeckApi = {0x0A35C280, 0x100D, 0x11D2, {0xA1, 0x94, 0x00, 0xA0, 0x24, 0xBE, 0xE4, 0x93}};
inline constexpr IID IID_KovaDeckApi2 = {0x60874650, 0x1954, 0x11D3, {0xA2, 0xBE, 0x00, 0xA0, 0x24, 0xBE, 0xE4, 0x93}};
inline constexpr IID IID_KovaPlaybackApi = {0x0A35C281, 0x100D, 0x11D2, {0xA1, 0x94, 0x00, 0xA0, 0x24, 0xBE, 0xE4, 0x93}};
inline constexpr IID IID_KovaPlaybackApi2 = {0x40E97F00, 0x0836, 0x11D3, {0xA2, 0xA4, 0x00, 0xA0, 0x24, 0xBE, 0xE4, 0x93}};
inline constexpr IID IID_KovaPlaybackApi3 = {0x02AABE40, 0x0F54, 0x11D3, {0xA2, 0xAD, 0x00, 0xA0, 0x24, 0xBE, 0xE4, 0x93}};
inline constexpr IID IID_KovaCaptureApi = {0x0A35C282, 0x100D, 0x11D2, {0xA1, 0x94, 0x00, 0xA0, 0x24, 0xBE, 0xE4, 0x93}};
inline constexpr IID IID_KovaNotifyApi = {0x9BB0B1E0, 0x1BAD, 0x11D2, {0xA1, 0xA3, 0x00, 0xA0, 0x24, 0xBE, 0xE4, 0x93}};
inline constexpr IID IID_KovaNotifyApi2 = {0xD042EC50, 0x7095, 0x11D3, {0xA3, 0x23, 0x00, 0x90, 0xCC, 0x00, 0x95, 0x68}};
inline constexpr IID IID_KovaCodecApi = {0x3C8B2330, 0x284A, 0x11D2, {0xA1, 0xB1, 0x00, 0xA0, 0x24, 0xBE, 0xE4, 0x93}};
inline constexpr IID IID_KovaMemoryApi = {0xC834DEE0, 0x381E, 0x11D2, {0xA1, 0xBF, 0x00, 0xA0, 0x24, 0xBE, 0xE4, 0x93}};
inline constexpr IID IID_KovaTimingApi = {0x1BF2E0A0, 0x463F, 0x11D3, {0xA3, 0x06, 0x00, 0x90, 0xCC, 0x00, 0x95, 0x68}};
inline constexpr IID IID_KovaPhysAddrApi = {0x5AC03AC2, 0x61FD, 0x4EF1, {0xB7, 0xDD, 0xEB, 0x65, 0x47, 0xA0, 0xF4, 0x0D}};

using DWORD_PTR = std::uintptr_t;

// Called while an AV/C transaction or a time-code wait runs: nonzero keeps
// waiting, 0 gives up (KOVA_E_ABANDONED).
using KovaWaitCallback = BOOL (*)(DWORD_PTR user);
// Called by the notification thread when the status block's notification
// counter changed; reason is always 1.
using KovaNotifyCallback = void (*)(DWORD_PTR user, DWORD reason);

// The device's main interface.
struct IKovaDevice : IUnknown {
    // Open(0, 0, flag, 1) and Close(0).
    virtual KovaResult OpenDefault(DWORD flag) = 0;
    virtual KovaResult CloseDefault() = 0;
    // The driver state, with the output hold (528) reported as idle (0).
    virtual KovaResult GetDriverState(DWORD* state) = 0;
    // Synchronous recording of `frames` frames of material, from playback
    // begun (512): the deck records and pauses by the countdowns of SRDelay
    // (270) and SRFlying (271). KOVA_E_NO_SESSION outside state 512.
    virtual KovaResult SyncRecStart(DWORD frames) = 0;
    // Disarms the countdowns; any state.
    virtual KovaResult SyncRecAbort() = 0;
    // Adjustments 270 and 271.
    virtual KovaResult SetSyncRecDelay(LONG frames) = 0;
    virtual KovaResult SetSyncRecPauseFlying(LONG frames) = 0;
    // 1 while a synchronous recording runs (state 513 with a countdown left).
    virtual KovaResult IsSyncRec(DWORD* running) = 0;
    virtual KovaResult SetAdjustment(DWORD id, LONG value) = 0;
    // Bit 15 of id asks for the default.
    virtual KovaResult GetAdjustment(DWORD id, LONG* value) = 0;
    virtual KovaResult GetAudioLevel(WORD* left, WORD* right) = 0;
    virtual KovaResult IsDockConnected(DWORD* connected) = 0;
    virtual KovaResult LoadConfiguration() = 0;
    virtual KovaResult SaveConfiguration() = 0;
    // While the count is nonzero QueryInterface answers only the main
    // identifiers. Returns the new count, not a result code.
    virtual LONG LockInterfaces(BOOL raise) = 0;
    // Devices open in the system; not a result code.
    virtual LONG GetOpenCount() = 0;
    virtual KovaResult GetBoardType(DWORD* type) = 0;
    virtual KovaResult GetSerialNumber(DWORD* serial) = 0;
    // The hardware frame count, in any state.
    virtual KovaResult GetMonitoredFrame(DWORD* frames) = 0;
    virtual KovaResult GetMonitoredFrameAddr(DWORD frame, BYTE** address) = 0;
    // The 8-byte board serial record.
    virtual KovaResult GetHardwareSerial(BYTE* record) = 0;
    // The first count bytes of the EEPROM (at most 128); *read gets the count.
    virtual KovaResult ReadEeprom(BYTE* buffer, DWORD count, DWORD* read) = 0;
    // mode 0 shared or 4 exclusive; standard 0 any, 1 NTSC, 2 PAL; kind 1.
    virtual KovaResult Open(DWORD mode, DWORD standard, DWORD flag, DWORD kind) = 0;
    virtual KovaResult Close(DWORD mode) = 0;
    // The material length SyncRecNoParam starts with.
    virtual KovaResult SetSyncRecNumFrames(DWORD frames) = 0;
    virtual KovaResult SyncRecNoParam() = 0;
    virtual KovaResult GetDVDeviceType(DWORD* type) = 0;
    virtual KovaResult SetDVDeviceType(DWORD type) = 0;
    // AV/C UNIT INFO. timeout: frame periods the driver waits for the answer.
    // size must be 4 (the company id's). unitType gets the unit type in its
    // low byte and the extension bytes of type 30 above it. The response's
    // bytes up to the company id are copied to response when *responseLength
    // is large enough; *responseLength gets their length in whole quadlets.
    virtual KovaResult GetUnitInfo(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout, DWORD* companyId,
                                   DWORD size, DWORD* unitType, DWORD* unit, BYTE* response,
                                   DWORD* responseLength) = 0;
    // AV/C MEDIUM INFO of the tape subunit.
    virtual KovaResult GetMediumInfo(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout, BYTE* type,
                                     BYTE* detail) = 0;
    virtual KovaResult GetActualDriverState(DWORD* state) = 0;
    // Any AV/C command. command holds `size` bytes (1..32) in the mailbox's
    // quadlet form: each group of four bytes is a little-endian word whose top
    // byte goes first on the wire; length is the frame's length in bytes (at
    // most size). The response comes back in the same form; *responseLength
    // gives the room and gets the response's length in whole quadlets
    // (KOVA_E_RESPONSE_SIZE when the room is smaller).
    virtual KovaResult SendGenericAVCCommand(KovaWaitCallback callback, DWORD_PTR user, DWORD timeout,
                                             DWORD length, DWORD size, const BYTE* command,
                                             DWORD* responseLength, BYTE* response) = 0;
    virtual KovaResult GetOutputPinState(DWORD* state) = 0;
    virtual KovaResult GetTransportState(WORD* state) = 0;
    virtual KovaResult GetConnectedADVCType(DWORD* type) = 0;

protected:
    ~IKovaDevice() = default;
};

// The board's registers and link chip; its operations are the device's own.
struct IKovaBoardHw : IUnknown {
protected:
    ~IKovaBoardHw() = default;
};

struct IKovaDeckApi : IUnknown {
    // Input channel 1..4; ends the output hold after a playback.
    virtual KovaResult SetChannel(DWORD channel) = 0;
    virtual KovaResult GetChannel(DWORD* channel) = 0;
    virtual KovaResult GetAbsoluteTrackNo(DWORD* track) = 0;
    // The deck's transport mode code, 0..23.
    virtual KovaResult GetDeckMode(DWORD* mode) = 0;
    // 1 once the device answers AV/C (waits up to 1000 ms).
    virtual KovaResult IsConnected(DWORD* connected) = 0;
    // The driver's connection flag, without waiting.
    virtual KovaResult IsConnectedNow(DWORD* connected) = 0;
    // The latest time code, packed as frames, seconds, minutes and hours
    // bytes from the low one up; 0xFFFFFFFF for none. Without a callback it
    // answers at once with what the driver last saw; with one it waits up to
    // 1000 ms for a fresh answer, calling the callback meanwhile.
    virtual KovaResult GetTimecode(KovaWaitCallback callback, DWORD* packed) = 0;
    // The same in parts; each -1 for none.
    virtual KovaResult GetTimecodeParts(KovaWaitCallback callback, short* hours, short* minutes, short* seconds,
                                        short* frames) = 0;
    // Codes 0..14 and 64..91 by the deck's mode, 128..151 (or 0x7F80..0x7F97)
    // whatever the mode. The deck's answer is not awaited.
    virtual KovaResult DeckControl(DWORD code) = 0;
    // 257..260 from the stream's DV format bits.
    virtual KovaResult GetDvFormat(DWORD* format) = 0;
    virtual KovaResult IsStreamRunning(DWORD* running) = 0;
    // A fresh time code within timeoutMs; the callback may give up.
    virtual KovaResult WaitTimecode(KovaWaitCallback callback, DWORD_PTR user, DWORD timeoutMs,
                                    DWORD* packed) = 0;
    virtual KovaResult WaitTimecodeParts(KovaWaitCallback callback, DWORD_PTR user, DWORD timeoutMs, short* hours,
                                         short* minutes, short* seconds, short* frames) = 0;

protected:
    ~IKovaDeckApi() = default;
};

// Playback: the application writes frame n into its ring slot (GetFrameAddr)
// and queues it with SetPlaybackFrame(n + 1).
struct IKovaPlaybackApi : IUnknown {
    // From idle or the output hold to 512, frame counts 0.
    virtual KovaResult BeginPlayback() = 0;
    virtual KovaResult StartPlayback() = 0;
    virtual KovaResult PausePlayback(BOOL pause) = 0;
    virtual KovaResult StopPlayback() = 0;
    // To the output hold (528): the board keeps sending the last frame.
    virtual KovaResult EndPlayback() = 0;
    // Frames sent; 0 outside playback.
    virtual KovaResult GetPlaybackFrame(DWORD* frames) = 0;
    virtual KovaResult GetFrameAddr(DWORD frame, BYTE** address) = 0;
    // Writes the DIF block identifiers and header blocks of the newly queued
    // frames and queues them: at most ten per call, never more than the ring
    // holds ahead of the frame being sent.
    virtual KovaResult SetPlaybackFrame(DWORD frames) = 0;
    // As BeginPlayback with nothing queued.
    virtual KovaResult BeginPlaybackEmpty() = 0;
    // The pause field mode written into held frames: 0..3.
    virtual KovaResult GetPlayPauseMode(DWORD* mode) = 0;
    virtual KovaResult SetPlayPauseMode(DWORD mode) = 0;

protected:
    ~IKovaPlaybackApi() = default;
};

// Capture in place: frame n is in its ring slot (GetFrameAddr) once
// GetCapturedFrame is above n; SetCapturedFrame gives slots back.
struct IKovaCaptureApi : IUnknown {
    // From idle or the output hold to 256: the receive path is set up, held.
    virtual KovaResult BeginCapture() = 0;
    virtual KovaResult StartCapture() = 0;
    virtual KovaResult StopCapture() = 0;
    // Back to the idle receive.
    virtual KovaResult EndCapture() = 0;
    virtual KovaResult GetCapturedFrame(DWORD* frames) = 0;
    virtual KovaResult GetFrameAddr(DWORD frame, BYTE** address) = 0;
    virtual KovaResult SetCapturedFrame(DWORD frames) = 0;
    // Waits until the frame count differs from `seen` (the interrupt routine
    // wakes the waiter as it counts a frame) or `milliseconds` pass, then
    // gives the count as GetCapturedFrame does. A stop word, when given, ends
    // the wait too once it is not 0 (SharedWordWaitOrFlag).
    virtual KovaResult WaitCapturedFrame(DWORD seen, DWORD milliseconds, DWORD* stop, DWORD* frames) = 0;

protected:
    ~IKovaCaptureApi() = default;
};

struct IKovaNotifyApi : IUnknown {
    // The one window of the system that gets WM_COMMAND 0x7FFF every
    // CallbackPeriod ms from this process's timer; 0 stops the posting.
    virtual KovaResult SetCallbackWindow(HWND window) = 0;
    virtual KovaResult GetCallbackWindow(HWND* window) = 0;
    // Silences (0) or resumes this process's posting.
    virtual KovaResult EnableCallbackWindow(BOOL enable) = 0;
    // kind 1: the callback is called on the notification thread.
    virtual KovaResult SetNotification(DWORD kind, KovaNotifyCallback callback, DWORD_PTR user) = 0;
    virtual KovaResult GetNotification(DWORD kind, KovaNotifyCallback* callback, DWORD_PTR* user) = 0;

protected:
    ~IKovaNotifyApi() = default;
};

// One decode and one encode session; compression is a FourCC such as YUY2,
// or 0 for RGB.
struct IKovaCodecApi : IUnknown {
    virtual KovaResult DecompressBegin(LONG width, LONG height, DWORD bits, DWORD compression) = 0;
    virtual KovaResult DecompressFrame(const BYTE* frame, void* pixels) = 0;
    virtual KovaResult DecompressEnd() = 0;
    virtual KovaResult CompressBegin(LONG width, LONG height, DWORD bits, DWORD compression) = 0;
    virtual KovaResult CompressFrame(const void* pixels, BYTE* frame) = 0;
    virtual KovaResult CompressEnd() = 0;

protected:
    ~IKovaCodecApi() = default;
};

struct IKovaMemoryApi : IUnknown {
    virtual KovaResult GetInfoBlockAddress(void** address) = 0;
    virtual KovaResult GetCommonMem(void** address) = 0;
    // Each output is optional: the ring's address, its bus address, and its
    // length in bytes (slots x current frame size).
    virtual KovaResult GetFrameRing(void** address, DWORD* physical, DWORD* length) = 0;

protected:
    ~IKovaMemoryApi() = default;
};

// The link chip's transmit time-stamp offset and wait value.
struct IKovaTimingApi : IUnknown {
    virtual KovaResult GetTimeStampOffset(DWORD* offset) = 0;
    virtual KovaResult SetTimeStampOffset(DWORD offset) = 0;
    virtual KovaResult GetIsoWait(DWORD* wait) = 0;
    virtual KovaResult SetIsoWait(DWORD wait) = 0;

protected:
    ~IKovaTimingApi() = default;
};

struct IKovaPhysAddrApi : IUnknown {
    virtual KovaResult GetPhysicalAddress(const void* address, DWORD* physical) = 0;

protected:
    ~IKovaPhysAddrApi() = default;
};
