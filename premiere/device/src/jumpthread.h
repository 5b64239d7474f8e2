// The cue thread: cues the deck before a target frame with the engine's
// cue and lets it play until the target passes. Built for one cue on the
// caller's stack; the caller polls IsBusy() and may RequestStop().
#pragma once

#include "media/avithread.h"
#include "media/enginemessages.h"

class CJumpThread : public CAVIThread {
public:
    CJumpThread() = default;
    ~CJumpThread() override;
    // FALSE while a job runs; else starts the cue to target.
    BOOL StartCue(LONG target);
    // What the cue came to, read once the thread ended: Ok when the deck
    // passed the target; the engine cue's cause when the deck could not be
    // cued; NoInFrame when the deck left play before the target;
    // UserCancelled after a stop request.
    const EngineResult& Result() const { return result_; }

private:
    void Body();
    EngineResult PlayPastTarget();

    LONG target_ = 0;
    // Written by the thread before it clears busy.
    EngineResult result_;
    std::thread cue_;
};
