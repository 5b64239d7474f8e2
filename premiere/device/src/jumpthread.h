// The cue thread: cues the deck before a target frame with the engine's
// cue and lets it play until the target passes. Built for one cue on the
// caller's stack; the caller polls IsBusy() and may RequestStop().
#pragma once

#include "media/avithread.h"

class CJumpThread : public CAVIThread {
public:
    CJumpThread() = default;
    ~CJumpThread() override;
    // FALSE while a job runs; else starts the cue to target.
    BOOL StartCue(LONG target);
    // Whether the deck reached the target (valid once the thread ended).
    BOOL Reached() const { return reached_; }

private:
    void Body();

    LONG target_ = 0;
    std::atomic<BOOL> reached_{FALSE};
    std::thread cue_;
};
