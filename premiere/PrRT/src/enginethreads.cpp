// The playback engine's threads: render, reader and decoders. Each parks on
// the start event between passes and suspends itself (waits for its resume
// event) when the stop flag is set; every wait is bounded so that the
// stop and terminate flags are looked at again.
#include "cutlist.h"
#include "enginestate.h"
#include "fileclip.h"
#include "geometry.h"
#include "module.h"

#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

using namespace std::chrono_literals;

// The longest the output may stand still while it sends the frames queued
// at a pass's end: a slow output drains for as long as it moves.
constexpr int kDrainStallPolls = 300;

// A thread's PARK and STOP: FALSE when the engine ends.
bool ParkOrStop(RtEngine& e, RtWorker& w)
{
    w.state = kThreadPark;
    while (!e.start.Wait(100))
        if (e.terminate.load())
            return false;
    if (e.stop.load()) {
        w.state = kThreadStop;
        if (!SuspendSelf(e, w))
            return false;
    }
    return !e.terminate.load();
}

// Waits for an event until it is set or the pass is stopped; FALSE on a stop.
bool WaitOrStop(const RtEngine& e, RtEvent& event)
{
    while (!event.Wait(100))
        if (e.stop.load() || e.terminate.load())
            return false;
    return !e.stop.load();
}

void ResumeIfStopped(RtWorker& w)
{
    if (w.state.load() == kThreadStop)
        w.resume.Set();
}

