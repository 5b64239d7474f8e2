// The device objects of board families A, B and C: the core library's
// opening shared by the objects of a class, Initialize, Enable and the
// hand-over of the board to other programs, Release and the settings queries.
#include "famdevice.h"

#include "dvaudioencoder.h"
#include "gdipaint.h"
#include "rthal/handover.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <cstring>
#include <utility>

namespace {

constexpr UINT kHandoverTimerId = 65261;
// Enable waits up to a second for another program's device to give the
// board up (its hand-over timer ends its ring within a few ticks).
constexpr int kClaimPolls = 10;

FamilyState g_states[3];

// Family B's description changes with the kind of board its serial record names.
BoardDescription g_familyB = *DescriptionOf(kRecordFamilyB);

void HandoverTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

} // namespace

// record, audio ring, states, adjustments (standard, wide, pause field, DV
// format, deck control, overlay format), DVCAM and DVCPRO values, black,
// timer period, played count past the shown frame.
const FamilyTraits kFamilyA = {kRecordFamilyA, true, 17, 18, 19, 1, 19, 7, 8, 10, 2, 0, 0x40, 0x8000, 50, true};
const FamilyTraits kFamilyB = {kRecordFamilyB, false, 512,  513, 514, 257, 276, 261, 264, 266, 258, 257, 258,
                               0x8000,         50,    false};
const FamilyTraits kFamilyC = {kRecordFamilyC, false, 512, 513, 514, 257, 276, 261, 264, 266, 258, 257, 258,
                               0x8010,         70,    true};

bool FamilyState::TapeArmed() const { return common && Word(kWordTapeOutput) != 0; }

RingCalls PictureRing()
{
    return {
        g_core.MavBeginPlayback,    g_core.MavStartPlayback,    g_core.MavStopPlayback,         g_core.MavEndPlayback,
        g_core.MavSetPlaybackFrame, g_core.MavGetPlaybackFrame, g_core.MavGetPlaybackFrameAddr, false};
}

RingCalls DvRing()
{
    return {
        g_core.KdvBeginPlayback,    g_core.KdvStartPlayback,    g_core.KdvStopPlayback,         g_core.KdvEndPlayback,
        g_core.KdvSetPlaybackFrame, g_core.KdvGetPlaybackFrame, g_core.KdvGetPlaybackFrameAddr, true};
}

namespace {

FamilyState& StateOfRecord(int record) { return g_states[record]; }

const FamilyTraits& TraitsOfRecord(int record)
{
    return record == kRecordFamilyA ? kFamilyA : record == kRecordFamilyB ? kFamilyB : kFamilyC;
}

void KillTimer(FamilyState& s)
{
    if (s.handoverTimer)
        timeKillEvent(std::exchange(s.handoverTimer, 0));
}

// The board's ring stopped and ended; true when it ended.
bool EndRing(const FamilyTraits& t, const RingCalls& ring)
{
    for (int i = 0; i < 10 && g_core.KdvGetDriverState() != t.begun && g_core.KdvGetDriverState() != 0; ++i) {
        ring.stop();
        Sleep(100);
    }
    if (!ring.dv) {
        for (int i = 0; i < 10 && !g_core.KdvStopOverlay(); ++i)
            Sleep(100);
    }
    bool ended = g_core.KdvGetDriverState() == 0;
    for (int i = 0; i < 10 && !ended; ++i) {
        ended = ring.end() && g_core.KdvGetDriverState() == 0;
        if (!ended)
            Sleep(100);
    }
    return ended;
}

// Every tick after the last enabled object of the class was disabled: the
// ring is given back once no exclusive job runs. A tick that finds the
// device lock taken waits for the next one, so that a thread holding the
// lock can stop the timer without waiting on it.
void HandoverTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    std::unique_lock hold(DeviceLock(), std::try_to_lock);
    if (!hold)
        return;
    const int record = BoundRecord();
    FamilyState& s = StateOfRecord(record);
    if (s.openCount == 0 || s.enabledCount > 0) {
        KillTimer(s);
        return;
    }
    if (!s.ringHeld || handover::StartLocked(s.common))
        return;
    KillTimer(s);
    const bool dv = record == kRecordFamilyC && s.TapeArmed();
    if (EndRing(TraitsOfRecord(record), dv ? DvRing() : PictureRing()))
        s.ringHeld = false;
    s.overlay = nullptr;
    handover::Release(s.common);
}

} // namespace

