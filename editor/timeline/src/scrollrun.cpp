#include "koedit/scrollrun.h"

namespace koedit {

void ScrollRun::Start(Kind kind, bool forward)
{
    kind_ = kind;
    forward_ = forward;
    pending_ = 1;
    asked_ = false;
}

bool ScrollRun::Offer(const Request& request)
{
    if (!Active() || pending_ >= kMaxPending || request.kind != kind_ || request.forward != forward_)
        return false;
    // Shift makes the engine run the frames itself; a cell scroll goes on
    // only with Ctrl held.
    if (kind_ == Kind::Frames ? request.shift : !request.ctrl)
        return false;
    ++pending_;
    asked_ = true;
    return true;
}

bool ScrollRun::StepDone(int autoScroll)
{
    if (!Active())
        return false;
    --pending_;
    const bool dragAsks = (autoScroll == 1 && !forward_) || (autoScroll == 2 && forward_);
    if (kind_ == Kind::Cells && !asked_ && dragAsks && pending_ < kMaxPending)
        ++pending_;
    asked_ = false;
    return Active();
}

} // namespace koedit
