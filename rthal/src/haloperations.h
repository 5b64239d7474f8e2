// Every operation of HalDevice and HalAudio, declared once for the device
// classes that implement the whole interface in their own sources.
#pragma once

#include "rthal/haldevice.h"

// The interface lookup, Initialize and PaintStill; RingHalDevice gives them
// to the board devices, the fallback device has its own.
#define RTHAL_HAL_SHARED_OPERATIONS                                                                                    \
    void* GetInterface(int id) override;                                                                               \
    BOOL Initialize(HWND notifyWindow, int sampleRate, int mode) override;                                             \
    BOOL PaintStill() override;

// The rest, which each board's device does its own way.
#define RTHAL_HAL_OWN_OPERATIONS                                                                                       \
    BOOL Enable(HWND window, BOOL on) override;                                                                        \
    BOOL CommitFrames(BOOL repeatStill) override;                                                                      \
    BOOL Release() override;                                                                                           \
    void Destroy() override;                                                                                           \
    BOOL SetVideoWindow(HWND window, const RECT* rect) override;                                                       \
    BOOL Play(int in, int out, int start) override;                                                                    \
    BOOL Stop() override;                                                                                              \
    BOOL Pause() override;                                                                                             \
    BOOL Mute(BOOL mute) override;                                                                                     \
    int GetQueuedFrames() override;                                                                                    \
    BOOL IsSyncRec() override;                                                                                         \
    int GetFramesPlayed() override;                                                                                    \
    void* NextFrameBuffer() override;                                                                                  \
    void* ResyncFrameBuffer() override;                                                                                \
    void* GetStillBuffer() override;                                                                                   \
    int WriteAudio(const short* samples, int sampleCount, int frameIndex, BOOL intoLastFrame) override;                \
    int ShowFrameCounter(BOOL on) override;                                                                            \
    int GetVideoStandard() override;                                                                                   \
    int QueryReserved() override;                                                                                      \
    int GetFreeFrames() override;                                                                                      \
    int GetPauseFieldMode() override;                                                                                  \
    const BoardDescription* GetBoardDescription() override;                                                            \
    int AdvanceFrames(int n) override;                                                                                 \
    int GetLastFrameBuffers(void** picture, void** dvFrame) override;                                                  \
    int GetDVFormat() override;                                                                                        \
                                                                                                                       \
    BOOL PumpAudio(HalBlockPull pull) override;                                                                        \
    BOOL IsAudioReady(int a, int b, int c) override;                                                                   \
    BOOL BeginAudio(int source, int frameIndex, HalBlockPull pull) override;                                           \
    BOOL WriteFrameAudio(int source, int frameIndex, HalBlockPull pull) override;                                      \
    BOOL PumpAudioBuffer(HalFramePull pull, int stride) override;                                                      \
    BOOL BeginAudioBuffer(int source, int frameIndex, HalFramePull pull, int stride) override;                         \
    BOOL WriteFrameAudioBuffer(int source, int frameIndex, HalFramePull pull, int stride) override;                    \
    int SetVolume(int percent) override;                                                                               \
    int SetAudioRange(int in, int start, int out, int speed, int ignored) override;

// For a class that defines the whole interface itself; one that inherits the shared operations
// takes only the own list, and naming a part beside this macro would declare its members twice. It
// expands inside the class body under the access level in force there, and the lists bring their
// own semicolons. Because of override, a signature that no longer matches the base's virtual
// function stops the build in each class using the list. Inside the lists, a // comment would
// swallow the operations after it, since the backslashes join the lines before comments are
// removed.
#define RTHAL_HAL_OPERATIONS                                                                                           \
    RTHAL_HAL_SHARED_OPERATIONS                                                                                        \
    RTHAL_HAL_OWN_OPERATIONS