FamilyHalDevice::FamilyHalDevice(const FamilyTraits& traits) : traits_(traits)
{
    if (!Open())
        throw FamilyOpenFailure();
    const FamilyState& s = State();
    if (traits_.audioRing) {
        static constexpr int kRates[] = {48000, 44100, 32000, 0};
        rate_ = kRates[s.info[0x241] & 3];
    } else {
        rate_ = static_cast<int>(g_core.KdvGetSamplingRate());
    }
}

FamilyHalDevice::~FamilyHalDevice() { Close(); }

FamilyState& FamilyHalDevice::State() const { return StateOfRecord(traits_.record); }
bool FamilyHalDevice::DvTape() const { return traits_.record == kRecordFamilyC && State().TapeArmed(); }
RingCalls FamilyHalDevice::Ring() const { return DvTape() ? DvRing() : PictureRing(); }
int FamilyHalDevice::RingFrames() const { return DvTape() ? kDvRingFrames : State().ringSize; }
LONG FamilyHalDevice::Played() const { return static_cast<LONG>(Ring().played()); }
DWORD FamilyHalDevice::DriverState() const { return g_core.KdvGetDriverState(); }
bool FamilyHalDevice::InPlayback(DWORD state) const { return state >= traits_.begun && state <= traits_.paused; }

bool FamilyHalDevice::WaitForState(DWORD state, int polls, DWORD pollMs) const
{
    for (int i = 0; i < polls && DriverState() != state; ++i)
        Sleep(pollMs);
    return DriverState() == state;
}

bool FamilyHalDevice::Open()
{
    LayerLock hold(kDeviceLock | kOverlayLock | kAudioLock);
    FamilyState& s = State();
    if (s.openCount > 0) {
        ++s.openCount;
        return true;
    }
    if (!g_core.VPOpen(0))
        return false;
    s.common = static_cast<BYTE*>(g_core.KdvGetCommonMem());
    s.info = static_cast<BYTE*>(g_core.GetCordaxAddress());
    if (!s.common || !s.info) {
        g_core.VPClose();
        return false;
    }
    s.SetWord(kWordTapeOutput, 0);
    s.SetWord(kWordLayerActive, 1);
    s.pal = g_core.KdvGetAdjustment(traits_.adjustStandard) == 1;
    s.height = s.pal ? 576 : 480;
    s.pictureBytes = static_cast<std::size_t>(720) * 2 * s.height;
    DWORD descriptor = 0, ring = 0;
    g_core.MavGetVideoDMAInfo(&descriptor, &ring);
    s.ringSize = static_cast<int>(ring);
    // A true-colour display keeps every colour: the first the key probe tries.
    s.key = 0x010000;
    s.keyBrush = CreateSolidBrush(s.key);
    s.font = CreateDiagnosticFont();
    handover::CountUser(s.common);
    s.openCount = 1;
    return true;
}

void FamilyHalDevice::Close()
{
    LayerLock hold(kDeviceLock | kOverlayLock | kAudioLock);
    FamilyState& s = State();
    if (s.openCount > 1) {
        --s.openCount;
        return;
    }
    if (s.openCount != 1)
        return;
    KillTimer(s);
    OverlayOff(true);
    if (s.ringHeld && DriverState() != 0) {
        if (g_core.MavStopPlayback() && g_core.MavEndPlayback())
            s.ringHeld = false;
    }
    handover::Release(s.common);
    s.rgb.clear();
    DeleteObject(std::exchange(s.font, nullptr));
    DeleteObject(std::exchange(s.keyBrush, nullptr));
    s.SetWord(kWordLayerActive, 0);
    s.SetWord(kWordTapeOutput, 0);
    handover::UncountUser(s.common);
    if (g_core.VPClose())
        s = FamilyState{};
}

void FamilyHalDevice::EnsureStill()
{
    if (!still_.empty())
        return;
    still_.resize(State().pictureBytes);
    for (std::size_t i = 0; i < still_.size(); i += 2) {
        still_[i] = static_cast<BYTE>(traits_.black & 0xFF);
        still_[i + 1] = static_cast<BYTE>(traits_.black >> 8);
    }
}

