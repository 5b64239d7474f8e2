// The KOVA device: the board opening shared by the process's device
// objects, Initialize, Enable, the hand-over of the board to other
// programs, and the settings queries.
#include "kovadevice.h"

#include "gdipaint.h"
#include "media/avithread.h"
#include "rthal/handover.h"
#include "platform/window.h"
#include "media/devicelink.h"
#include "platform/timer.h"
#include "zrsoftdv.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr UINT kHandoverPeriodMs = 50;
// Enable waits up to a second for a program that kept only its still
// frame on the output to end that output.
constexpr int kGiveUpPolls = 10;

// The bound core library as the shared deck routines reach it.
void LinkEngineToBoundCore()
{
    EngineDeviceLink link;
    link.KdvGetAdjustment = [](DWORD id) -> DWORD { return static_cast<DWORD>(g_core.KdvGetAdjustment(id)); };
    link.GetCordaxAddress = []() -> BYTE* { return static_cast<BYTE*>(g_core.GetCordaxAddress()); };
    link.KdvGetCommonMem = g_core.KdvGetCommonMem;
    link.KdvGetDriverState = g_core.KdvGetDriverState;
    link.KdvIsConnectedDV2 = g_core.KdvIsConnectedDV2;
    link.KdvSetInputChannel = g_core.KdvSetInputChannel;
    link.KdvGetInputChannel = g_core.KdvGetInputChannel;
    link.KdvGetActualDriverState = g_core.KdvGetActualDriverState;
    link.KdvDeckControl = g_core.KdvDeckControl;
    link.KdvGetTimecode = g_core.KdvGetTimecode;
    SetEngineDeviceLink(link);
}

// The DV frame of a black picture, the board's idle output (all zero on
// the boards that take no encoded one).
std::vector<BYTE> BlankFrame(const KovaState& s)
{
    if (!s.board->encodesBlank)
        return std::vector<BYTE>(s.dvBytes);
    std::vector<BYTE> picture(s.pictureBytes);
    for (std::size_t i = 0; i < picture.size(); i += 2) {
        picture[i] = 16;
        picture[i + 1] = 128;
    }
    const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(s.height);
    std::vector<BYTE> frame(s.dvBytes);
    SoftCodecEncodeDV(&format, picture.data(), frame.data());
    return frame;
}

void HandoverTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

// A playback holds the board (this process's or another's).
bool PlaybackHeld()
{
    const DWORD state = DriverState();
    return state >= Board().begun && state <= Board().paused;
}

void StartHandoverTimer()
{
    KovaState& s = Kova();
    if (!s.handoverTimer)
        s.handoverTimer = timeSetEvent(kHandoverPeriodMs, 1, HandoverTick, 0, TIME_PERIODIC);
}

// Stops the playback this process keeps for the still frame: another
// program has taken the board. Each call is repeated only while it fails:
// once the output is ended the board's state belongs to the taker, whose
// new playback must not be ended too.
void GiveBoardUp()
{
    KovaState& s = Kova();
    const DvRingBoard& board = Board();
    bool ended = false;
    for (int i = 0; i < 10 && (DriverState() == board.playing || DriverState() == board.paused); ++i) {
        const bool stopped = g_core.KdvStopPlayback();
        Sleep(100);
        if (stopped)
            break;
    }
    for (int i = 0; i < 10 && DriverState() == board.begun && !ended; ++i) {
        ended = g_core.KdvEndPlayback();
        Sleep(100);
    }
    // Without the exclusive-job lock no other program's start can follow
    // the end: the ring is free whatever the last call returned.
    if (ended || !board.exclusiveJob)
        s.playbackBegun = false;
    OverlayOff();
    handover::Release(s.common);
}

