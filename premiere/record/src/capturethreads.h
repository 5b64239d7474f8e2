// The record module's capture threads: a CVidThread writes a DV AVI (plain
// or reference) with its audio, a CAudThread only the DV audio into a WAVE
// file. Both may wait for a tape position before they write (the target the
// device-control module's cue leaves in common memory), honour a frame
// limit and report their end through ThreadResult, which the host reads at
// its next service call.
#pragma once

#include "media/avithread.h"
#include "media/sndthread.h"

#include <atomic>
#include <functional>
#include <string>

// ThreadResult values.
enum CaptureThreadResult : LONG {
    kCaptureRunning = 0,      // also after a stop without error
    kCaptureFileFailed = -1,  // the file cannot be opened
    kCaptureNotPrepared = 5,  // the board's capture cannot be prepared
    kCaptureNoStartFrame = 4, // the start position was not reached in time
    kCaptureEnded = 10,       // frame limit, lag overflow or write failure
};

// What both threads add to their engine class.
struct CaptureThreadState {
    std::atomic<LONG> ThreadResult{kCaptureRunning};
    // Tape frame at which writing begins; -1 writes from the first frame.
    std::atomic<LONG> StartTapePosition{-1};

    // The first end the worker meets is the one the host sees.
    void EndWith(LONG result)
    {
        if (ThreadResult == kCaptureRunning)
            ThreadResult = result;
    }
    // A capture that could not begin (-1, 5): its cause is kept before the
    // result is told, so that whoever sees the result finds the cause.
    void FailWith(LONG result, EngineResult cause)
    {
        cause_ = std::move(cause);
        ThreadResult = result;
    }
    // Why the capture could not begin; read once ThreadResult is not 0.
    const EngineResult& Cause() const { return cause_; }

protected:
    void ForgetCause() { cause_ = {}; }

private:
    EngineResult cause_;
};

// Where writing begins: passes frames over until one lies at or past the
// start position; gives up after `limit` frames passed over.
class StartPositionGate {
public:
    StartPositionGate(LONG start, DWORD limit) : start_(start), limit_(limit), open_(start == -1) {}
    enum class Verdict { Write, PassOver, TimedOut };
    Verdict Check(const BYTE* frame);

private:
    LONG start_;
    DWORD limit_;
    bool open_;
    DWORD passedOver_ = 0;
};

// What both threads share: the job's start, and the engine's loop over the
// board's ring through the start position's gate around their own per-frame
// step.
template <class Engine>
class CaptureThread : public Engine, public CaptureThreadState {
public:
    // FALSE while a job runs; else the worker runs job mode `mode` into path.
    virtual BOOL StartCapture(LONG mode, const std::string& path);

protected:
    void RunCaptureJob() override;
    // The host reads the file itself: nothing is reopened after a capture.
    void ReopenCapturedClip() override {}
    virtual void CaptureLoop() = 0;
    // One frame at or past the start position; else why it could not be
    // written.
    virtual EngineResult WriteFrame(const BYTE* frame) = 0;
    // The board's frames through a gate that gives up after startSeconds
    // until the capture ends (stop, lost device, lag overflow, write
    // failure, frame limit or the gate's time-out), then what the ring
    // still holds unless the limit or the time-out ended it, then flush.
    // ThreadResult tells the end: 4 for the time-out; 10 for the limit, the
    // overflow, a failed write and a failed flush.
    void CaptureRing(DWORD startSeconds, std::function<EngineResult()> flush);
};

class CVidThread : public CaptureThread<CAVIThread> {
protected:
    void CaptureLoop() override;
    EngineResult WriteFrame(const BYTE* frame) override { return WriteCapturedFrame(frame); }
};

// The audio-only capture: the WAVE engine's per-frame audio from the
// cued position on, with the video thread's result codes (its start
// position waits a third as long).
class CAudThread : public CaptureThread<CSNDThread> {
protected:
    void CaptureLoop() override;
    EngineResult WriteFrame(const BYTE* frame) override { return CaptureFrameAudio(frame); }
};