BOOL FamilyHalDevice::Enable(HWND window, BOOL on)
{
    LayerLock hold(kDeviceLock | kOverlayLock | kAudioLock);
    FamilyState& s = State();
    if (s.openCount == 0)
        return 0;
    if (on && !enabled_)
        EnableOn(window);
    else if (!on && enabled_)
        EnableOff();
    return s.ringHeld ? 1 : 0;
}

// Begins the ring when this process does not hold it yet; false when the
// board would not begin.
bool FamilyHalDevice::BeginRing()
{
    FamilyState& s = State();
    if (s.ringHeld)
        return true;
    // Another program's ring that its hand-over timer has not ended yet.
    for (int i = 0; i < kClaimPolls && DriverState() != 0 && DriverState() != traits_.begun; ++i)
        Sleep(100);
    if (DriverState() != traits_.begun) {
        if (DvTape())
            g_core.KdvSetInputChannel(g_core.KdvGetInputChannel());
        if (!Ring().begin())
            return false;
    }
    s.ringHeld = true;
    EnsureStill();
    if (traits_.audioRing && !s.TapeArmed())
        std::memcpy(g_core.MavGetPlaybackFrameAddr(0), still_.data(), s.pictureBytes);
    s.write = s.base = s.audio = 0;
    s.underrun = false;
    audioWrite_ = -1;
    return true;
}

// The still on the output from ring frame n + 1 on: family A and B into
// that frame only, family C into every frame; B and C give every ring frame
// a silent audio area.
void FamilyHalDevice::ShowStillOnRing(LONG n)
{
    FamilyState& s = State();
    EnsureStill();
    if (DvTape()) {
        // The DV ring waits for the run's frames.
        g_core.KdvSetPlaybackFrame(static_cast<DWORD>(n + 2));
        Sleep(70);
        s.write = s.base = s.audio = n + 2;
        return;
    }
    if (!traits_.audioRing) {
        static const std::int16_t silence[2 * 2000] = {};
        for (int i = 0; i < s.ringSize; ++i) {
            PutFrameAudio(i, i, silence, SamplesInFrame(s.pal, rate_, i));
            if (traits_.record == kRecordFamilyC)
                std::memcpy(g_core.MavGetPlaybackFrameAddr(static_cast<DWORD>(i)), still_.data(), s.pictureBytes);
        }
    }
    if (DriverState() != traits_.playing && !s.TapeArmed())
        g_core.MavStartPlayback();
    std::memcpy(g_core.MavGetPlaybackFrameAddr(static_cast<DWORD>(n + 1)), still_.data(), s.pictureBytes);
    g_core.MavSetPlaybackFrame(static_cast<DWORD>(n + 2));
    Sleep(traits_.handoverPeriodMs == 70 ? 70 : 100);
    s.write = s.base = s.audio = n + 2;
}

void FamilyHalDevice::EnableOn(HWND window)
{
    FamilyState& s = State();
    KillTimer(s);
    if (s.Word(kWordCaptureBusy) != 0 || handover::StartLocked(s.common))
        return;
    if (!handover::ClaimWithin(s.common, kClaimPolls))
        return;
    handover::LockStart(s.common);
    window_ = window;
    if (traits_.record == kRecordFamilyC)
        s.appliedRate = 0;
    if (s.appliedRate != rate_ || s.appliedWide != (wide_ ? 1 : 0)) {
        if (s.ringHeld && DriverState() != 0) {
            g_core.MavStopPlayback();
            g_core.MavEndPlayback();
            s.ringHeld = false;
        }
        s.appliedRate = rate_;
        s.appliedWide = wide_ ? 1 : 0;
        g_core.KdvSetAdjustment(traits_.adjustWide, wide_ ? 1 : 0);
        if (DvTape())
            g_core.KdvSetSamplingRate(rate_ == 32000 || rate_ == 44100 ? static_cast<DWORD>(rate_) : 48000);
        else if (!traits_.audioRing)
            g_core.MavSetupAudioEx(static_cast<DWORD>(rate_), 16);
    }
    if (traits_.audioRing) {
        DWORD descriptor = 0, blocks = 0;
        g_core.MavGetAudioDMAInfo(&descriptor, &blocks);
        audioBytes_ = static_cast<int>(g_core.MavSetupAudioEx(static_cast<DWORD>(rate_), 16) * blocks);
    }
    if (BeginRing()) {
        block_.index = -1;
        speed_ = 1;
        volume_ = 4096;
        audioIndex_ = 0;
        audioSource_ = 0;
        if (traits_.record == kRecordFamilyC)
            encoder_ = std::make_unique<DvAudioEncoder>(
                rate_, s.pal, wide_, g_core.KdvGetAdjustment(traits_.adjustDvFormat) == traits_.dvcam, false);
        if (traits_.audioRing) {
            audioBase_ = g_core.MavGetAudioDMAAddr(0);
            g_core.MavSetAudioDMABank(0);
            std::memset(audioBase_, 0, static_cast<std::size_t>(audioBytes_));
        }
        enabled_ = true;
        firstCommit_ = true;
        ++s.enabledCount;
        s.playState = kFamilyIdle;
        ShowStillOnRing(Played());
        if (traits_.audioRing)
            audioWrite_ = static_cast<LONG>((g_core.MavGetAudioResumeAddr() - audioBase_) / 4);
    } else {
        handover::Release(s.common);
    }
    handover::UnlockStart(s.common);
    s.enabledWindow = window;
}

