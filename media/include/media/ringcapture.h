// The loops every capture runs over the board's ring, for an AVI and a WAVE
// alike: the wait on the board's count, the stop conditions (a stop asked
// for, a lost device, Esc, a disk that falls behind, the frame limit), the
// pause, what the ring still holds after a stop, and the deck's in/out
// ranges with the search for each range's in frame. The medium says what
// becomes of a frame taken; the rest is the same for every capture.
#pragma once

#include "media/avithread.h"

#include <functional>

class CAVIThread::RingCapture {
public:
    // What becomes of a frame taken: written, passed over as a skipped
    // frame, or given up on, which ends the capture normally.
    enum class Admit { Write, PassOver, GiveUp };

    // What a capture's medium does with the ring.
    struct Medium {
        // Frames the writer may fall behind the board: kMaxCaptureLag, or
        // kNoLagLimit for a medium that keeps up with any board.
        DWORD maxLag;
        // The board capture's pause skips frames; a sound-activated WAVE
        // waits for sound instead and decides itself.
        BOOL pauseSkips;
        // A deck range starts at the frame showing its in point (else at the
        // first past it), and its search holds each slot until the next one.
        BOOL exactInFrame;
        BOOL holdSearchSlot;
        // One frame into the file; else why not, which ends the capture as a
        // write failure with that cause. A medium that ends the capture
        // itself sets normalEnd instead, the frame not written.
        std::function<EngineResult(const BYTE* frame)> write;
        // The part of a second gathered since the last whole one, into the
        // file; else why not, a write failure as a frame's.
        std::function<EngineResult()> flush;
        // The deck stopped, and the wait until it says so; else why not.
        std::function<EngineResult()> stopDeck;
        // Whether a frame the pause does not skip is written: a capture that
        // waits for a tape position passes the frames before it over and
        // gives up when it waited too long. Unset: every one is written.
        std::function<Admit(const BYTE* frame)> admit = {};
    };

    RingCapture(CAVIThread& job, Medium medium) : job_(job), medium_(std::move(medium)) {}

    // The board's capture until it stops, then what the ring still holds
    // and, whatever ended the capture, the last part of a second: it belongs
    // to the recording. writeFailed tells of a failure, writeCause its cause.
    void CaptureBoard();
    // Every in/out range of the capture list cued on the deck and captured
    // (a missing out point is the in point), then the last part of a second.
    // The frames the board takes outside a range are skipped frames. Ok, or
    // why the ranges ended early, untold: a cue that failed (with the text
    // users know for it; UserCancelled for a stop), or the board's refusal
    // to capture as HardwareInUse.
    EngineResult CaptureDeckRanges();

private:
    // The frames of one range, from its in frame on; an out point of -2 has
    // no end of its own: the range runs until stopped.
    void CaptureRange(DWORD in, DWORD out);
    // The next ring slot skipped, passed over or written, and handed back to
    // the board; FALSE when the medium could not write it (a write failure;
    // a slot the board does not give is one too) or ended the capture (the
    // slot counts as taken).
    BOOL TakeFrame(BOOL skip);
    // The frames written shown; TRUE once they reach the frame limit.
    BOOL CountFrame();
    void FlushAudio();

    CAVIThread& job_;
    Medium medium_;
};
