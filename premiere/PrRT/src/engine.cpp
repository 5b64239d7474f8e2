/*
 * Runs the playback threads that the cut lists share: one to render, one to read and a decoder for
 * each stream. The first Acquire builds them and brings them to STOP, and the last Release joins
 * them. StartPlay stores the range and wakes the render thread; ChangeRate gathers the threads in
 * PARK instead and goes through StartPlay again with the new speed; StopPlay gathers them in STOP,
 * reports why the pass ended and shows a still. Control passes through atomic flags and events, so
 * a flag is written before the event that lets a thread read it.
 */
#include "engine.h"

#include "cutlist.h"
#include "cutlistshared.h"
#include "enginestate.h"
#include "fileclip.h"
#include "openfiles.h"
#include "rtmodulecontext.h"
#include "rtstrings.h"

#include "platform/dialogs.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

// How long the threads get to reach one state together.
constexpr int kGatherPolls = 500;

// The condition is tried about every 10 ms and may itself act: the gathering loops set events in
// it. The default 500 rounds last about 5 seconds, with one more try after the final sleep.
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
template <class F> void ForEachWorker(RtEngine& e, F f)
{
    f(e.render);
    f(e.reader);
    for (LONG j = 0; j < e.streamCount; ++j)
        f(e.streams[j].worker);
}

bool AllIn(RtEngine& e, LONG state)
{
    bool all = true;
    ForEachWorker(e, [&](RtWorker& w) { all = all && w.state.load() == state; });
    return all;
}

// The banks' events and every stream's.
template <class F> void ForEachEvent(RtEngine& e, F f)
{
    for (int b = 0; b < kBanks; ++b) {
        f(e.bankFree[b]);
        f(e.bankReady[b]);
    }
    for (LONG j = 0; j < e.streamCount; ++j) {
        f(e.streams[j].job);
        f(e.streams[j].done);
    }
}

void ResetBankEvents(RtEngine& e)
{
    ForEachEvent(e, [](RtEvent& event) { event.Reset(); });
}

// Sets every event of the engine once.
void SetEveryEvent(RtEngine& e)
{
    ForEachEvent(e, [](RtEvent& event) { event.Set(); });
}

// Enable or Play, tried twice.
template <class F> bool Twice(F f)
{
    if (f() == 1)
        return true;
    std::this_thread::sleep_for(60ms);
    return f() == 1;
}

void StartThreads(RtEngine& e)
{
    for (LONG j = 0; j < e.streamCount; ++j) {
        e.streams[j].ring.assign(kRingSlots * kRingFrameBytes, 0);
        for (auto& f : e.streams[j].slotFrame)
            f = kEmptySlot;
        e.streams[j].worker.thread = std::thread(DecoderThread, std::ref(e), static_cast<int>(j));
    }
    e.render.thread = std::thread(RenderThread, std::ref(e));
    e.reader.thread = std::thread(ReaderThread, std::ref(e));
}

// Every engine thread to STOP (suspended) or PARK (waiting for a start);
// FALSE when a thread did not get there in time.
BOOL StopAllThreads(RtEngine& e)
{
    std::lock_guard hold(e.threadControl);
    if (AllIn(e, kThreadStop))
        return TRUE;
    // stop is raised before start is set, so a thread released from PARK finds it. The events are
    // set anew on each poll because a thread may go on to wait for another one after the first
    // set.
    e.stop = true;
    e.start.Set();
    const bool gathered = Poll([&] {
        SetEveryEvent(e);
        return AllIn(e, kThreadStop);
    });
    e.start.Reset();
    SetEveryEvent(e);
    return gathered;
}

BOOL ParkAllThreads(RtEngine& e)
{
    std::lock_guard hold(e.threadControl);
    if (AllIn(e, kThreadPark))
        return TRUE;
    // start is withdrawn first so that threads arriving in PARK stay there. Those suspended in
    // STOP need their resume event to get that far.
    e.start.Reset();
    e.stop = true;
    ForEachWorker(e, [](RtWorker& w) {
        if (w.state.load() == kThreadStop)
            w.resume.Set();
    });
    const bool gathered = Poll([&] {
        SetEveryEvent(e);
        return AllIn(e, kThreadPark);
    });
    // The sets that woke the threads must not pass for ready banks or finished jobs when the pass
    // goes on.
    ResetBankEvents(e);
    return gathered;
}

// The frame n output frames after the play range's current one, wrapped
// into the range (the cut list's current frame when n < 0 or the range is
// empty).
LONG PositionFromPlayed(const RtEngine& e, const RtCutList& list, LONG n)
{
    const RtPlayRange& r = e.range;
    if (n < 0 || r.in == r.out)
        return list.CurrentFrame();
    // With in 100, out 200, current 190, rate 2, repeat 1 and n 10, the offset 190 + 20 - 100 is
    // 110; modulo 100 leaves 10, so frame 110. Backwards, offset and length are both negative and
    // the same formula wraps.
    return r.in + (r.current + n * r.rate / r.repeat - r.in) % (r.out - r.in);
}

