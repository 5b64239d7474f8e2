/*
 * Decides which activation reports reach the program, passing over repeats and taking back a
 * deactivation that closely follows the loss of a noted window.
 */
#include "platform/ui/activation.h"

namespace ui {

void ActivationRule::Gone(const void* window, Clock::time_point now)
{
    if (unactivated_.erase(window) != 0)
        strayGone_ = now;
}

ActivationRule::Step ActivationRule::Changed(bool active, Clock::time_point now)
{
    const bool echo = strayGone_ && now - *strayGone_ <= kEchoLimit;
    // Cleared at each report, so a lost window can explain the next one only.
    strayGone_.reset();
    if (!active && echo && told_.value_or(false))
        return Step::TakeBack;
    if (told_ == active)
        return Step::Ignore;
    told_ = active;
    return Step::Deliver;
}

} // namespace ui
