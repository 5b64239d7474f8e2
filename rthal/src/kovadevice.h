// KovaHalDevice: the device object of the KOVA board (and of board family
// E, whose libraries export the same functions, and of board family D,
// whose core library offers the same DV playback ring: DvRingBoard holds
// what differs between them). It drives the board through
// the device library's playback ring: the playback module writes YUY2
// pictures (or, during output to tape, DV frames) and audio; the device
// queues the frames and keeps a still frame on the output between runs.
//
// One process-wide state (KovaState) is shared by every device object of
// the process; each object keeps its window, run range and audio position.
#pragma once

#include "binding.h"
#include "devicecommon.h"
#include "dvaudioencoder.h"
#include "haloperations.h"
#include "media/deckstate.h"
#include "media/devicelink.h"
#include "platform/gdi.h"
#include "rthal/haldevice.h"
#include "rthal/handover.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <thread>
#include <vector>

constexpr int kRingSlots = 32;
constexpr int kPlayIdle = 1;
constexpr int kPlayPlaying = 2;


// Words of the device library's common memory block.
constexpr DWORD kCommonUserCount = 0;
constexpr DWORD kCommonFirstUser = 4;
constexpr DWORD kCommonStartLock = 5108;
constexpr DWORD kCommonRealtimeActive = 5124;
constexpr DWORD kCommonTapeOutput = 5132;

// 1 when the overlay holds UYVY pictures, 0 for 16-bit RGB.
constexpr DWORD kAdjustOverlayFormat = 258;

class KovaHalDevice;

// What differs between the boards driven through a DV playback ring.
struct DvRingBoard {
    BOOL (*open)();
    BOOL (*close)();
    BOOL (*begin)();
    DWORD begun, playing, paused;
    DWORD adjustStandard, adjustPauseField, adjustDvFormat, adjustOverlayFormat;
    // The DV format adjustment's values for DVCAM and DVCPRO.
    LONG dvcam, dvcpro;
    bool dvcproAudio;    // DVCPRO frames get their own audio layout (else only DVCAM locks the audio)
    int queueCalls;      // calls of KdvSetPlaybackFrame per queueing
    bool exclusiveJob;   // Enable tests and sets the exclusive-job lock
    int claimPolls;      // 100 ms waits for another program's enabled device
    bool encodesBlank;   // the still DV frame is an encoded black picture, else all zero
    bool reselectsInput; // the begin re-selects the input and the preview mode
    bool fillsRing;      // Enable puts the stills into every slot but the shown one
    bool watchdog;       // the queue query's stall watchdog, underrun event and DV connection test
    bool workerMonitors; // the worker plays the audio and restarts on a newly connected DV device
    // The overlay as board families A to C place it: the reduction level by
    // the clipped width alone, then halved by the quality bits (not during
    // output to tape); the surface is not filled (the worker is asked to
    // refresh it instead), an empty rectangle is taken and a re-created
    // overlay is placed without a pause.
    bool familyOverlay;
    // Output to tape: the deck's cue before a run (under the operation's
    // locks, else after the ring's stop outside them) and its stop, each
    // answering what the deck came to.
    EngineResult (*cue)();
    bool cueUnderLocks;
    EngineResult (*deckStop)();
};

extern const DvRingBoard kKovaBoard;

// What every device object of the process shares.
struct KovaState : DeviceStateCommon {
    int enabledCount = 0;
    bool playbackBegun = false;
    int playState = kPlayIdle;
    LONG write = 0; // W: the next frame to write
    LONG base = 0;  // B: the first frame of the run
    LONG audio = 0; // A: the first frame without audio
    int framesPlayedMemo = 0;
    int watchdog = 1024;
    LONG watchdogSeen = -1;
    bool underrun = false;

    bool pal = false;
    std::size_t pictureBytes = 691200;
    std::size_t dvBytes = 120000;
    std::vector<BYTE> ring; // 32 YUY2 frames
    std::vector<BYTE> blankDv;
    BYTE* common = nullptr;
    BYTE* info = nullptr;
    UINT handoverTimer = 0;

    // Preview.
    void* overlayActive = nullptr;
    int overlayFormat = -1;
    int pitch = 1024;
    RECT overlaySource{};
    int level = 0;
    COLORREF key = 0;
    HBRUSH keyBrush = nullptr;
    DWORD surfaceKey = 0;
    bool diagnostic = false;
    HFONT font = nullptr;
    std::jthread worker;
    std::atomic<bool> workerRunning{false};
    std::atomic<bool> refresh{false};
    KovaHalDevice* workerDevice = nullptr;

