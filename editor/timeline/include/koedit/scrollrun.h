// The steps of a scroll animation that are still to be shown. A frame
// scroll (one frame a step) or a cell scroll (one cell a step) starts with
// its own step; while it runs, a held arrow key or the wheel asks for more
// steps in its direction, at most seven waiting, and the window's timer
// shows them one at a time. No display: the window feeds it what arrives.
#pragma once

namespace koedit {

class ScrollRun {
public:
    enum class Kind { Frames, Cells };
    // What arrived while the run was going: a frame step (arrow key or
    // wheel, as the position slider's line step) or a cell scroll (the
    // Ctrl variants and the scroll commands), with the keys held.
    struct Request {
        Kind kind = Kind::Frames;
        bool forward = true;
        bool shift = false;
        bool ctrl = false;
    };
    static constexpr int kMaxPending = 7;

    void Start(Kind kind, bool forward);
    // A step asked for while the run goes; false when it is dropped.
    bool Offer(const Request& request);
    // The step being shown is done. autoScroll is the drag's scroll
    // request (1 left, 2 right, else none): it keeps a cell scroll going
    // when nothing else asked. False when the run has ended.
    bool StepDone(int autoScroll);
    void End() { pending_ = 0; }

    bool Active() const { return pending_ > 0; }
    Kind CurrentKind() const { return kind_; }
    bool Forward() const { return forward_; }
    int Pending() const { return pending_; }

private:
    Kind kind_ = Kind::Frames;
    bool forward_ = true;
    int pending_ = 0;
    bool asked_ = false;
};

} // namespace koedit
