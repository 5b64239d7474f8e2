// The KOVA device's picture preview: the overlay that kovadd shows in the
// playback module's video window, the still painted while no overlay runs,
// and the worker thread that copies the frame the board sends into the
// overlay and plays the frames' audio on the computer.
#include "kovadevice.h"

#include "gdipaint.h"
#include "rthal/handover.h"
#include "picture.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "waveringplayer.h"

#include <cstring>

namespace {

// The worker's sound output: the audio of the frames written since the run
// began, one wave buffer per frame.
struct AudioMonitor {
    WaveRingPlayer player;
    bool open = false;
    LONG runBase = 0;
    int queued = 0;

    void Play(const std::shared_ptr<DvAudioEncoder>& encoder)
    {
        KovaState& s = Kova();
        if (!open || !encoder)
            return;
        if (s.base != runBase) {
            player.ResetDevice();
            runBase = s.base;
            queued = 0;
            return;
        }
        std::int16_t samples[2 * 2000];
        for (LONG frame = runBase + queued; frame < s.audio; ++frame, ++queued) {
            const int n = encoder->Extract(g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(frame)), samples, nullptr);
            player.WriteBuffer(queued, samples, n * 4);
        }
        player.SubmitBuffers(s.audio - runBase);
    }
};

} // namespace

// The board was connected again while idle: the playback restarts with the
// still on every slot. Takes the device and audio locks only while nobody
// asks the worker to stop, so a stopper that holds the device lock never
// waits on it.
static void RestartAfterReconnect(KovaHalDevice* device, LONG f, const std::stop_token& stop)
{
    std::unique_lock devices(DeviceLock(), std::defer_lock);
    std::unique_lock audio(AudioLock(), std::defer_lock);
    while (!std::try_lock(devices, audio)) {
        if (stop.stop_requested())
            return;
        Sleep(1);
    }
    KovaState& s = Kova();
    g_core.KdvStopPlayback();
    device->MakeShownFrameStill(f);
    g_core.KdvEndPlayback();
    g_core.KdvSetInputChannel(g_core.KdvGetInputChannel());
    Board().begin();
    void* still = device->GetStillBuffer();
    for (int i = 0; i < kRingSlots; ++i) {
        std::memcpy(s.Slot(i), still, s.pictureBytes);
        std::memcpy(g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(i)), device->StillDv(), s.dvBytes);
    }
    s.base = s.base + 1 - f;
    s.write = s.audio = 1;
    g_core.KdvStartPlayback();
    QueueFrames(s.write);
}

static void WorkerMain(std::stop_token stop, KovaHalDevice* starter)
{
    KovaState& s = Kova();
    if (s.workerRunning.exchange(true)) {
        s.refresh = false;
        return;
    }
    AudioMonitor monitor;
    const std::shared_ptr<DvAudioEncoder> encoder = starter->Encoder();
    const bool monitors = s.board->workerMonitors;
    if (monitors && starter->Enabled() && encoder) {
        const WAVEFORMATEX format = MakeWaveFormat(static_cast<DWORD>(s.appliedRate), 2, 16);
        monitor.open = monitor.player.OpenDevice(0, &format, 32);
        monitor.runBase = s.base;
    }
    s.refresh = false;
    bool connected = monitors && g_core.KdvIsConnectedDV2() != 0;
    LONG lastShown = -1;
    while (!stop.stop_requested()) {
        const LONG f = Played();
        // A copy holds the overlay lock, so that it never meets an overlay
        // re-made for a new size halfway: a frame reduced for the old size
        // would land in the new surface. While an operation holds the lock
        // (it never waits for this thread) the copy waits for the next pass.
        std::unique_lock overlay(OverlayLock(), std::try_to_lock);
        // A request is taken once: one made while this pass runs is served
        // by the next.
        if (!overlay || (f <= lastShown && !s.refresh.exchange(false))) {
            if (overlay)
                overlay.unlock();
            monitor.Play(encoder);
            Sleep(1);
        } else {
            lastShown = std::max<LONG>(f, 0);
            BYTE* surface = s.overlayActive && g_overlay.DDGetSurfaceLinearAddress
                                ? static_cast<BYTE*>(g_overlay.DDGetSurfaceLinearAddress())
                                : nullptr;
            if (surface)
                CopyToOverlay(surface, s.pitch, s.Slot(lastShown), kFrameWidth, s.height, s.TapeArmed() ? 9 : s.level,
                              s.overlayFormat);
            overlay.unlock();
            if (!surface)
                Sleep(1);
        }
        const bool now = monitors && g_core.KdvIsConnectedDV2() != 0;
        if (!s.TapeArmed() && now && !connected)
            RestartAfterReconnect(starter, f, stop);
        connected = now;
    }
    if (monitor.open)
        monitor.player.CloseDevice();
    s.workerRunning = false;
}

