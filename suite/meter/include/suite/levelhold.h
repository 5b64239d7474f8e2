// The last 30 updates' levels of the two channels, each held for a second:
// the held peak of a channel is the highest level not yet expired.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <cstddef>

namespace suite {

class LevelHold {
public:
    static constexpr std::size_t kEntries = 30;
    static constexpr DWORD kHoldMs = 1000;

    // The oldest entry gives way once all thirty hold levels.
    void Add(int left, int right, DWORD now);
    // channel 0 left, 1 right.
    int Held(int channel, DWORD now) const;

private:
    struct Entry {
        int level[2] = {0, 0};
        DWORD expires = 0;
    };
    std::array<Entry, kEntries> entries_{};
    std::size_t next_ = 0;
};

} // namespace suite
