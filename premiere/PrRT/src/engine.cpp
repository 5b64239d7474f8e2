#include "engine.h"

#include "cutlist.h"
#include "enginestate.h"
#include "fileclip.h"
#include "geometry.h"
#include "openfiles.h"
#include "moduleinstance.h"
#include "placeholder.h"
#include "rtstrings.h"

#include "platform/dialogs.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

RtEngineHost& Host() { return RtInstance().engine; }
// Null while no cut list holds the engine.
RtEngine* TheEngine() { return Host().engine.get(); }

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
    RtEngine& e = *TheEngine();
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
    RtEngine& e = *TheEngine();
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
    RtEngine& e = *TheEngine();
    for (LONG j = 0; j < e.streamCount; ++j) {
        e.streams[j].ring.assign(kRingSlots * kRingFrameBytes, 0);
        for (auto& f : e.streams[j].slotFrame)
            f = kEmptySlot;
        e.streams[j].worker.thread = std::thread(DecoderThread, std::ref(e), static_cast<int>(j));
    }
    e.render.thread = std::thread(RenderThread, std::ref(e));
    e.reader.thread = std::thread(ReaderThread, std::ref(e));
}

} // namespace

RtEngine& Engine() { return *TheEngine(); }

RtGeometry& Geometry() { return Host().geometry; }

void SetGeometry(BOOL pal, int dvFormat)
{
    RtGeometry& g = Host().geometry;
    g.pal = pal;
    g.dvFormat = dvFormat;
    g.width = 720;
    g.height = pal ? 576 : 480;
    g.pictureSize = std::size_t(g.width) * g.height * 2;
    g.dvFrameSize = pal ? 144000 : 120000;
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
    RtEngine& e = *TheEngine();
    for (int b = 0; b < kBanks; ++b) {
        e.bankFree[b].Set();
        e.bankReady[b].Set();
    }
    for (LONG j = 0; j < e.streamCount; ++j) {
        e.streams[j].job.Set();
        e.streams[j].done.Set();
    }
}

bool SuspendSelf(const RtEngine& e, RtWorker& worker)
{
    while (!e.terminate.load())
        if (worker.resume.Wait(100))
            return true;
    return false;
}

void AcquireEngine(RtModuleContext& module, HostServices*, HostUtilityTable*, HalDevice* device)
{
    RtEngineHost& host = Host();
    if (host.references++ > 0)
        return;
    module.TagPrefs(TRUE);
    host.engine = std::make_unique<RtEngine>();
    RtEngine& e = *host.engine;
    e.module = &module;
    e.fieldPair = std::make_unique<RtFieldPair>(ConvertVariantFor(module.Cpu()));
    e.device = device;
    const BoardDescription* board = device ? device->GetBoardDescription() : nullptr;
    e.caps = board ? board->caps2 : 0;
    e.streamCount = board ? std::clamp<LONG>(board->streams, 0, RtSegment::kMaxStreams) : 0;
    SetGeometry(device && device->GetVideoStandard() == 1, device ? device->GetDVFormat() : 0);
    StartThreads();
    LoadPlaceholders(host.placeholders);
    StopAllThreads();
}

BOOL ReleaseEngine(BOOL force)
{
    RtEngineHost& host = Host();
    if (host.references == 0 || (--host.references > 0 && !force))
        return FALSE;
    host.references = 0;
    RtEngine& e = *host.engine;
    e.module->TagPrefs(FALSE);
    e.terminate = true;
    e.stop = true;
    e.start.Set();
    ForEachWorker([](RtWorker& w) { w.resume.Set(); });
    SetEveryEvent();
    ForEachWorker([](RtWorker& w) {
        if (w.thread.joinable())
            w.thread.join();
    });
    host.engine.reset();
    host.placeholders = {};
    return TRUE;
}

LONG EngineReferences() { return Host().references; }

BOOL EngineExists() { return TheEngine() != nullptr; }

LONG EngineStreams() { return TheEngine() ? TheEngine()->streamCount : 0; }

RtFieldPair& FieldPair() { return *TheEngine()->fieldPair; }

BOOL StopAllThreads()
{
    if (!TheEngine())
        return TRUE;
    RtEngine& e = *TheEngine();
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
    if (!TheEngine())
        return TRUE;
    RtEngine& e = *TheEngine();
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
    if (!TheEngine() || !list->Device())
        return FALSE;
    RtEngine& e = *TheEngine();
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
    if (!TheEngine() || TheEngine()->render.state.load() == kThreadPostRun)
        return;
    RtEngine& e = *TheEngine();
    std::lock_guard hold(list->Module().CutLists().FrameLock());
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
    if (!TheEngine())
        return;
    RtEngine& e = *TheEngine();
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
    list->Module().Files().SuspendAll();
    if (list->Device())
        list->Device()->Stop();
}

void StopService()
{
    if (!TheEngine())
        return;
    TheEngine()->stopReason = kStopUser;
    StopAllThreads();
}

LONG RenderState() { return TheEngine() ? TheEngine()->render.state.load() : kThreadStop; }

BOOL PassRunning()
{
    const LONG s = RenderState();
    return s == kThreadRun || s == kThreadPostRun;
}

BOOL RateChanging() { return TheEngine() && TheEngine()->rateChange.load(); }

LONG StopReason() { return TheEngine() ? TheEngine()->stopReason.load() : kStopNone; }

LONG PlayRate() { return TheEngine() ? TheEngine()->range.rate : 1; }

LONG PlayCurrent() { return TheEngine() ? TheEngine()->range.current : 0; }

BOOL DriMode() { return TheEngine() && TheEngine()->driMode.load(); }

RtCutList* PlayingCutList() { return TheEngine() ? TheEngine()->current.load() : nullptr; }

void SubmitDecode(LONG stream, RtFileClip* clip)
{
    RtStream& s = TheEngine()->streams[stream];
    s.clip = clip;
    s.job.Set();
    if (s.worker.state.load() == kThreadStop)
        s.worker.resume.Set();
}

BOOL WaitDecode(LONG stream)
{
    RtEngine& e = *TheEngine();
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
    const RtPlayRange& r = TheEngine()->range;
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
    RtEngine& e = *TheEngine();
    return e.streams[stream].ring.data() + std::size_t(RingSlot(frame, e.range.rate)) * kRingFrameBytes;
}
