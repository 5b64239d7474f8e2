// What the benchmark programs share: finding the programs they start, CPU
// time of this process and of another, failing with a message, and counting
// the frames lost in a captured stream by their time codes.
#pragma once

#include "sim/tape.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace kova::bench {

// Seconds of CPU time this process has used.
double ProcessCpuSeconds();

// User and system time of another process, from /proc.
double OtherCpuSeconds(pid_t pid);

// Context switches (voluntary and forced) of this process, its ended threads
// included; of another process's running threads, from /proc.
long ProcessContextSwitches();
long OtherContextSwitches(pid_t pid);

// The CPU time and context switches of this process and of the board
// service over a capture, counted from construction to Stop, and printed per
// frame with the CPU time against its goal of 0.5 ms a frame in all.
class CaptureCost {
public:
    explicit CaptureCost(pid_t service);
    void Stop();
    void Print(double frames) const;

private:
    pid_t service_;
    double cpu_, serviceCpu_;
    long switches_, serviceSwitches_;
};

// The programs a bench starts (the board service, the tape maker) sit beside
// it, or in the build's bin folder for a bench kept in the tests' folder,
// unless KOVA_BIN_DIR says otherwise.
void FindPrograms();

// Ends the bench's work: Main prints "<program>: <message>" and returns 1,
// after the work's objects (a board service it started) are gone.
[[noreturn]] void Fail(const std::string& message);

// The runs a bench's one option "--runs N" asks for (at least 1), or
// `fallback` without it; Fail with "usage: <program> [--runs N]" for any
// other argument.
int RunsOption(int argc, char** argv, int fallback, const std::string& program);

// Pins this process, and the programs it starts, to `count` of the cores it
// may run on (the last ones, which the desktop's own work uses least); the
// cores as a list ("6,7"), or Fail when there are fewer.
std::string PinCores(int count);
// Lets this process run on the cores it had before PinCores again; their
// number.
int Unpin();

// Wall and CPU time (user and system, children included) of one program run
// to its end; Fail with `what` when it does not end with status 0.
struct ProcessTimes {
    double wall = 0;
    double cpu = 0;
};
ProcessTimes TimeProcess(const std::vector<std::string>& args, const std::string& what);

// The least, middle and greatest of some figures.
struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};
Spread SpreadOf(std::vector<double> figures);

// Runs a bench's work and returns its status, 1 after a Fail.
int Main(const std::function<int()>& work);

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
