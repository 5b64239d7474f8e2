// The field render pair: two worker threads that split per-pixel work on a
// frame, thread 0 the even field (or the first half), thread 1 the odd field
// (or the second half). A caller posts one job and waits until both halves
// are done; between jobs the threads sleep on a condition variable. One pair
// lives with the playback engine.
#pragma once

#include "convertjob.h"

#include "platform/wintypes.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class RtFileClip;
struct RtBlendJob;

// The job kinds the pair runs; 1 ends the threads.
enum RtFieldJob : LONG {
    kFieldEnd = 1,
    kFieldBlend = 2,
    kFieldFollowerCopy = 3,
    kFieldTitle = 4,
    kFieldConversion = 5,
    kFieldObject = 6,
    kFieldSpeedClip = 7,
};

// One half of a job: the job's argument and the field index 0 or 1.
using RtFieldWork = void (*)(void* argument, int field);

class RtFieldPair {
public:
    // conversion: the variant the conversion jobs run.
    explicit RtFieldPair(RtConvertVariant conversion);
    ~RtFieldPair();
    RtFieldPair(const RtFieldPair&) = delete;
    RtFieldPair& operator=(const RtFieldPair&) = delete;

    // Posts the job to both threads and returns when both have finished.
    void Run(RtFieldJob kind, RtFieldWork work, void* argument);
    // Kind 2: the blend job, each thread its own field.
    void RunBlend(const RtBlendJob& job);
    // Kind 5: the conversion job, each thread its own field.
    void RunConversion(const FrameConvertJob& job);
    // Kind 6: the DV clip's own field filter from src into dst.
    void RunObjectJob(const RtFileClip& clip, const BYTE* src, BYTE* dst);

private:
    void Loop(int field);

    std::mutex lock_;
    std::condition_variable posted_;
    std::condition_variable finished_;
    LONG command_ = 0;
    RtFieldWork work_ = nullptr;
    void* argument_ = nullptr;
    unsigned long generation_ = 0; // one per posted job
    int pending_ = 0;              // halves still running
    std::mutex postLock_;          // one job at a time
    RtConvertVariant conversion_;
    std::thread threads_[2];
};
