// Faults of the board model: what a program or a driver asked of the hardware
// that the hardware cannot do (a DMA address outside the buffer, a malformed
// command word, an access to nothing). The model refuses the request, notes it
// here and carries on; tests read the notes.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class FaultLog {
public:
    void report(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The most recent faults (older ones are dropped past a bound, so that a
    // program that faults in a loop cannot eat the service's memory).
    std::vector<std::string> entries() const;
    // Every fault since the last clear, also the dropped ones.
    std::size_t count() const;
    bool contains(std::string_view text) const;
    void clear();

private:
    static constexpr std::size_t kKept = 256;
    mutable std::mutex mutex_;
    std::deque<std::string> entries_;
    std::size_t count_ = 0;
};

} // namespace sim