void FamilyHalDevice::EnableOff()
{
    FamilyState& s = State();
    if (s.ringHeld && (s.overlay || window_ == 0xFFFFFFFFu) && (traits_.record != kRecordFamilyC || !s.TapeArmed()))
        TakeStillFromRing(Played());
    PaintStillInto(window_);
    enabled_ = false;
    s.playState = kFamilyIdle;
    OverlayOff(true);
    --s.enabledCount;
    s.enabledWindow = 0;
    // The ring goes back at the first tick at which no exclusive job runs.
    if (!s.handoverTimer)
        s.handoverTimer = timeSetEvent(traits_.handoverPeriodMs, 1, HandoverTick, kHandoverTimerId, TIME_PERIODIC);
}

BOOL FamilyHalDevice::Release()
{
    {
        LayerLock hold(kDeviceLock | kOverlayLock | kAudioLock);
        if (State().openCount == 0)
            return 0;
        OverlayOff(true);
        State().playState = kFamilyIdle;
    }
    delete this;
    return 1;
}

void FamilyHalDevice::Destroy()
{
    {
        LayerLock hold(kDeviceLock);
        if (State().openCount == 0)
            return;
    }
    delete this;
}

BOOL FamilyHalDevice::Mute(BOOL mute)
{
    LayerLock hold(kDeviceLock | kAudioLock);
    if (!traits_.audioRing && State().openCount == 0)
        return 0;
    State().mute = mute != 0;
    return 1;
}

BOOL FamilyHalDevice::IsSyncRec()
{
    LayerLock hold(kDeviceLock);
    const FamilyState& s = State();
    return (s.openCount != 0 || traits_.audioRing) && s.TapeArmed();
}

int FamilyHalDevice::ShowFrameCounter(BOOL on)
{
    State().diagnostic = on != 0;
    return 1;
}

int FamilyHalDevice::GetVideoStandard()
{
    if (State().openCount == 0)
        return 0;
    return g_core.KdvGetAdjustment(traits_.adjustStandard) & 0xFFFF;
}

int FamilyHalDevice::QueryReserved() { return 0; }

int FamilyHalDevice::GetPauseFieldMode()
{
    LayerLock hold(kDeviceLock);
    if (!traits_.audioRing && State().openCount == 0)
        return 0;
    return g_core.KdvGetAdjustment(traits_.adjustPauseField);
}

int FamilyHalDevice::GetDVFormat()
{
    if (State().openCount == 0)
        return 0;
    const LONG format = g_core.KdvGetAdjustment(traits_.adjustDvFormat);
    return format == traits_.dvcam ? 1 : format == traits_.dvcpro ? 2 : 0;
}

const BoardDescription* FamilyHalDevice::GetBoardDescription()
{
    if (traits_.record != kRecordFamilyB)
        return DescriptionOf(traits_.record);
    LayerLock hold(kDeviceLock);
    if (State().openCount != 0) {
        BYTE serial[8] = {};
        g_core.KdvGetHardwareSerial(serial);
        if (serial[5] == 0x11)
            g_familyB.streams = 5;
        else if (serial[5] == 0x12)
            g_familyB.caps3 |= 4;
    }
    return &g_familyB;
}
