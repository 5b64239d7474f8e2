// The playback engine's state, one per loaded module, shared by its control side
// (engine.cpp) and its threads (enginethreads.cpp). Flags and states that
// the threads poll across each other are atomics.
#pragma once

#include "engine.h"
#include "fieldpair.h"
#include "prrt/rtservices.h"
#include "rtevent.h"
#include "rtsegment.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

constexpr int kBanks = 4;
constexpr int kBankFrames = 16;
constexpr int kRingSlots = kBanks * kBankFrames;
constexpr std::size_t kRingFrameBytes = 144000;
constexpr LONG kEmptySlot = 0x10000000;

// The DRI table's states: free for the render thread, rendering, a bank
// ready, taken by the consumer.
enum RtDriState : LONG { kDriFree = 0, kDriRendering = 1, kDriReady = 2, kDriTaken = 3 };

struct RtDriEntry {
    BYTE* buffer = nullptr; // taken from the device once and kept
    LONG frame = -1;
    DWORD kind = 0; // 0 nothing rendered, kDriYuy2
};

// One engine thread: its state and the event a suspended thread waits for
// to be resumed.
struct RtWorker {
    std::atomic<LONG> state{0};
    RtEvent resume;
    std::thread thread;
};

struct RtStream {
    RtWorker worker;
    RtEvent job, done;
    std::atomic<RtFileClip*> clip{nullptr};
    std::vector<BYTE> ring; // kRingSlots DV frames
    std::array<std::atomic<LONG>, kRingSlots> slotFrame{};
};

struct RtPlayRange {
    LONG in = 0, out = 0, current = 0;
    BOOL loop = FALSE;
    LONG rate = 1, repeat = 1;
};

struct RtEngine {
    RtModuleContext* module = nullptr; // the module that made it
    HalDevice* device = nullptr;
    DWORD caps = 0; // the board description's second capability word
    LONG streamCount = 0;

    std::atomic<RtCutList*> current{nullptr};
    RtPlayRange range; // written by the host's thread while the threads are parked or stopped
    std::atomic<bool> rateChange{false}, rateChanged{false};
    std::atomic<bool> stop{false}, terminate{false};
    std::atomic<LONG> stopReason{kStopNone};
    std::atomic<LONG> startGate{0};
    // DRI mode: the render thread fills a table of 16 pictures, a bank at
    // a time, and the frame services hand them out.
    std::atomic<bool> driMode{false};
    std::atomic<LONG> driState{kDriFree};
    std::array<RtDriEntry, kBankFrames> dri{};
    std::atomic<RtCutList*> serviceList{nullptr};

    RtEvent start{true};
    std::array<RtEvent, kBanks> bankFree{};
    std::array<RtEvent, kBanks> bankReady{RtEvent(true), RtEvent(true), RtEvent(true), RtEvent(true)};

    RtWorker render, reader;
    std::array<RtStream, RtSegment::kMaxStreams> streams;

    std::mutex threadControl;
    std::unique_ptr<RtFieldPair> fieldPair;
};

// Bank geometry: the ring slot of a frame at a rate, its bank, and whether
// the frame ends a bank.
int RingSlot(LONG frame, LONG rate);
inline int BankOf(LONG frame, LONG rate) { return RingSlot(frame, rate) / kBankFrames; }
bool EndsBank(LONG frame, LONG rate, LONG out);
// frame is before out in the direction of play.
inline bool Before(LONG frame, LONG out, LONG rate) { return rate < 0 ? frame > out : frame < out; }
// The DV buffer of the stream's ring slot for a timeline frame.
BYTE* RingSlotBuffer(RtEngine& e, LONG stream, LONG frame);
// The cut list's current frame set from what the device has played.
void UpdatePositionFromDevice(const RtEngine& e, RtCutList& list);

// The thread bodies, each given the engine it runs in.
void RenderThread(RtEngine& e);
void ReaderThread(RtEngine& e);
void DecoderThread(RtEngine& e, int stream);

// A thread in STOP waits here until resumed (or the engine ends); FALSE on
// termination.
bool SuspendSelf(const RtEngine& e, RtWorker& worker);