// Every 50 ms while this process keeps the playback without an enabled
// device: another program's request ends it. A tick that finds the device
// lock taken waits for the next one, so that a thread holding the lock can
// stop the timer without waiting on it.
void HandoverTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    std::unique_lock hold(DeviceLock(), std::try_to_lock);
    if (!hold)
        return;
    KovaState& s = Kova();
    if (s.openCount == 0 || s.enabledCount > 0) {
        KillHandoverTimer();
        return;
    }
    if (s.playbackBegun && !(s.board->exclusiveJob && handover::StartLocked(s.common)) &&
        handover::TakenByOther(s.common)) {
        KillHandoverTimer();
        GiveBoardUp();
    }
}

} // namespace

const DvRingBoard kKovaBoard = {
    .open = [] { return g_core.ZELOpen((BoundFlags() & kBoundFlagA) ? 0 : 1, 0, 1); },
    .close = [] { return g_core.ZELClose(BoundRecord() == kRecordFamilyE ? 1 : 0); },
    .begin = [] { return g_core.KdvBeginPlayback2(); },
    .begun = kDriverPlaybackBegun,
    .playing = kDriverPlaying,
    .paused = kDriverPlaybackPaused,
    .adjustStandard = kAdjustVideoStandard,
    .adjustPauseField = kAdjustPauseField,
    .adjustDvFormat = kAdjustDvFormat,
    .adjustOverlayFormat = kAdjustOverlayFormat,
    .dvcam = 257,
    .dvcpro = 258,
    .dvcproAudio = true,
    .queueCalls = 4,
    .exclusiveJob = true,
    .claimPolls = 5,
    .encodesBlank = true,
    .reselectsInput = true,
    .fillsRing = false,
    .watchdog = true,
    .workerMonitors = true,
    .familyOverlay = false,
    .cue =
        [] {
            CAVIThread deck;
            return deck.PrepareDeckForSyncRec();
        },
    .cueUnderLocks = true,
    .deckStop =
        [] {
            CAVIThread deck;
            return deck.DeckCommandAndWait(deck::StopCode(), deck::kModeStopped, TRUE);
        },
};

KovaState& Kova()
{
    static KovaState state;
    return state;
}

void QueueFrames(LONG count)
{
    for (int i = 0; i < Board().queueCalls; ++i)
        g_core.KdvSetPlaybackFrame(static_cast<DWORD>(count));
}

void KillHandoverTimer()
{
    KovaState& s = Kova();
    if (s.handoverTimer)
        timeKillEvent(std::exchange(s.handoverTimer, 0));
}

bool KovaHalDevice::Open(const DvRingBoard& board)
{
    LayerLock hold(kDeviceLock | kAudioLock);
    KovaState& s = Kova();
    if (s.openCount > 0) {
        ++s.openCount;
        return true;
    }
    s.board = &board;
    if (!board.open())
        return false;
    s.common = static_cast<BYTE*>(g_core.KdvGetCommonMem());
    if (!s.common) {
        board.close();
        return false;
    }
    s.Common(kCommonTapeOutput) = 0;
    s.Common(kCommonRealtimeActive) = 1;
    s.pal = g_core.KdvGetAdjustment(board.adjustStandard) == 1;
    s.height = s.pal ? 576 : 480;
    s.pictureBytes = static_cast<std::size_t>(720) * 2 * s.height;
    s.dvBytes = s.pal ? 144000 : 120000;
    if (s.ring.empty()) {
        s.ring.resize(kRingSlots * s.pictureBytes);
        for (std::size_t i = 0; i < s.ring.size(); i += 2)
            s.ring[i + 1] = 0x80;
    }
    // A true-colour display keeps every colour it is given: the first colour
    // the key probe tries, blue 1, is the key.
    s.key = 0x010000;
    s.keyBrush = CreateSolidBrush(s.key);
    s.font = CreateDiagnosticFont();
    s.info = static_cast<BYTE*>(g_core.GetCordaxAddress());
    LinkEngineToBoundCore();
    s.blankDv = BlankFrame(s);
    handover::CountUser(s.common);
    s.openCount = 1;
    return true;
}