bool KeyDown(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// Every segment of the range, in the direction of play.
template <class F> void WalkSegments(RtCutList& list, const RtPlayRange& r, F f)
{
    LONG at = r.in;
    while (Before(at, r.out, r.rate)) {
        RtSegment* s = list.FindSegment(at);
        if (!s)
            return;
        f(*s);
        const LONG next = r.rate < 0 ? s->start - 1 : s->end + 1;
        if (next == at || (r.rate > 0 && s->end == s->OpenEnd()))
            return;
        at = next;
    }
}

// What one pass of the render thread keeps.
struct RenderPass {
    RtEngine& engine;
    RtCutList& list;
    HalDevice& device;
    RtPlayRange range;
    BOOL syncRec;
    LONG preroll;
    LONG queued = 0;
    int completion = 0; // the segment-completion check's state
};

// A segment's real-time mark changed by a pass: the host re-evaluates the
// segment, unless the board decides by the DV pass-through.
void MarkSegment(RenderPass& p, RtSegment& segment, LONG mark)
{
    segment.states[1] = mark;
    if (!(p.engine.caps & 1))
        InvalidateTimeline(p.list.Services(), segment.start * segment.scale, segment.end * segment.scale);
}

// The underrun check; FALSE stops the pass.
bool UnderrunCheck(RenderPass& p, RtSegment& segment, LONG frame)
{
    RtEngine& e = p.engine;
    if (e.driMode.load())
        return true;
    const int q = p.device.GetQueuedFrames();
    if (q <= 1 && p.queued >= 2) {
        if (q >= -256) {
            if (frame > segment.start + 2) {
                if (p.list.ServicesVersion() < 3)
                    segment.states[1] = 1;
                else if (!segment.NeedsRendering())
                    MarkSegment(p, segment, 1);
            } else {
                // The segment has just begun: prime the output again.
                p.queued = 0;
                p.preroll = std::clamp<LONG>(segment.end - frame, 5, 10);
            }
        }
        if ((p.list.Module().Prefs().stopAtFrameDrop && p.queued != 0) || p.syncRec || q < -256) {
            e.stop = true;
            e.stopReason = q == -0x10000 ? kStopBusBusy
                           : q == -0xFFFF ? kStopSyncRecDrop
                           : q == -0xFFFE ? kStopDisconnected
                           : p.syncRec    ? kStopSyncRecDrop
                                          : kStopFrameDrop;
            p.device.Stop();
            return false;
        }
    }
    if (KeyDown(VK_ESCAPE)) {
        e.stop = true;
        e.stopReason = kStopUser;
        p.device.Stop();
        return false;
    }
    return true;
}

// A segment that played through in time loses its needs-rendering mark.
void SegmentCompletion(RenderPass& p, RtSegment& segment, LONG frame, bool preroll)
{
    if (frame == segment.start)
        p.completion = 1;
    if (frame != segment.end || p.completion != 1)
        return;
    if (!preroll && (p.device.GetQueuedFrames() > 4 || p.queued < 5)) {
        if (p.list.ServicesVersion() < 3)
            segment.states[1] = 0;
        else if (segment.NeedsRendering() && segment.GetState() == 0)
            MarkSegment(p, segment, 0);
    }
    p.completion = 0;
}

// The picture one line up (the last line keeps its content): backward play.
void LineUp(const RtGeometry& g, BYTE* picture)
{
    const std::size_t line = std::size_t(g.width) * 2;
    std::memmove(picture, picture + line, g.pictureSize - line);
}

// The first bank to wait for: the start bank, or with standard performance
// the bank the range's end leaves prefetched.
int PrereadBank(const RtPlayRange& r, bool quick)
{
    const LONG startBank = r.rate > 0 ? (r.current / r.rate) / kBankFrames : -((r.current / r.rate) / kBankFrames);
    const LONG outBank = r.rate > 0 ? ((r.out - 1) / r.rate) / kBankFrames : -(((r.out + 1) / r.rate) / kBankFrames);
    LONG bank = quick ? startBank : (startBank + (outBank - startBank) % kBanks) % kBanks;
    bank %= kBanks;
    return static_cast<int>(bank < 0 ? bank + kBanks : bank);
}

// DRI mode: the render thread waits until the consumer has taken the last
// bank; FALSE on a stop.
bool WaitForConsumer(RtEngine& e)
{
    for (;;) {
        if (e.stop.load() || e.terminate.load())
            return false;
        const LONG state = e.driState.load();
        if (state != kDriReady && state != kDriTaken)
            break;
        std::this_thread::sleep_for(10ms);
    }
    e.driState = kDriRendering;
    return true;
}

// DRI mode: the frame into its table entry, whose picture buffer is taken
// from the device once and kept; rendered only where the segment plays in
// real time.
void* RenderDri(RenderPass& p, RtSegment& segment, LONG frame)
{
    RtDriEntry& entry = p.engine.dri[static_cast<std::size_t>(((frame % kBankFrames) + kBankFrames) % kBankFrames)];
    if (!entry.buffer) {
        void* picture = nullptr;
        void* dv = nullptr;
        p.device.GetLastFrameBuffers(&picture, &dv);
        entry.buffer = static_cast<BYTE*>(picture);
    }
    entry.frame = frame;
    entry.kind = 0;
    if (entry.buffer && segment.GetState() == 0) {
        segment.root->StartFrame(frame, entry.buffer, nullptr);
        segment.root->RenderFrame(frame, entry.buffer, nullptr);
        entry.kind = kDriYuy2;
    }
    return entry.buffer;
}

void FrameLoop(RenderPass& p)
{
    RtEngine& e = p.engine;
    const RtGeometry& g = e.module->Geometry();
    const RtPlayRange& r = p.range;
    const bool dri = e.driMode.load();
    const bool direct = ((e.caps & 1) && p.syncRec) || ((e.caps & 4) && !p.syncRec);
    bool audioBegun = !(e.caps & 1) && !(e.caps & 4);
    bool wasPreroll = true; // a pass is in its preroll before its first frame
    RtSegment* previous = nullptr;
    std::size_t hint = 0;
    for (LONG f = r.current;; f += r.rate) {
        if (!Before(f, r.out, r.rate)) {
            if (!r.loop)
                break;
            f = r.in;
        }
        if (dri && !WaitForConsumer(e))
            break;
        RtSegment* segment = p.list.FindSegment(f, &hint);
        if (!segment)
            break;
        if (previous && previous != segment)
            previous->root->ChangeSegment();
        previous = segment;
        const bool preroll = r.repeat + p.queued < p.preroll && Before(f + r.rate, r.out, r.rate);
        if (wasPreroll && !preroll && !audioBegun) {
            p.list.StartCutListAudio();
            audioBegun = true;
        }
        wasPreroll = preroll;
        if (!preroll && !e.rateChanged.load() && r.rate == 1 && r.repeat == 1 && !UnderrunCheck(p, *segment, f))
            break;
        void* picture = nullptr;
        void* dv = nullptr;
        if (dri) {
            picture = RenderDri(p, *segment, f);
        } else {
            p.device.GetLastFrameBuffers(&picture, &dv);
            segment->root->StartFrame(f, static_cast<BYTE*>(picture), static_cast<BYTE*>(dv));
            segment->root->RenderFrame(f, static_cast<BYTE*>(picture), static_cast<BYTE*>(dv));
        }
        if (r.rate < 0 && picture)
            LineUp(g, static_cast<BYTE*>(picture));
        if (EndsBank(f, r.rate, r.out)) {
            if (dri)
                e.driState = kDriReady;
            const int bank = BankOf(f, r.rate);
            e.bankReady[bank].Reset();
            e.bankFree[bank].Set();
        }
        if (!dri)
            UpdatePositionFromDevice(e, p.list);
        for (LONG k = 1; k < r.repeat; ++k) {
            void* morePicture = nullptr;
            void* moreDv = nullptr;
            p.device.GetLastFrameBuffers(&morePicture, &moreDv);
            if (dv && moreDv)
                std::memcpy(moreDv, dv, g.dvFrameSize);
            if (picture && morePicture)
                std::memcpy(morePicture, picture, g.pictureSize);
            if (preroll)
                ++p.queued;
        }
        if (preroll)
            ++p.queued;
        else if (!dri)
            p.device.CommitFrames(FALSE);
        if (e.stop.load())
            break;
        if (r.rate == 1 && r.repeat == 1 && !e.rateChanged.load() && !direct)
            SegmentCompletion(p, *segment, f, preroll);
    }
}

void RunPass(RtEngine& e, RtCutList& list)
{
    HalDevice& device = *list.Device();
    const bool dri = e.driMode.load();
    RenderPass p{e, list, device, e.range, !dri && device.IsSyncRec(), 0};
    if (!p.syncRec && !dri)
        device.ShowFrameCounter(list.Module().Prefs().bufferStatus != 0);
    p.preroll = KeyDown(VK_SHIFT) || p.syncRec ? device.GetFreeFrames() : e.rateChange.load() ? 5 : 10;
    e.render.state = kThreadRun;
    if (!e.rateChange.load())
        WalkSegments(list, p.range, [](RtSegment& s) { s.root->BeginRender(); });
    for (RtEvent& free : e.bankFree)
        free.Set();
    const bool quick = e.rateChange.load() || list.Module().Prefs().performance == kRtQuickResponse;
    if (!WaitOrStop(e, e.bankReady[PrereadBank(p.range, quick)]))
        return;
    e.rateChange = false;
    FrameLoop(p);

    e.render.state = kThreadPostRun;
    if (e.rateChange.load())
        return;
    // The output drains until the last frame is on its way: stopping with
    // one still queued would drop the range's last frame.
    if (!e.stop.load() && !dri) {
        int queued = device.GetQueuedFrames();
        for (int still = 0; still < kDrainStallPolls && queued > 0 && !e.stop.load();) {
            UpdatePositionFromDevice(e, list);
            std::this_thread::sleep_for(10ms);
            const int now = device.GetQueuedFrames();
            still = now == queued ? still + 1 : 0;
            queued = now;
        }
        // An output that stood still will never send the frames it holds:
        // the pass ends with a frame drop.
        if (queued > 0 && !e.stop.load()) {
            e.stopReason = kStopFrameDrop;
            e.stop = true;
        }
    }
    device.Stop();
    WalkSegments(list, p.range, [](RtSegment& s) { s.root->EndRender(); });
    if (!dri) {
        std::this_thread::sleep_for(40ms);
        UpdatePositionFromDevice(e, list);
    }
    device.Enable(list.Window(), list.DisplayFlag());
    e.render.state = kThreadPark;
    device.ShowFrameCounter(FALSE);
    if (!e.stop.load() && !dri)
        list.SetCurrent(p.range.rate < 0 ? p.range.out + 1 : p.range.out - 1);
}

void ReadPass(RtEngine& e, RtCutList& list)
{
    const RtPlayRange r = e.range;
    const LONG speed = r.rate < 0 ? -r.rate : r.rate;
    const LONG band = list.BusBandControl();
    int lastQueued = 0;
    LONG b = r.current;
    for (;;) {
        while (Before(b, r.out, r.rate)) {
            const int slot = RingSlot(b, r.rate);
            const int bank = slot / kBankFrames;
            LONG n = r.rate > 0 ? kBankFrames - slot % kBankFrames : slot % kBankFrames + 1;
            n = std::min(n, ((r.out > b ? r.out - b : b - r.out) + speed - 1) / speed);
            if (!WaitOrStop(e, e.bankFree[bank]))
                return;
            for (LONG j = 0; j < e.streamCount; ++j) {
                for (LONG i = 0; i < n; ++i) {
                    const LONG frame = b + i * r.rate;
                    RtSegment* s = list.FindSegment(frame);
                    RtFileClip* clip = s && j < s->streamCount ? s->streams[j] : nullptr;
                    if (clip && !clip->SkipsPreread()) {
                        clip->ReadDvFrame(frame, RingSlotBuffer(e, j, frame));
                        e.streams[j].slotFrame[RingSlot(frame, r.rate)] = frame;
                        if (band != 0) {
                            const int q = list.Device()->GetQueuedFrames();
                            if (q - lastQueued >= 2)
                                std::this_thread::sleep_for(std::chrono::milliseconds(band));
                            lastQueued = q;
                        }
                    }
                    if (e.stop.load())
                        return;
                }
            }
            e.bankReady[bank].Set();
            b += n * r.rate;
        }
        if (!r.loop)
            return;
        b = r.in;
    }
}

} // namespace

