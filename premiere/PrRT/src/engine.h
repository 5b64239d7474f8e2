// The playback engine, one per loaded module and shared by the cut lists:
// a render thread that renders each frame of the play range into the
// device's next output buffers, a reader thread that prefetches the DV
// frames of every decode stream ahead of it, and one decoder thread per
// decode stream. Frames go along in banks of 16 through a ring of 4 banks.
// The first cut list acquires the engine, the last one releases it.
#pragma once

#include "geometry.h"
#include "placeholder.h"
#include "prhost/playrecords.h"
#include "rthal/haldevice.h"

#include <atomic>
#include <memory>

class RtCutList;
class RtFieldPair;
class RtFileClip;
class RtModuleContext;
struct RtEngine;

// The threads' states.
enum RtThreadState : LONG { kThreadPark = 1, kThreadStop = 2, kThreadRun = 3, kThreadPostRun = 4 };

// Why the last pass stopped.
enum RtStopReason : LONG {
    kStopNone = 0,
    kStopUser = 1,
    kStopFrameDrop = 2,
    kStopBusBusy = 3,
    kStopSyncRecDrop = 4,
    kStopDisconnected = 5,
};

// A current of this value (ChangeRate) is the frame the output has reached.
constexpr LONG kPlayedPosition = 0x10000000;

// RtEngineHost: the module's side of its engine, one per loaded module: the
// cut lists holding the engine, the frame geometry its first acquire sets,
// the engine while it exists and the placeholders it loads. The module
// owns it and its cut lists reach it through their module context.
class RtEngineHost {
public:
    RtEngineHost();
    ~RtEngineHost();
    RtEngineHost(const RtEngineHost&) = delete;
    RtEngineHost& operator=(const RtEngineHost&) = delete;

    // The first acquire makes the engine for the module, which outlives it.
    void Acquire(RtModuleContext& module, HalDevice* device);
    // force: whatever references remain (shutdown). TRUE when the engine
    // ended (the frame's size may change with the next one).
    BOOL Release(BOOL force);
    LONG References() const { return references_; }
    // Null while no cut list holds the engine.
    RtEngine* Running() const { return engine_.get(); }
    // The decode streams: the board's realtime stream count.
    LONG Streams() const;

    const RtGeometry& Geometry() const { return geometry_; }
    void SetDvFormat(int dvFormat) { geometry_.dvFormat = dvFormat; }
    // Loaded while the engine exists.
    RtPlaceholders& Placeholders() { return placeholders_; }

    // Begins a pass of the cut list; FALSE when the device is busy (the
    // message has been shown) or no engine exists.
    BOOL StartPlay(RtCutList* list, LONG in, LONG current, LONG out, BOOL loop, LONG rate, LONG repeat);
    // Restarts the running pass at another rate.
    void ChangeRate(RtCutList* list, LONG in, LONG current, LONG out, BOOL loop, LONG rate, LONG repeat);
    // Ends playback for the cut list and reports the stop reason.
    void StopPlay(RtCutList* list);
    // The stop service: stop reason 1 and every thread to STOP.
    void StopService();

    LONG RenderState() const;
    // A pass is running (render state RUN or POST RUN).
    BOOL PassRunning() const;
    // A pass of the cut list is running.
    BOOL Plays(const RtCutList* list) const;
    BOOL RateChanging() const;
    LONG StopReason() const;
    // The play range's rate and current frame.
    LONG PlayRate() const;
    LONG PlayCurrent() const;
    // DRI mode: the frame services take the rendered frames one by one.
    BOOL DriMode() const;

    // Decoding on the stream's decoder thread (the DV clips' threaded mode).
    void SubmitDecode(LONG stream, RtFileClip* clip);
    // FALSE when the pass stopped or the decoder did not answer in time.
    BOOL WaitDecode(LONG stream);
    // The DV buffer of the stream's ring slot for a timeline frame.
    BYTE* RingSlotBuffer(LONG stream, LONG frame);
    RtFieldPair& FieldPair();

private:
    std::atomic<LONG> references_{0};
    RtGeometry geometry_;
    std::unique_ptr<RtEngine> engine_;
    RtPlaceholders placeholders_;
};
