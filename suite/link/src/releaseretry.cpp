#include "suite/releaseretry.h"

#include "suite/boardwait.h"
#include "platform/ownerword.h"

namespace koedit {

ReleaseRetry::ReleaseRetry()
{
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // A start that ends during the try refused it still; only a refusal
        // with nothing holding it back before and after is this program's own.
        const bool heldBefore = HeldBack();
        release_();
        if (!pending_() || (!heldBefore && !HeldBack()))
            timer_.stop();
    });
}

void ReleaseRetry::Start(CommonMem memory, std::function<void()> release, std::function<bool()> pending)
{
    memory_ = memory;
    release_ = std::move(release);
    pending_ = std::move(pending);
    // The start that refused the release may have ended already: the first
    // tick then releases at once.
    if (pending_() && memory_.Valid())
        timer_.start(BoardWait::kTickMs);
}

bool ReleaseRetry::HeldBack() const
{
    return OwnerWordIsSet(memory_.Word(KOVA_START_LOCK_FLAG)) || memory_.Load(KOVA_CAPTURE_BUSY_FLAG) != 0;
}

} // namespace koedit