namespace {

// The worker asked to end, until its operation joins it.
std::mutex g_stoppedLock;
std::jthread g_stopped;

// Joins the worker asked to end before. Safe under the layer's locks: a
// worker asked to end never waits for one of them.
void JoinStopped()
{
    std::jthread stopped;
    std::lock_guard hold(g_stoppedLock);
    stopped = std::move(g_stopped);
}

} // namespace

void StartWorker(KovaHalDevice* starter)
{
    KovaState& s = Kova();
    if (s.worker.joinable() && !s.workerRunning)
        StopWorker();
    if (s.worker.joinable())
        return;
    JoinStopped();
    s.refresh = true;
    s.workerDevice = starter;
    s.worker = std::jthread(WorkerMain, starter);
    while (s.refresh)
        Sleep(1);
}

void StopWorker()
{
    KovaState& s = Kova();
    if (!s.worker.joinable())
        return;
    s.worker.request_stop();
    JoinStopped();
    std::lock_guard hold(g_stoppedLock);
    g_stopped = std::move(s.worker);
    s.workerDevice = nullptr;
}

StoppedWorkerJoin::~StoppedWorkerJoin()
{
    std::jthread stopped;
    std::lock_guard hold(g_stoppedLock);
    stopped = std::move(g_stopped);
}

void KovaHalDevice::MakeShownFrameStill(LONG frame)
{
    KovaState& s = Kova();
    EnsureStill();
    const LONG f = std::max<LONG>(frame, 0);
    std::memcpy(still_.data(), s.Slot(f), s.pictureBytes);
    std::memcpy(stillDv_.data(), g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(f)), s.dvBytes);
    if (encoder_) {
        const std::int16_t silence[2 * 2000] = {};
        encoder_->MarkWide(stillDv_.data());
        encoder_->Insert(stillDv_.data(), f, silence, SamplesInFrame(s.pal, rate_, f));
    }
}

// The enabled window's picture moved on the screen since the picture was
// last placed (or never was): the still covers it until it is placed again.
void KovaHalDevice::PaintStillWhereMoved()
{
    const KovaState& s = Kova();
    RECT screen;
    if (window_ == s.enabledWindow && ScreenRect(window_, rect_, screen) && !SameRect(screen, s.overlayDest))
        PaintStillInto(window_);
}

// The key colour where the overlay is to be seen, while it runs for this
// enabled device.
void KovaHalDevice::PaintColourKey(HWND window, const RECT& rect)
{
    const KovaState& s = Kova();
    if (enabled_ && s.worker.joinable())
        FillByGdi(window, rect, s.keyBrush);
}

void KovaHalDevice::DrawDiagnosticText()
{
    const KovaState& s = Kova();
    if (!s.diagnostic)
        return;
    DrawQueueText(window_, rect_, s.font, "%03d/%03d,x%-3d", s.write - Played(), kRingSlots, speed_);
}