void KovaHalDevice::Close()
{
    StoppedWorkerJoin join;
    LayerLock hold(kDeviceLock | kOverlayLock | kAudioLock);
    KovaState& s = Kova();
    if (s.openCount > 1) {
        --s.openCount;
        return;
    }
    if (s.openCount != 1)
        return;
    KillHandoverTimer();
    OverlayOff();
    StopWorker();
    handover::Release(s.common);
    if (s.playbackBegun && DriverState() != kDriverIdle) {
        if (g_core.KdvStopPlayback() && g_core.KdvEndPlayback())
            s.playbackBegun = false;
    }
    s.rgb.clear();
    DeleteObject(std::exchange(s.font, nullptr));
    DeleteObject(std::exchange(s.keyBrush, nullptr));
    s.Common(kCommonRealtimeActive) = 0;
    s.Common(kCommonTapeOutput) = 0;
    handover::UncountUser(s.common);
    s.ring.clear();
    s.ring.shrink_to_fit();
    if (s.board->close())
        s.openCount = 0;
}

KovaHalDevice::KovaHalDevice(const DvRingBoard& board)
{
    if (!Open(board))
        throw KovaOpenFailure();
}

KovaHalDevice::~KovaHalDevice()
{
    StoppedWorkerJoin join;
    {
        LayerLock hold(kDeviceLock);
        KovaState& s = Kova();
        if (s.workerDevice == this)
            StopWorker();
    }
    Close();
}

void KovaHalDevice::EnsureStill()
{
    const KovaState& s = Kova();
    if (still_.empty()) {
        still_.resize(s.pictureBytes);
        for (std::size_t i = 0; i < still_.size(); i += 2)
            still_[i + 1] = 0x80;
    }
    if (stillDv_.empty())
        stillDv_ = s.blankDv;
}

void KovaHalDevice::ApplyAudioSettings()
{
    KovaState& s = Kova();
    s.appliedRate = rate_;
    s.appliedWide = wide_ ? 1 : 0;
}

BOOL KovaHalDevice::Enable(HWND window, BOOL on)
{
    StoppedWorkerJoin join;
    LayerLock hold(kDeviceLock);
    KovaState& s = Kova();
    if (s.openCount == 0)
        return 0;
    if (on && !enabled_)
        EnableOn(window);
    else if (!on && enabled_)
        EnableOff(window);
    return s.playbackBegun ? 1 : 0;
}

void KovaHalDevice::EnableOn(HWND window)
{
    KovaState& s = Kova();
    const DvRingBoard& board = Board();
    KillHandoverTimer();
    if (s.Common(kCaptureBusyFlagOffset).load() != 0 || (board.exclusiveJob && handover::StartLocked(s.common)))
        return;
    // Another program's enabled device keeps the board: it is not ours.
    if (!handover::ClaimWithin(s.common, board.claimPolls))
        return;
    // A program that kept the output for its still frame gives it up once
    // it sees the board taken (while no start lock is set); a playback
    // still running after that belongs to a program that does not.
    for (int i = 0; i < kGiveUpPolls && !s.playbackBegun && PlaybackHeld(); ++i)
        Sleep(100);
    if (board.exclusiveJob)
        handover::LockStart(s.common);
    window_ = window;
    if (s.appliedRate != rate_ || s.appliedWide != (wide_ ? 1 : 0))
        ApplyAudioSettings();

    const bool ready = [&] {
        if (s.playbackBegun)
            return true;
        if (PlaybackHeld())
            return false;
        if (!board.reselectsInput) {
            Sleep(100);
        } else {
            if (g_core.KdvIsConnectedDV2() && g_core.KdvGetActualDriverState() != deck::kDriverOutputHold)
                g_core.KdvSetInputChannel(g_core.KdvGetInputChannel());
            if (g_core.ZELSetSWPreviewMode)
                g_core.ZELSetSWPreviewMode(2);
        }
        if (!board.begin())
            return false;
        s.playbackBegun = true;
        EnsureStill();
        s.write = s.base = s.audio = 0;
        return true;
    }();
    if (!ready)
        handover::Release(s.common);
    if (ready) {
        block_.index = -1;
        speed_ = 1;
        volume_ = 4096;
        audioIndex_ = 0;
        audioSource_ = 0;
        const LONG format = g_core.KdvGetAdjustment(board.adjustDvFormat);
        const bool dvcpro = board.dvcproAudio && format == board.dvcpro;
        encoder_ = std::make_shared<DvAudioEncoder>(rate_, s.pal, wide_, format == board.dvcam || dvcpro, dvcpro);
        enabled_ = true;
        commitPending_ = true;
        ++s.enabledCount;
        s.playState = kPlayIdle;
        if (!s.TapeArmed()) {
            EnsureStill();
            const LONG n = Played();
            const auto putStill = [&](LONG frame) {
                std::memcpy(s.Slot(frame), still_.data(), s.pictureBytes);
                std::memcpy(g_core.KdvGetPlaybackFrameAddr(static_cast<DWORD>(frame)), stillDv_.data(), s.dvBytes);
            };
            if (!board.fillsRing)
                putStill(n + 1);
            // Every slot but the one the hardware shows.
            for (LONG i = 0; board.fillsRing && i < kRingSlots; ++i) {
                if (static_cast<DWORD>(i) != static_cast<DWORD>(n) % kRingSlots)
                    putStill(i);
            }
            if (DriverState() != board.playing)
                g_core.KdvStartPlayback();
            s.write = n + 2;
        } else {
            s.write = 1;
        }
        QueueFrames(s.write);
        if (!board.fillsRing)
            Sleep(100);
        s.base = s.audio = s.write;
    }
    StopWorker();
    if (board.exclusiveJob)
        handover::UnlockStart(s.common);
    s.enabledWindow = window;
}