    // Audio.
    bool mute = false;
    int appliedRate = 0;
    int appliedWide = -1;

    const DvRingBoard* board = &kKovaBoard;

    std::atomic_ref<DWORD> Common(DWORD offset) const { return handover::CommonWord(common, offset); }
    BYTE* Slot(LONG frame) { return ring.data() + static_cast<std::size_t>(frame % kRingSlots) * pictureBytes; }
    bool TapeArmed() const { return common && Common(kCommonTapeOutput).load() != 0; }
};

KovaState& Kova();

// The board library would not open: CreateDeviceObject gives the fallback device.
struct KovaOpenFailure : std::runtime_error {
    KovaOpenFailure() : std::runtime_error("the board library would not open") {}
};

// The device library's played count as a signed frame number (-1 right
// after a begin with nothing queued).
inline LONG Played() { return static_cast<LONG>(g_core.KdvGetPlaybackFrame()); }
inline DWORD DriverState() { return g_core.KdvGetDriverState(); }
inline const DvRingBoard& Board() { return *Kova().board; }
// A frame wait that timed out: the next queue query reports the underrun,
// on the boards that raise one.
inline void MarkUnderrun()
{
    if (Board().watchdog)
        Kova().underrun = true;
}
// Queues the frames below count (the KOVA board takes at most ten frames
// per call, so four calls).
void QueueFrames(LONG count);

class KovaHalDevice : public RingHalDevice {
public:
    KovaHalDevice() : KovaHalDevice(kKovaBoard) {}
    explicit KovaHalDevice(const DvRingBoard& board);
    ~KovaHalDevice() override;

    RTHAL_HAL_OWN_OPERATIONS

    // For the worker thread and the hand-over timer.
    bool Enabled() const { return enabled_; }
    std::shared_ptr<DvAudioEncoder> Encoder() const { return encoder_; }
    const BYTE* StillDv() const { return stillDv_.data(); }
    void MakeShownFrameStill(LONG frame);
    void EnsureStill() override;

protected:
    DeviceStateCommon& SharedState() const override { return Kova(); }

private:
    static bool Open(const DvRingBoard& board);
    static void Close();
    void EnableOn(HWND window);
    void EnableOff(HWND window);
    void ApplyAudioSettings();

    // The ring: waits (without the device lock) for room for one frame.
    bool WaitForRoom();
    void* TakeFrameBuffer();
    void BeginPlaybackRun();

    // Preview.
    void PaintColourKey(HWND window, const RECT& rect);
    void DrawDiagnosticText();
    bool CreateOverlay(HWND window);
    bool PlaceOverlay(HWND window, const RECT& rect);
    void PaintStillWhereMoved();

    // Audio.
    template <class Fetch>
    LONG FrameAudio(LONG frame, LONG index, Fetch fetch);
    int ReadFrameForm(int source, LONG index, HalFramePull pull, int stride, std::int16_t* out);
    void RepeatFirstFrameForTape();
    void RestartAudio(int source, int frameIndex);
    template <class Fetch>
    BOOL WriteLastFrameAudio(int source, int frameIndex, Fetch fetch);
    template <class Fetch>
    BOOL Pump(Fetch fetch, bool bounded);

    // Output to tape.
    bool CueOutsideLocks();
    void FirstTapeCommit();
    void EndTapeRun();

    bool enabled_ = false;
    bool commitPending_ = false;
    int in_ = 0;
    int out_ = 0;
    int start_ = 0;
    int audioSource_ = 0;
    LONG audioIndex_ = 0;
    int volume_ = 4096;
    int speed_ = 1;
    int speedPhase_ = 0;
    int audioState_ = 0;
    std::vector<BYTE> stillDv_;
    std::shared_ptr<DvAudioEncoder> encoder_; // shared with the worker's sound output
};

// The worker thread (one per process): started by the overlay's placement
// or by WriteAudio, under the device lock. StopWorker (under the device
// lock) asks it to end; the operation's StoppedWorkerJoin, declared before
// its lock guards, waits for the end once the locks are released.
void StartWorker(KovaHalDevice* starter);
void StopWorker();
class StoppedWorkerJoin {
public:
    StoppedWorkerJoin() = default;
    ~StoppedWorkerJoin();
    StoppedWorkerJoin(const StoppedWorkerJoin&) = delete;
    StoppedWorkerJoin& operator=(const StoppedWorkerJoin&) = delete;
};

void OverlayOff();
void KillHandoverTimer();