bool KovaHalDevice::CreateOverlay(HWND window)
{
    LayerLock hold(kDeviceLock | kOverlayLock);
    KovaState& s = Kova();
    if (!s.playbackBegun || (s.board->exclusiveJob && handover::StartLocked(s.common)) ||
        s.Common(kCaptureBusyFlagOffset).load() || !IsWindow(window))
        return false;
    if (s.overlayActive)
        return true;
    if (!OpenOverlayLibrary())
        return false;
    if (g_overlay.DDCreateOverlay(window, kFrameWidth, s.height, 0)) {
        s.overlayFormat = 0;
    } else if (g_overlay.DDCreateOverlay(window, kFrameWidth, s.height, 2)) {
        s.overlayFormat = 2;
        g_core.KdvSetAdjustment(Board().adjustOverlayFormat, 1);
    } else if (g_overlay.DDCreateOverlay(window, kFrameWidth, s.height, 1)) {
        s.overlayFormat = 1;
        g_core.KdvSetAdjustment(Board().adjustOverlayFormat, 0);
    } else {
        return CloseOverlay(false);
    }
    alignas(8) BYTE info[128] = {};
    if (!g_overlay.DDGetInformation(info, 0))
        return CloseOverlay(true);
    const DWORD bits = InfoWord(info, kInfoBitsPerPixel);
    if (bits != 0 &&
        (!OverlaySurfaceKey(info, s.key, s.surfaceKey) || !g_overlay.DDSetColorKey(s.surfaceKey, s.surfaceKey, 0)))
        return CloseOverlay(true);
    // A display of no depth shows no overlay: the creation counts as done.
    if (bits == 0) {
        CloseOverlay(true);
        return true;
    }
    std::memcpy(&s.overlayActive, info + kInfoSurface, sizeof(void*));
    s.pitch = static_cast<int>(InfoWord(info, kInfoPitch));
    if (Board().familyOverlay)
        s.refresh = true;
    else if (auto* surface = static_cast<std::uint16_t*>(g_overlay.DDGetSurfaceLinearAddress()))
        std::fill_n(surface, static_cast<std::size_t>(InfoWord(info, kInfoWidth)) * InfoWord(info, kInfoHeight),
                    std::uint16_t{0x8080});
    return true;
}

bool KovaHalDevice::PlaceOverlay(HWND window, const RECT& rect)
{
    LayerLock hold(kDeviceLock | kOverlayLock);
    KovaState& s = Kova();
    RECT dest;
    if (!s.playbackBegun || !ScreenRect(window, rect, dest))
        return false;
    const bool family = Board().familyOverlay;
    RECT source;
    OverlayReduction(dest.right - dest.left, dest.bottom - dest.top, s.height, family, s.level, source);
    if (family && !s.TapeArmed())
        HalveByQuality(source, s.quality);
    s.overlaySource = source;
    s.overlayDest = dest;
    if (!s.overlayActive)
        return false;
    if (s.overlayFormat != 0) {
        const RECT down = {dest.left, dest.top + 1, dest.right, dest.bottom + 1};
        g_overlay.DDEnableOverlay(&source, &down, 0);
    }
    if (enabled_)
        s.refresh = true;
    StartWorker(this);
    if (!g_overlay.DDEnableOverlay(&source, &dest, 0))
        return false;
    PaintColourKey(window, rect);
    return true;
}

void OverlayOff()
{
    LayerLock hold(kDeviceLock | kOverlayLock);
    KovaState& s = Kova();
    if (!s.playbackBegun || handover::StartLocked(s.common) || s.Common(kCaptureBusyFlagOffset).load() ||
        !s.overlayActive)
        return;
    g_overlay.DDDisableOverlay(&s.overlaySource, &s.overlayDest, 0);
    CloseOverlay(true);
    s.overlayActive = nullptr;
}

BOOL KovaHalDevice::SetVideoWindow(HWND window, const RECT* rect)
{
    LayerLock hold(kDeviceLock | kOverlayLock);
    KovaState& s = Kova();
    const bool empty = rect && (rect->right == rect->left || rect->bottom == rect->top);
    if (s.openCount == 0 || window == s.notifyWindow || !rect || (empty && !Board().familyOverlay))
        return 0;
    if (!enabled_) {
        window_ = window;
        rect_ = *rect;
        return 1;
    }
    if (!s.overlayActive) {
        CreateOverlay(window);
        s.overlayDest = {};
    }
    // Without an overlay the still is painted where the picture now lies.
    if (!s.overlayActive) {
        window_ = window;
        rect_ = *rect;
        return 1;
    }
    RECT dest, area;
    if (!ScreenRect(window, *rect, dest) || !ScreenClientArea(window, area))
        return 1;
    const bool moved = !SameRect(dest, s.overlayDest);
    if (SameSize(dest, s.overlayDest) && moved && !commitPending_) {
        PlaceOverlay(window, *rect);
        PaintColourKey(window, *rect);
        window_ = window;
        rect_ = *rect;
    } else if (moved) {
        OverlayOff();
        if (CreateOverlay(window)) {
            if (!Board().familyOverlay)
                Sleep(10);
            rect_ = *rect;
            PlaceOverlay(window, *rect);
            window_ = window;
        } else {
            OverlayOff();
        }
    }
    if (Inside(dest, area) && !commitPending_)
        PaintColourKey(window, *rect);
    if (!s.TapeArmed())
        commitPending_ = false;
    return 1;
}

