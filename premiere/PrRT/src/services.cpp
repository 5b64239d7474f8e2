/*
 * Gives callers a table of plain functions that reach the loaded engine and the cut list
 * registered with it. A single frame is rendered directly under the frame lock. Continuous reading
 * goes through DriBegin, which starts playback, then DriGetFrame, which waits for a filled bank
 * and hands out its buffers, and finally DriEnd. The registered list is an atomic pointer, and
 * most services give up when it is null.
 */
#include "services.h"

#include "cutlist.h"
#include "cutlistshared.h"
#include "engine.h"
#include "enginestate.h"
#include "moduleinstance.h"

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// How long a consumer waits for the render thread's next bank.
constexpr int kBankPolls = 1000; // 10 ms each

// The loaded module's engine: the services' one way in.
RtEngineHost& LoadedEngine() { return RtInstance().engine; }

RtCutList* ServiceList(const RtEngineHost& engine)
{
    const RtEngine* e = engine.Running();
    return e ? e->serviceList.load() : nullptr;
}

HalDevice* CreateDevice(int kind)
{
    const auto factory = RtInstance().outside.createDeviceObject;
    return factory ? factory(kind) : nullptr;
}

void StopServiceEntry() { LoadedEngine().StopService(); }

} // namespace

// The engine must be running here, as the pointer is used unchecked; forgetting a list tolerates a
// stopped engine.
void SetServiceCutList(RtEngineHost& engine, RtCutList* list) { engine.Running()->serviceList = list; }

void ForgetServiceCutList(RtEngineHost& engine, RtCutList* list)
{
    // Clears the pointer only if it still holds this list, so a list registered later is not lost
    // when an older one goes away.
    if (RtEngine* e = engine.Running())
        e->serviceList.compare_exchange_strong(list, nullptr);
}

LONG SingleFrameService(BYTE* buffer, LONG frame, BOOL dvWanted)
{
    RtCutList* list = ServiceList(LoadedEngine());
    if (!list)
        return 0;
    std::lock_guard hold(list->Module().CutLists().FrameLock());
    RtSegment* s = list->FindSegment(frame);
    list->Prepare(s);
    if (dvWanted || !s || s->GetRootStatus() != 0)
        return 0;
    s->Shown().RenderFrame(frame, buffer, nullptr);
    // The hold length comes from the root, not from the object that rendered: a placeholder root
    // answers 1, so the caller asks again for each frame.
    return s->root->GetHoldLength(frame);
}

BOOL DriBegin(DriContext* context, const DriRecord* record)
{
    RtEngineHost& engine = LoadedEngine();
    if (!record || !engine.Running())
        return FALSE;
    if (context && context->link && context->link->table && context->link->table->call) {
        LONG results[3] = {};
        context->link->table->call(record->first, &results[0], &results[1], &results[2], 0, record->argument);
    }
    RtEngine& e = *engine.Running();
    e.driMode = true;
    RtCutList* list = e.serviceList.load();
    if (!list)
        return FALSE;
    // Entries and state are reset before playback starts. Frame -1 can't match a request, since
    // DriGetFrame refuses negative frames, so nothing from an earlier run is handed out.
    for (RtDriEntry& entry : e.dri) {
        entry.frame = -1;
        entry.kind = 0;
    }
    e.driState = kDriFree;
    engine.StartPlay(list, record->first, record->first, record->last, FALSE, 1, 1);
    return TRUE;
}

BYTE* DriGetFrame(LONG frame, DWORD* kind)
{
    const RtEngineHost& engine = LoadedEngine();
    if (!ServiceList(engine) || !kind || frame < 0)
        return nullptr;
    RtEngine& e = *engine.Running();
    const bool endsBank = EndsBank(frame, e.range.rate, e.range.out);
    bool ready = false;
    // Waits about ten seconds at most (1000 polls of 10 ms) and leaves early when playback stops.
    for (int i = 0; i < kBankPolls && !(ready = e.driState.load() >= kDriReady) && !e.stop.load(); ++i)
        std::this_thread::sleep_for(10ms);
    if (!ready || e.stop.load())
        return nullptr;
    // Asking for the last frame of a bank releases the whole bank; earlier frames only mark it as
    // taken.
    e.driState = endsBank ? kDriFree : kDriTaken;
    const RtDriEntry& entry = e.dri[static_cast<std::size_t>(frame % kBankFrames)];
    // Only the frame asked for: an entry still holding another frame is none.
    if (entry.frame != frame)
        return nullptr;
    // A YUY2 entry is also given to a caller who asked for another kind, with kind changed to say
    // so; the caller must read it back. The reverse gives null.
    if (entry.kind == *kind)
        return entry.buffer;
    if (entry.kind == kDriYuy2) {
        *kind = kDriYuy2;
        return entry.buffer;
    }
    return nullptr;
}

BOOL DriEnd()
{
    RtEngineHost& engine = LoadedEngine();
    RtCutList* list = ServiceList(engine);
    if (!list)
        return FALSE;
    engine.StopPlay(list);
    engine.Running()->driMode = false;
    return TRUE;
}

const RtServices& RtServiceTable()
{
    static const RtServices table{&CreateDevice, &StopServiceEntry, &SingleFrameService, &DriBegin, &DriGetFrame, &DriEnd};
    return table;
}
