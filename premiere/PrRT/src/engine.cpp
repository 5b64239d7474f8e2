#include "engine.h"

#include "cutlist.h"
#include "enginestate.h"
#include "fileclip.h"
#include "geometry.h"
#include "module.h"
#include "placeholder.h"
#include "rtstrings.h"

#include "platform/dialogs.h"

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

std::atomic<LONG> g_references{0};
RtGeometry g_geometry;
std::unique_ptr<RtEngine> g_engine;

// How long the threads get to reach one state together.
constexpr int kGatherPolls = 500;

template <class Pred> bool Poll(Pred done, int polls = kGatherPolls)
{
    for (int i = 0; i < polls; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// The render, reader and decoder threads of every stream.
template <class F> void ForEachWorker(F f)
{
    RtEngine& e = *g_engine;
    f(e.render);
    f(e.reader);
    for (LONG j = 0; j < e.streamCount; ++j)
        f(e.streams[j].worker);
}

bool AllIn(LONG state)
{
    bool all = true;
    ForEachWorker([&](RtWorker& w) { all = all && w.state.load() == state; });
    return all;
}

void ResetBankEvents()
{
    RtEngine& e = *g_engine;
    for (int b = 0; b < kBanks; ++b) {
        e.bankFree[b].Reset();
        e.bankReady[b].Reset();
    }
    for (LONG j = 0; j < e.streamCount; ++j) {
        e.streams[j].job.Reset();
        e.streams[j].done.Reset();
    }
}

// Enable or Play, tried twice.
template <class F> bool Twice(F f)
{
    if (f() == 1)
        return true;
    std::this_thread::sleep_for(60ms);
    return f() == 1;
}

void StartThreads()
{
    RtEngine& e = *g_engine;
    for (LONG j = 0; j < e.streamCount; ++j) {
        e.streams[j].ring.assign(kRingSlots * kRingFrameBytes, 0);
        for (auto& f : e.streams[j].slotFrame)
            f = kEmptySlot;
        e.streams[j].worker.thread = std::thread(DecoderThread, static_cast<int>(j));
    }
    e.render.thread = std::thread(RenderThread);
    e.reader.thread = std::thread(ReaderThread);
}

} // namespace

RtEngine& Engine() { return *g_engine; }

RtGeometry& Geometry() { return g_geometry; }

void SetGeometry(BOOL pal, int dvFormat)
{
    g_geometry.pal = pal;
    g_geometry.dvFormat = dvFormat;
    g_geometry.width = 720;
    g_geometry.height = pal ? 576 : 480;
    g_geometry.pictureSize = std::size_t(g_geometry.width) * g_geometry.height * 2;
    g_geometry.dvFrameSize = pal ? 144000 : 120000;
}

int RingSlot(LONG frame, LONG rate)
{
    const LONG r = rate < 0 ? -rate : rate;
    const LONG slot = (frame / (r ? r : 1)) % kRingSlots;
    return static_cast<int>(slot < 0 ? slot + kRingSlots : slot);
}

bool EndsBank(LONG frame, LONG rate, LONG out)
{
    if (!Before(frame + rate, out, rate))
        return true;
    const LONG q = frame / rate;
    return rate > 0 ? q % kBankFrames == kBankFrames - 1 : (-q) % kBankFrames == 0;
}

void SetEveryEvent()
{
    RtEngine& e = *g_engine;
    for (int b = 0; b < kBanks; ++b) {
        e.bankFree[b].Set();
        e.bankReady[b].Set();
    }
    for (LONG j = 0; j < e.streamCount; ++j) {
        e.streams[j].job.Set();
        e.streams[j].done.Set();
    }
}

bool SuspendSelf(RtWorker& worker)
{
    while (!g_engine->terminate.load())
        if (worker.resume.Wait(100))
            return true;
    return false;
}

void AcquireEngine(HostServices*, HostUtilityTable*, HalDevice* device)
{
    if (g_references++ > 0)
        return;
    TagPrefs(TRUE);
    g_engine = std::make_unique<RtEngine>();
    RtEngine& e = *g_engine;
    e.fieldPair = std::make_unique<RtFieldPair>();
    e.device = device;
    const BoardDescription* board = device ? device->GetBoardDescription() : nullptr;
    e.caps = board ? board->caps2 : 0;
    e.streamCount = board ? std::clamp<LONG>(board->streams, 0, RtSegment::kMaxStreams) : 0;
    SetGeometry(device && device->GetVideoStandard() == 1, device ? device->GetDVFormat() : 0);
    StartThreads();
    LoadPlaceholders();
    StopAllThreads();
}

BOOL ReleaseEngine(BOOL force)
{
    if (g_references == 0 || (--g_references > 0 && !force))
        return FALSE;
    g_references = 0;
    TagPrefs(FALSE);
    RtEngine& e = *g_engine;
    e.terminate = true;
    e.stop = true;
    e.start.Set();
    ForEachWorker([](RtWorker& w) { w.resume.Set(); });
    SetEveryEvent();
    ForEachWorker([](RtWorker& w) {
        if (w.thread.joinable())
            w.thread.join();
    });
    g_engine.reset();
    FreePlaceholders();
    return TRUE;
}

LONG EngineReferences() { return g_references; }

BOOL EngineExists() { return g_engine != nullptr; }

LONG EngineStreams() { return g_engine ? g_engine->streamCount : 0; }

RtFieldPair& FieldPair() { return *g_engine->fieldPair; }

BOOL StopAllThreads()
{
    if (!g_engine)
        return TRUE;
    RtEngine& e = *g_engine;
    std::lock_guard hold(e.threadControl);
    if (AllIn(kThreadStop))
        return TRUE;
    e.stop = true;
    e.start.Set();
    const bool gathered = Poll([] {
        SetEveryEvent();
        return AllIn(kThreadStop);
    });
    e.start.Reset();
    SetEveryEvent();
    return gathered;
}

BOOL ParkAllThreads()
{
    if (!g_engine)
        return TRUE;
    RtEngine& e = *g_engine;
    std::lock_guard hold(e.threadControl);
    if (AllIn(kThreadPark))
        return TRUE;
    e.start.Reset();
    e.stop = true;
    ForEachWorker([](RtWorker& w) {
        if (w.state.load() == kThreadStop)
            w.resume.Set();
    });
    const bool gathered = Poll([] {
        SetEveryEvent();
        return AllIn(kThreadPark);
    });
    ResetBankEvents();
    return gathered;
}

BOOL StartPlay(RtCutList* list, LONG in, LONG current, LONG out, BOOL loop, LONG rate, LONG repeat)
{
    if (!g_engine || !list->Device())
        return FALSE;
    RtEngine& e = *g_engine;
    HalDevice* device = list->Device();
    if (list->SingleFile() && list->ServicesVersion() >= 3)
        in = list->KeepFirstInPoint(in);
    if (!loop || list->SingleFile())
        out += rate < 0 ? -1 : 1;
    e.rateChanged = e.rateChange.load() && (rate != e.range.rate || repeat != e.range.repeat);
    e.current = list;
    if (out < -1)
        out = -1;
    if (in < 0)
        in = 0;
    if (in == out) {
        out = in + 1;
        current = in;
    } else if (in < out) {
        current = std::clamp(current, in, out - 1);
    } else {
        current = std::clamp(current, out + 1, in);
    }
    e.range = {in, out, current, loop, rate, repeat};
    e.stop = false;
    e.stopReason = kStopNone;
    ResetBankEvents();
    if (!Twice([&] { return device->Enable(list->Window(), TRUE); })) {
        RtMessage(6, MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The fast-speed mute of the older Windows family does not apply here.
    device->Mute(repeat != 1);
    const auto startAudio = [&] {
        if (HalAudio* audio = static_cast<HalAudio*>(device->GetInterface(1)))
            audio->SetAudioRange(in, current, out, rate, repeat);
        // A board that takes its audio with the frames begins it after the
        // preroll (the render thread).
        if (!(e.caps & 1))
            list->StartCutListAudio();
    };
    if (!e.rateChange) {
        if (!Twice([&] { return device->Play(in, out, current); })) {
            RtMessage(6, MB_ICONEXCLAMATION);
            return FALSE;
        }
        startAudio();
        e.startGate = 1;
        e.render.resume.Set();
        return Poll([&] { return e.render.state.load() == kThreadRun || e.stop.load(); });
    }
    startAudio();
    e.startGate = 1;
    e.start.Set();
    return Poll([&] { return !e.rateChange.load(); });
}

void ChangeRate(RtCutList* list, LONG in, LONG current, LONG out, BOOL loop, LONG rate, LONG repeat)
{
    if (!g_engine || g_engine->render.state.load() == kThreadPostRun)
        return;
    RtEngine& e = *g_engine;
    std::lock_guard hold(FrameLock());
    e.rateChange = true;
    ParkAllThreads();
    e.stop = false;
    const LONG speed = rate < 0 ? -rate : rate;
    const int n = list->Device()->AdvanceFrames(speed <= 15 ? 5 : speed <= 31 ? 7 : 10);
    if (current == kPlayedPosition)
        current = PositionFromPlayed(*list, n);
    StartPlay(list, in, rate < 0 ? current + rate - 1 : current + rate + 1, out, loop, rate, repeat);
    Poll([&] { return !e.rateChange.load(); });
    e.rateChange = false;
}

void StopPlay(RtCutList* list)
{
    if (!g_engine)
        return;
    RtEngine& e = *g_engine;
    Poll([&] { return !e.rateChange.load(); });
    const bool stopped = e.stop.load();
    bool still = false;
    if (!AllIn(kThreadStop)) {
        StopAllThreads();
        still = true;
    }
    switch (e.stopReason.exchange(e.stopReason.load() == kStopUser ? kStopUser : kStopNone)) {
    case kStopFrameDrop:
        if (stopped)
            RtMessage(2, MB_ICONINFORMATION);
        break;
    case kStopBusBusy: RtMessage(3, MB_ICONEXCLAMATION); break;
    case kStopSyncRecDrop: RtMessage(5, MB_ICONEXCLAMATION); break;
    case kStopDisconnected: RtMessage(7, MB_ICONEXCLAMATION); break;
    default: break;
    }
    if (e.current.load() == list)
        e.current = nullptr;
    list->EndPrepared();
    if (still)
        list->ShowStill(FALSE, FALSE);
    SuspendAllFiles();
    if (list->Device())
        list->Device()->Stop();
}

void StopService()
{
    if (!g_engine)
        return;
    g_engine->stopReason = kStopUser;
    StopAllThreads();
}

LONG RenderState() { return g_engine ? g_engine->render.state.load() : kThreadStop; }

BOOL PassRunning()
{
    const LONG s = RenderState();
    return s == kThreadRun || s == kThreadPostRun;
}

BOOL RateChanging() { return g_engine && g_engine->rateChange.load(); }

LONG StopReason() { return g_engine ? g_engine->stopReason.load() : kStopNone; }

LONG PlayRate() { return g_engine ? g_engine->range.rate : 1; }

LONG PlayCurrent() { return g_engine ? g_engine->range.current : 0; }

BOOL DriMode() { return g_engine && g_engine->driMode.load(); }

RtCutList* PlayingCutList() { return g_engine ? g_engine->current.load() : nullptr; }

void SubmitDecode(LONG stream, RtFileClip* clip)
{
    RtStream& s = g_engine->streams[stream];
    s.clip = clip;
    s.job.Set();
    if (s.worker.state.load() == kThreadStop)
        s.worker.resume.Set();
}

BOOL WaitDecode(LONG stream)
{
    RtEngine& e = *g_engine;
    for (int i = 0; i < 50; ++i) {
        if (e.streams[stream].done.Wait(100))
            return TRUE;
        if (e.stop.load() || e.terminate.load())
            return FALSE;
    }
    return FALSE;
}

LONG PositionFromPlayed(RtCutList& list, LONG n)
{
    const RtPlayRange& r = g_engine->range;
    if (n < 0 || r.in == r.out)
        return list.CurrentFrame();
    return r.in + (r.current + n * r.rate / r.repeat - r.in) % (r.out - r.in);
}

void UpdatePositionFromDevice(RtCutList& list)
{
    list.SetPlayedFrame(PositionFromPlayed(list, list.Device()->GetFramesPlayed()));
}

BYTE* RingSlotBuffer(LONG stream, LONG frame)
{
    RtEngine& e = *g_engine;
    return e.streams[stream].ring.data() + std::size_t(RingSlot(frame, e.range.rate)) * kRingFrameBytes;
}
