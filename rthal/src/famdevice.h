// The device objects of board families A, B and C, whose core libraries
// carry a hardware playback unit: the caller writes uncompressed YUY2
// pictures into the board's picture ring and the board encodes and sends
// them itself. The three classes are one design; FamilyTraits holds what
// differs (driver state codes, adjustment numbers, where the audio goes).
//
// Per-class state (FamilyState) is shared by every object of one class in
// the process. All families take the layer's three locks in its one order
// (device, overlay, audio) and hand the board over through the common
// memory's owner word, like the KOVA device.
#pragma once

#include "binding.h"
#include "devicecommon.h"
#include "dvaudioencoder.h"
#include "haloperations.h"
#include "platform/gdi.h"
#include "rthal/haldevice.h"
#include "rthal/handover.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

struct FamilyTraits {
    int record;     // board record (0 A, 1 B, 2 C)
    bool audioRing; // family A: a separate audio DMA ring; else frame audio areas
    DWORD begun, playing, paused;
    DWORD adjustStandard, adjustWide, adjustPauseField, adjustDvFormat, adjustDeckControl, adjustOverlayFormat;
    // The two values of the DV format adjustment that mean DVCAM and DVCPRO.
    LONG dvcam, dvcpro;
    WORD black; // the 16-bit words of a black picture
    UINT handoverPeriodMs;
    bool playsOnePast; // frames played count the shown frame (A, C)
};

extern const FamilyTraits kFamilyA;
extern const FamilyTraits kFamilyB;
extern const FamilyTraits kFamilyC;

// The transport of one playback ring: family C's DV ring during output to
// tape, else the hardware playback unit's picture ring.
struct RingCalls {
    BOOL (*begin)();
    BOOL (*start)();
    BOOL (*stop)();
    BOOL (*end)();
    void (*queue)(DWORD frames);
    DWORD (*played)();
    BYTE* (*slot)(DWORD frame);
    bool dv;
};
RingCalls PictureRing();
RingCalls DvRing();
constexpr int kDvRingFrames = 32;

// Words of the family's common memory block.
constexpr DWORD kWordCaptureBusy = 5112;
constexpr DWORD kWordLayerActive = 5124;
constexpr DWORD kWordTapeOutput = 5132;

constexpr int kFamilyIdle = 1;
constexpr int kFamilyPlaying = 2;

struct FamilyState : DeviceStateCommon {
    int enabledCount = 0;
    bool ringHeld = false;
    UINT handoverTimer = 0;
    int playState = kFamilyIdle;
    LONG write = 0, base = 0, audio = 0;
    int ringSize = 0;
    int framesPlayed = 0;
    bool underrun = false;
    int appliedRate = 0, appliedWide = -1;
    bool pal = false;
    std::size_t pictureBytes = 691200;
    BYTE* common = nullptr;
    BYTE* info = nullptr;
    bool mute = false;
    bool diagnostic = false;
    // Families B and C: the underrun watchdog of NextFrameBuffer.
    LONG leadCount = 0, leadFrame = -1, errorCount = 0, errorFrame = -1;
    // Preview.
    void* overlay = nullptr; // the surface the board fills; null: none
    HWND overlayWindow = 0;
    RECT overlaySource{};
    int overlayFormat = -1;
    int overlayPitch = 0;
    COLORREF key = 0;
    HBRUSH keyBrush = nullptr;
    HFONT font = nullptr;
    // Family C: during output to tape the overlay is filled from the ring
    // by this thread (it takes no lock and honours a stop at every wait).
    std::jthread tapePreview;

    DWORD Word(DWORD offset) const { return handover::CommonWord(common, offset).load(); }
    void SetWord(DWORD offset, DWORD value) { handover::CommonWord(common, offset).store(value); }
    bool TapeArmed() const;
};

// The board library would not open: CreateDeviceObject gives the fallback device.
struct FamilyOpenFailure : std::runtime_error {
    FamilyOpenFailure() : std::runtime_error("the board family's library would not open") {}
};

class FamilyHalDevice : public RingHalDevice {
public:
    ~FamilyHalDevice() override;

    RTHAL_HAL_OWN_OPERATIONS

protected:
    explicit FamilyHalDevice(const FamilyTraits& traits);

    DeviceStateCommon& SharedState() const override { return State(); }
    void EnsureStill() override;

private:
    FamilyState& State() const;
    bool Open();
    void Close();
    void EnableOn(HWND window);
    void EnableOff();
    bool BeginRing();
    void ShowStillOnRing(LONG n);
    LONG Played() const;
    // Family C's output to tape runs on the DV ring.
    bool DvTape() const;
    RingCalls Ring() const;
    int RingFrames() const;
    DWORD DriverState() const;
    bool InPlayback(DWORD state) const;
    bool WaitForState(DWORD state, int polls, DWORD pollMs) const;

    // Ring and runs.
    bool WaitForRoom();
    void Watchdog(LONG hardware);
    void StartRun(bool tape);
    void FirstCommit();
    void EndTapeRun();
    void FreezeOnShownFrame();

    // Audio.
    int RingSamples() const;
    void PutFrameAudio(LONG ringFrame, LONG position, const std::int16_t* samples, int count);
    template <class Fetch> LONG RenderFrame(LONG ringFrame, LONG index, Fetch fetch);
    template <class Fetch> BOOL Pump(Fetch fetch, bool bufferForm);
    template <class Fetch> BOOL Begin(int source, int frameIndex, Fetch fetch, bool bufferForm);
    template <class Fetch> BOOL WriteOneFrame(int source, int frameIndex, Fetch fetch);

    // Preview.
    bool CreateOverlay(HWND window);
    bool PlaceOverlay(HWND window, const RECT& rect);
    void OverlayOff(bool stopBoard);
    void FillColourKey();
    void TakeStillFromRing(LONG frame);
    void DrawDiagnosticText();
    void StartTapePreview();

    const FamilyTraits& traits_;
    bool enabled_ = false;
    int in_ = 0, out_ = 0, start_ = 0;
    // Family A's audio DMA ring.
    BYTE* audioBase_ = nullptr;
    int audioBytes_ = 0;
    LONG audioWrite_ = -1; // in stereo pairs; -1: from the hardware's resume address
    int audioSource_ = 0;
    LONG audioIndex_ = 0;
    int volume_ = 4096;
    int speed_ = 1;
    int phase_ = 0;
    int restart_ = 0; // 0 none, 1 starting, 2 running
    std::unique_ptr<DvAudioEncoder> encoder_; // family C: the audio of the tape output's DV frames
    bool firstCommit_ = false;
};

class FamilyAHalDevice final : public FamilyHalDevice {
public:
    FamilyAHalDevice() : FamilyHalDevice(kFamilyA) {}
};
class FamilyBHalDevice final : public FamilyHalDevice {
public:
    FamilyBHalDevice() : FamilyHalDevice(kFamilyB) {}
};
class FamilyCHalDevice final : public FamilyHalDevice {
public:
    FamilyCHalDevice() : FamilyHalDevice(kFamilyC) {}
};
