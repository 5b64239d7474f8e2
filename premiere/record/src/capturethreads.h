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
};

// Where writing begins: passes frames over until one lies at or past the
// start position; gives up after `limit` frames passed over.
class StartPositionGate {
public:
    StartPositionGate(LONG start, DWORD limit) : start_(start), limit_(limit), open_(start == -1) {}
    enum class Verdict { Write, PassOver, TimedOut };
    Verdict Check(const BYTE* frame);
    DWORD PassedOver() const { return passedOver_; }

private:
    LONG start_;
    DWORD limit_;
    bool open_;
    DWORD passedOver_ = 0;
};

class CVidThread : public CAVIThread, public CaptureThreadState {
public:
    // FALSE while a job runs; else the worker runs job mode `mode` into path.
    virtual BOOL StartCapture(LONG mode, const std::string& path);

protected:
    void RunCaptureJob() override;
    // The host reads the file itself: nothing is reopened after a capture.
    void ReopenCapturedClip() override {}

private:
    void CaptureLoop();
    // The frames still in the ring after a stop; FALSE on a write failure.
    BOOL DrainRing(StartPositionGate& gate);
};

// The audio-only capture: the WAVE engine's per-frame audio from the
// cued position on, with the video thread's result codes (its start
// position waits a third as long).
class CAudThread : public CSNDThread, public CaptureThreadState {
public:
    virtual BOOL StartCapture(LONG mode, const std::string& path);

protected:
    void RunCaptureJob() override;
    void ReopenCapturedClip() override {}

private:
    void CaptureLoop();
    // The frames still in the ring after a stop; FALSE when one's audio
    // could not be written.
    BOOL DrainRing(StartPositionGate& gate);
};
