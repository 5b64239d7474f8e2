// The realtime hardware layer's device objects as the playback module sees
// them: one HalDevice per board family (created by CreateDeviceObject), with
// its HalAudio second base reached through GetInterface(1).
//
// Every operation but the destructor, GetInterface and GetStillBuffer answers
// 0 (or null) while the device's board library is not open.
#pragma once

#include "platform/wintypes.h"

// What GetBoardDescription returns: the display name, the realtime stream
// count and three capability words.
struct BoardDescription {
    const char* name;
    LONG streams;
    DWORD caps1;
    DWORD caps2;
    DWORD caps3;
};

// The caller's audio. Block form: fills buffer with block `block` of the
// source (one second: `rate` stereo 16-bit pairs); `unit` is always 768.
using HalBlockPull = void (*)(int source, int block, short* buffer, int unit, int rate);
// Frame form: the samples of the position (frame index x the caller's
// stride) into buffer, their byte count into *bytes.
using HalFramePull = void (*)(int source, int position, int unit, int rate, short* buffer, int* bytes);

// GetQueuedFrames' event codes: the DV device went away during output to
// tape (the output is over), and a frame the ring could not take in time.
constexpr int kHalQueueEndOfOutput = -65535;
constexpr int kHalQueueUnderrun = -0x10000;

class HalDevice {
public:
    virtual ~HalDevice() = default;
    // 0: the device; 1: its HalAudio; other ids null.
    virtual void* GetInterface(int id) = 0;
    // rate: 32000, 44100 or 48000; mode bit 0: 16:9, bits 1-2: overlay quality.
    virtual BOOL Initialize(HWND notifyWindow, int sampleRate, int mode) = 0;
    virtual BOOL Enable(HWND window, BOOL on) = 0;
    virtual BOOL CommitFrames(BOOL repeatStill) = 0;
    // Overlay off, playing state left, object destroyed.
    virtual BOOL Release() = 0;
    virtual void Destroy() = 0;
    virtual BOOL SetVideoWindow(HWND window, const RECT* rect) = 0;
    virtual BOOL PaintStill() = 0;
    // During output to tape Play cues the deck and Stop may stop it; a deck
    // that did not do as told leaves its cause as the thread's last error
    // and the run goes on.
    virtual BOOL Play(int in, int out, int start) = 0;
    virtual BOOL Stop() = 0;
    virtual BOOL Pause() = 0;
    virtual BOOL Mute(BOOL mute) = 0;
    virtual int GetQueuedFrames() = 0;
    virtual BOOL IsSyncRec() = 0;
    virtual int GetFramesPlayed() = 0;
    virtual void* NextFrameBuffer() = 0;
    virtual void* ResyncFrameBuffer() = 0;
    virtual void* GetStillBuffer() = 0;
    // Interleaved stereo samples into the frames written so far (or, with
    // intoLastFrame, into new frames); the samples used.
    virtual int WriteAudio(const short* samples, int sampleCount, int frameIndex, BOOL intoLastFrame) = 0;
    virtual int ShowFrameCounter(BOOL on) = 0;
    virtual int GetVideoStandard() = 0;
    virtual int QueryReserved() = 0;
    virtual int GetFreeFrames() = 0;
    virtual int GetPauseFieldMode() = 0;
    virtual const BoardDescription* GetBoardDescription() = 0;
    virtual int AdvanceFrames(int n) = 0;
    virtual int GetLastFrameBuffers(void** picture, void** dvFrame) = 0;
    virtual int GetDVFormat() = 0;
};

class HalAudio {
public:
    virtual ~HalAudio() = default;
    virtual BOOL PumpAudio(HalBlockPull pull) = 0;
    virtual BOOL IsAudioReady(int a, int b, int c) = 0;
    virtual BOOL BeginAudio(int source, int frameIndex, HalBlockPull pull) = 0;
    virtual BOOL WriteFrameAudio(int source, int frameIndex, HalBlockPull pull) = 0;
    virtual BOOL PumpAudioBuffer(HalFramePull pull, int stride) = 0;
    virtual BOOL BeginAudioBuffer(int source, int frameIndex, HalFramePull pull, int stride) = 0;
    virtual BOOL WriteFrameAudioBuffer(int source, int frameIndex, HalFramePull pull, int stride) = 0;
    virtual int SetVolume(int percent) = 0;
    virtual int SetAudioRange(int in, int start, int out, int speed, int ignored) = 0;
};
