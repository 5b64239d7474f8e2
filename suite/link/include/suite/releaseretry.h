// A release of the board that another program's start refused when this
// program went to the background: tried again until it happens, or until
// this program is in front again. Without it the other program, started
// and painted by then, would find the board still held. The other program
// may begin a job (a capture) at once after its start; the release waits
// through that job too rather than being dropped.
#pragma once

#include "suite/commonmem.h"

#include <QTimer>

#include <functional>

namespace koedit {

class ReleaseRetry {
public:
    ReleaseRetry();
    // release gives the board up when it can; pending says whether this
    // program still holds what the release gives up. Tries while the release
    // is pending; ends when it happened, or when it was refused with nothing
    // in memory holding it back (this program's own job keeps the board).
    void Start(CommonMem memory, std::function<void()> release, std::function<bool()> pending);
    void Stop() { timer_.stop(); }
    bool Running() const { return timer_.isActive(); }

private:
    // Another program's start or job holds every hand-over back.
    bool HeldBack() const;

    QTimer timer_;
    CommonMem memory_{nullptr};
    std::function<void()> release_;
    std::function<bool()> pending_;
};

} // namespace koedit
