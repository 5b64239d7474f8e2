#include "suite/levelhold.h"

#include <algorithm>

namespace suite {

void LevelHold::Add(int left, int right, DWORD now)
{
    entries_[next_] = Entry{{left, right}, now + kHoldMs};
    next_ = (next_ + 1) % entries_.size();
}

int LevelHold::Held(int channel, DWORD now) const
{
    int held = 0;
    // Compared as a difference so that the millisecond count may wrap.
    for (const Entry& e : entries_)
        if (static_cast<LONG>(e.expires - now) > 0)
            held = std::max(held, e.level[channel]);
    return held;
}

} // namespace suite
