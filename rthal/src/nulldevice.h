// NullHalDevice: the device given when no board is bound or the bound
// board's library would not open. It tells the user once that the hardware
// is not usable, keeps a grey still, accepts every call and reports no
// progress, so that the playback module runs on without output.
#pragma once

#include "rthal/haldevice.h"

#include <vector>

// The error box's texts (string table 1 and 2 of the library).
extern const char kNullBoxTitle[];
extern const char kNullBoxBoardText[]; // "%s": the bound board's display name
extern const char kNullBoxNoBoardText[];

class NullHalDevice final : public HalDevice, public HalAudio {
public:
    NullHalDevice();
    ~NullHalDevice() override;

    void* GetInterface(int id) override;
    BOOL Initialize(HWND notifyWindow, int sampleRate, int mode) override;
    BOOL Enable(HWND window, BOOL on) override;
    BOOL CommitFrames(BOOL repeatStill) override;
    BOOL Release() override;
    void Destroy() override;
    BOOL SetVideoWindow(HWND window, const RECT* rect) override;
    BOOL PaintStill() override;
    BOOL Play(int, int, int) override { return 0; }
    BOOL Stop() override { return 0; }
    BOOL Pause() override { return 0; }
    BOOL Mute(BOOL) override;
    int GetQueuedFrames() override { return 0; }
    BOOL IsSyncRec() override { return 0; }
    int GetFramesPlayed() override { return 0; }
    void* NextFrameBuffer() override;
    void* ResyncFrameBuffer() override;
    void* GetStillBuffer() override;
    int WriteAudio(const short*, int, int, BOOL) override { return 0; }
    int ShowFrameCounter(BOOL on) override;
    int GetVideoStandard() override { return 0; }
    int QueryReserved() override { return 0; }
    int GetFreeFrames() override { return 0; }
    int GetPauseFieldMode() override { return 0; }
    const BoardDescription* GetBoardDescription() override;
    int AdvanceFrames(int) override { return 0; }
    int GetLastFrameBuffers(void** picture, void** dvFrame) override;
    int GetDVFormat() override { return 0; }

    BOOL PumpAudio(HalBlockPull) override;
    BOOL IsAudioReady(int, int, int) override;
    BOOL BeginAudio(int, int, HalBlockPull) override;
    BOOL WriteFrameAudio(int, int, HalBlockPull) override;
    BOOL PumpAudioBuffer(HalFramePull, int) override { return 0; }
    BOOL BeginAudioBuffer(int, int, HalFramePull, int) override { return 0; }
    BOOL WriteFrameAudioBuffer(int, int, HalFramePull, int) override { return 0; }
    int SetVolume(int) override { return 0; }
    int SetAudioRange(int, int, int, int, int) override { return 0; }

private:
    void EnsureStill();
    // False only when the window has no device context.
    bool PaintStillByGdi();

    bool enabled_ = false;
    HWND window_ = 0;
    RECT rect_{};
    std::vector<BYTE> still_;
};