void KovaHalDevice::EnableOff(HWND window)
{
    KovaState& s = Kova();
    if (!s.TapeArmed() && s.playbackBegun && (s.overlayActive || window == 0xFFFFFFFFu) &&
        window_ == s.enabledWindow) {
        EnsureStill();
        MakeShownFrameStill(Played());
    }
    PaintStillInto(window_);
    OverlayOff();
    StopWorker();
    enabled_ = false;
    --s.enabledCount;
    s.playState = kPlayIdle;
    s.enabledWindow = 0;
    encoder_.reset();
    // The output keeps the still frame until another program takes the board.
    handover::Release(s.common);
    StartHandoverTimer();
}

BOOL KovaHalDevice::Release()
{
    {
        LayerLock hold(kDeviceLock | kOverlayLock | kAudioLock);
        if (Kova().openCount == 0)
            return 0;
        OverlayOff();
        Kova().playState = kPlayIdle;
    }
    delete this;
    return 1;
}

void KovaHalDevice::Destroy() { delete this; }

BOOL KovaHalDevice::IsSyncRec()
{
    LayerLock hold(kDeviceLock);
    const KovaState& s = Kova();
    return s.openCount != 0 && s.TapeArmed();
}

void* KovaHalDevice::GetStillBuffer()
{
    LayerLock hold(kDeviceLock);
    EnsureStill();
    return still_.data();
}

int KovaHalDevice::ShowFrameCounter(BOOL on)
{
    LayerLock hold(kDeviceLock);
    Kova().diagnostic = on != 0;
    return 1;
}

int KovaHalDevice::GetVideoStandard()
{
    if (Kova().openCount == 0)
        return 0;
    return g_core.KdvGetAdjustment(Board().adjustStandard) & 0xFFFF;
}

int KovaHalDevice::QueryReserved() { return 0; }

int KovaHalDevice::GetPauseFieldMode()
{
    LayerLock hold(kDeviceLock);
    return Kova().openCount ? g_core.KdvGetAdjustment(Board().adjustPauseField) : 0;
}

int KovaHalDevice::GetDVFormat()
{
    if (Kova().openCount == 0)
        return 0;
    const LONG format = g_core.KdvGetAdjustment(Board().adjustDvFormat);
    return format == Board().dvcam ? 1 : format == Board().dvcpro ? 2 : 0;
}

const BoardDescription* KovaHalDevice::GetBoardDescription()
{
    return Kova().openCount ? DescriptionOf(BoundRecord()) : nullptr;
}
