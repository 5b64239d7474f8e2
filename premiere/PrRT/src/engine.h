// The playback engine, one per loaded module and shared by the cut lists:
// a render thread that renders each frame of the play range into the
// device's next output buffers, a reader thread that prefetches the DV
// frames of every decode stream ahead of it, and one decoder thread per
// decode stream. Frames go along in banks of 16 through a ring of 4 banks.
// The first cut list acquires the engine, the last one releases it.
#pragma once

#include "prhost/playrecords.h"
#include "rthal/haldevice.h"

struct RtGeometry;
class RtCutList;
class RtFieldPair;
class RtFileClip;

// The frame geometry the engine set when it was first acquired.
RtGeometry& Geometry();

class RtModuleContext;

// The first acquire makes the engine in the module, which outlives it.
void AcquireEngine(RtModuleContext& module, HostServices* services, HostUtilityTable* utility, HalDevice* device);
// force: whatever references remain (shutdown). TRUE when the engine ended
// (the frame's size may change with the next one).
BOOL ReleaseEngine(BOOL force);
LONG EngineReferences();
BOOL EngineExists();
// The decode streams: the board's realtime stream count.
LONG EngineStreams();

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

// Begins a pass of the cut list; FALSE when the device is busy (the message
// has been shown) or no engine exists.
BOOL StartPlay(RtCutList* list, LONG in, LONG current, LONG out, BOOL loop, LONG rate, LONG repeat);
// Restarts the running pass at another rate.
void ChangeRate(RtCutList* list, LONG in, LONG current, LONG out, BOOL loop, LONG rate, LONG repeat);
// Ends playback for the cut list and reports the stop reason.
void StopPlay(RtCutList* list);
// Every engine thread to STOP (suspended) or PARK (waiting for a start);
// FALSE when a thread did not get there in time.
BOOL StopAllThreads();
BOOL ParkAllThreads();
// The stop service: stop reason 1 and every thread to STOP.
void StopService();

LONG RenderState();
// A pass is running (render state RUN or POST RUN).
BOOL PassRunning();
BOOL RateChanging();
LONG StopReason();
// The play range's rate and current frame, and the cut list being played.
LONG PlayRate();
LONG PlayCurrent();
RtCutList* PlayingCutList();

// The frame n output frames after the play range's current one, wrapped
// into the range (the cut list's current frame when n < 0 or the range is
// empty); and the cut list's current frame set from what the device played.
LONG PositionFromPlayed(RtCutList& list, LONG n);
void UpdatePositionFromDevice(RtCutList& list);

// Decoding on the stream's decoder thread (the DV clips' threaded mode).
void SubmitDecode(LONG stream, RtFileClip* clip);
// FALSE when the pass stopped or the decoder did not answer in time.
BOOL WaitDecode(LONG stream);
// The DV buffer of the stream's ring slot for a timeline frame.
BYTE* RingSlotBuffer(LONG stream, LONG frame);

RtFieldPair& FieldPair();

// DRI mode: the frame services take the rendered frames one by one.
BOOL DriMode();