RtGeometry GeometryFor(BOOL pal, int dvFormat)
{
    RtGeometry g;
    g.pal = pal;
    g.dvFormat = dvFormat;
    g.width = 720;
    g.height = pal ? 576 : 480;
    g.pictureSize = std::size_t(g.width) * g.height * 2;
    g.dvFrameSize = pal ? 144000 : 120000;
    return g;
}

} // namespace

int RingSlot(LONG frame, LONG rate)
{
    // Dividing by the speed puts frames played in succession into neighbouring slots: at rate 2,
    // frames 10, 12 and 14 give 5, 6 and 7 before the modulo. A rate of 0 counts as 1.
    const LONG r = rate < 0 ? -rate : rate;
    const LONG slot = (frame / (r ? r : 1)) % kRingSlots;
    return static_cast<int>(slot < 0 ? slot + kRingSlots : slot);
}

bool EndsBank(LONG frame, LONG rate, LONG out)
{
    if (!Before(frame + rate, out, rate))
        return true;
    // Forward, a bank ends on the last quotient of a group of kBankFrames, backward on the first,
    // so both directions share the same groups. At rate 1 the first group ends on frame
    // kBankFrames - 1, at rate -1 on frame 0. The rate must not be 0.
    const LONG q = frame / rate;
    return rate > 0 ? q % kBankFrames == kBankFrames - 1 : (-q) % kBankFrames == 0;
}

BYTE* RingSlotBuffer(RtEngine& e, LONG stream, LONG frame)
{
    return e.streams[stream].ring.data() + std::size_t(RingSlot(frame, e.range.rate)) * kRingFrameBytes;
}

void UpdatePositionFromDevice(const RtEngine& e, RtCutList& list)
{
    list.SetPlayedFrame(PositionFromPlayed(e, list, list.Device()->GetFramesPlayed()));
}

bool SuspendSelf(const RtEngine& e, RtWorker& worker)
{
    // Waiting in steps of 100 ms lets a thread notice terminate without a resume. Release sets
    // both, so true can still come back during shutdown.
    while (!e.terminate.load())
        if (worker.resume.Wait(100))
            return true;
    return false;
}

// Here, where the engine's state is complete.
RtEngineHost::RtEngineHost() = default;
RtEngineHost::~RtEngineHost() = default;

void RtEngineHost::Acquire(RtModuleContext& module, HalDevice* device)
{
    // Only the first reference builds the engine; later ones share it, and the module and device
    // they pass are not used.
    if (references_++ > 0)
        return;
    module.TagPrefs(TRUE);
    engine_ = std::make_unique<RtEngine>();
    RtEngine& e = *engine_;
    e.module = &module;
    e.fieldPair = std::make_unique<RtFieldPair>(ConvertVariantFor(module.Cpu()));
    e.device = device;
    const BoardDescription* board = device ? device->GetBoardDescription() : nullptr;
    e.caps = board ? board->caps2 : 0;
    e.streamCount = board ? std::clamp<LONG>(board->streams, 0, RtSegment::kMaxStreams) : 0;
    geometry_ = GeometryFor(device && device->GetVideoStandard() == 1, device ? device->GetDVFormat() : 0);
    StartThreads(e);
    LoadPlaceholders(placeholders_);
    StopAllThreads(e);
}

BOOL RtEngineHost::Release(BOOL force)
{
    if (references_ == 0 || (--references_ > 0 && !force))
        return FALSE;
    references_ = 0;
    RtEngine& e = *engine_;
    e.module->TagPrefs(FALSE);
    e.terminate = true;
    e.stop = true;
    e.start.Set();
    ForEachWorker(e, [](RtWorker& w) { w.resume.Set(); });
    SetEveryEvent(e);
    // The threads work on the engine by reference, so they are joined before it is destroyed.
    ForEachWorker(e, [](RtWorker& w) {
        if (w.thread.joinable())
            w.thread.join();
    });
    engine_.reset();
    placeholders_ = {};
    return TRUE;
}

LONG RtEngineHost::Streams() const { return engine_ ? engine_->streamCount : 0; }

RtFieldPair& RtEngineHost::FieldPair() { return *engine_->fieldPair; }