void RenderThread(RtEngine& e)
{
    for (;;) {
        if (!ParkOrStop(e, e.render))
            return;
        RtCutList* list = e.current.load();
        ResumeIfStopped(e.reader);
        while (e.startGate.load() > 0 && !e.stop.load() && !e.terminate.load())
            std::this_thread::sleep_for(10ms);
        if (e.terminate.load())
            return;
        e.start.Reset();
        if (list && list->Device() && !e.stop.load())
            RunPass(e, *list);
    }
}

void ReaderThread(RtEngine& e)
{
    for (;;) {
        if (!ParkOrStop(e, e.reader)) {
            for (LONG j = 0; j < e.streamCount; ++j)
                e.streams[j].worker.resume.Set();
            return;
        }
        RtCutList* list = e.current.load();
        e.reader.state = kThreadRun;
        if (e.startGate.load() > 0)
            --e.startGate;
        if (list && !e.stop.load())
            ReadPass(e, *list);
    }
}

void DecoderThread(RtEngine& e, int stream)
{
    RtStream& s = e.streams[stream];
    for (;;) {
        if (!ParkOrStop(e, s.worker))
            return;
        if (e.stop.load())
            continue;
        s.worker.state = kThreadRun;
        // While a board with direct output records to tape it sends the DV
        // frames as they are: the pictures only preview the output, so a
        // quarter of them is decoded.
        const bool halfSize = (e.caps & 1) && e.device && e.device->IsSyncRec();
        while (WaitOrStop(e, s.job)) {
            RtFileClip* clip = s.clip.load();
            if (!clip)
                continue;
            const LONG frame = clip->PendingFrame();
            if (!WaitOrStop(e, e.bankReady[BankOf(frame, e.range.rate)]))
                break;
            clip->DecodeFromRing(RingSlotBuffer(e, stream, frame), halfSize);
            s.done.Set();
        }
    }
}
