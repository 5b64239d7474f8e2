// What the benchmark programs share: finding the programs they start, CPU
// time of this process and of another, failing with a message, and counting
// the frames lost in a captured stream by their time codes.
#pragma once

#include "sim/tape.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace kova::bench {

// Seconds of CPU time this process has used.
double ProcessCpuSeconds();

// User and system time of another process, from /proc.
double OtherCpuSeconds(pid_t pid);

// The programs a bench starts (the board service, the tape maker) sit beside
// it unless KOVA_BIN_DIR says otherwise.
void FindPrograms();

// Prints "<program>: <message>" and ends the program with status 1.
[[noreturn]] void Fail(const std::string& message);

// The frames of a captured picture that loops every `cycle` frames, counted
// by their time codes: each one should follow the one before.
class TimecodeTally {
public:
    TimecodeTally(sim::VideoStandard standard, std::int64_t cycle) : standard_(standard), cycle_(cycle) {}

    void Add(const std::uint8_t* frame);
    // A frame that could not be read at all.
    void AddUnreadable() { ++unreadable; }

    std::int64_t lost = 0;
    std::int64_t repeated = 0;
    std::int64_t unreadable = 0;

private:
    sim::VideoStandard standard_;
    std::int64_t cycle_;
    std::int64_t previous_ = -1;
};

} // namespace kova::bench