BOOL RtEngineHost::StartPlay(RtCutList* list, LONG in, LONG current, LONG out, BOOL loop, LONG rate, LONG repeat)
{
    if (!engine_ || !list->Device())
        return FALSE;
    RtEngine& e = *engine_;
    HalDevice* device = list->Device();
    if (list->SingleFile() && list->ServicesVersion() >= 3)
        in = list->KeepFirstInPoint(in);
    // From here on out is exclusive: a last frame of 200 becomes 201 forward or 199 backward. A
    // looping timeline keeps its out unchanged.
    if (!loop || list->SingleFile())
        out += rate < 0 ? -1 : 1;
    e.rateChanged = e.rateChange.load() && (rate != e.range.rate || repeat != e.range.repeat);
    e.current = list;
    // A backward pass that includes frame 0 needs an out of -1, so that is the lowest value kept.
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
    ResetBankEvents(e);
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
    // A fresh start calls Play and resumes the render thread from STOP. In a speed change the
    // threads wait in PARK, so Play is left out and start releases them.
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

void RtEngineHost::ChangeRate(RtCutList* list, LONG in, LONG current, LONG out, BOOL loop, LONG rate, LONG repeat)
{
    if (!engine_ || engine_->render.state.load() == kThreadPostRun)
        return;
    RtEngine& e = *engine_;
    std::lock_guard hold(list->Module().CutLists().FrameLock());
    e.rateChange = true;
    ParkAllThreads(e);
    e.stop = false;
    const LONG speed = rate < 0 ? -rate : rate;
    const int n = list->Device()->AdvanceFrames(speed <= 15 ? 5 : speed <= 31 ? 7 : 10);
    // This needs the old range, which StartPlay overwrites below.
    if (current == kPlayedPosition)
        current = PositionFromPlayed(e, *list, n);
    // The new pass begins one step and one frame further on: from 100, rate 2 gives 103 and rate
    // -2 gives 97, before StartPlay limits it to the range.
    StartPlay(list, in, rate < 0 ? current + rate - 1 : current + rate + 1, out, loop, rate, repeat);
    Poll([&] { return !e.rateChange.load(); });
    e.rateChange = false;
}

void RtEngineHost::StopPlay(RtCutList* list)
{
    if (!engine_)
        return;
    RtEngine& e = *engine_;
    Poll([&] { return !e.rateChange.load(); });
    // Read before StopAllThreads raises the flag itself, so it tells whether the pass was already
    // stopping; only then is a frame drop reported.
    const bool stopped = e.stop.load();
    bool still = false;
    if (!AllIn(e, kThreadStop)) {
        StopAllThreads(e);
        still = true;
    }
    // Taking the reason clears it, so a second call does not repeat the message. kStopUser alone
    // is kept, until the next StartPlay.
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

void RtEngineHost::StopService()
{
    if (!engine_)
        return;
    engine_->stopReason = kStopUser;
    StopAllThreads(*engine_);
}

LONG RtEngineHost::RenderState() const { return engine_ ? engine_->render.state.load() : kThreadStop; }

BOOL RtEngineHost::PassRunning() const
{
    // PARK does not count, so PassRunning is false once the render thread is parked for a speed
    // change; RateChanging covers that time.
    const LONG s = RenderState();
    return s == kThreadRun || s == kThreadPostRun;
}

BOOL RtEngineHost::Plays(const RtCutList* list) const { return PassRunning() && engine_->current.load() == list; }

BOOL RtEngineHost::RateChanging() const { return engine_ && engine_->rateChange.load(); }

LONG RtEngineHost::StopReason() const { return engine_ ? engine_->stopReason.load() : kStopNone; }

LONG RtEngineHost::PlayRate() const { return engine_ ? engine_->range.rate : 1; }

LONG RtEngineHost::PlayCurrent() const { return engine_ ? engine_->range.current : 0; }

BOOL RtEngineHost::DriMode() const { return engine_ && engine_->driMode.load(); }

void RtEngineHost::SubmitDecode(LONG stream, RtFileClip* clip)
{
    RtStream& s = engine_->streams[stream];
    // The clip is stored before the job event is set, and the job is set before a suspended
    // decoder is resumed, so the decoder finds both on waking.
    s.clip = clip;
    s.job.Set();
    if (s.worker.state.load() == kThreadStop)
        s.worker.resume.Set();
}

BOOL RtEngineHost::WaitDecode(LONG stream)
{
    RtEngine& e = *engine_;
    // Fifty waits of 100 ms give the decoder about 5 seconds; a stop or terminate is noticed after
    // the wait in progress.
    for (int i = 0; i < 50; ++i) {
        if (e.streams[stream].done.Wait(100))
            return TRUE;
        if (e.stop.load() || e.terminate.load())
            return FALSE;
    }
    return FALSE;
}

BYTE* RtEngineHost::RingSlotBuffer(LONG stream, LONG frame) { return ::RingSlotBuffer(*engine_, stream, frame); }
