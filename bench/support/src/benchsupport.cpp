/*
 * Measures CPU time, context switches and wall time for the benches, chooses the cores they run on
 * and turns their failures into an exit status. Figures for this process come from system calls,
 * those for another from its /proc files; CaptureCost reads both when built and again in Stop,
 * keeping the differences. Fail throws a Failure that Main catches, so helpers that can call it
 * belong inside the work given to Main. PinCores and Unpin share the saved core set and its flag.
 */
#include "kova/benchsupport.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace kova::bench {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double OtherCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or a ')', so fields are
    // counted from the last one. A process that is gone leaves the text empty and gives 0.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string skip;
    // The text now starts at field 3, the state; skipping 11 fields leads to 14 and 15, user and
    // system time in clock ticks.
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ProcessContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

long OtherContextSwitches(pid_t pid)
{
    long switches = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);) {
            // Matches both the voluntary_ and the nonvoluntary_ line of each thread.
            if (line.find("ctxt_switches:") != std::string::npos)
                switches += std::atol(line.substr(line.find(':') + 1).c_str());
        }
    }
    return switches;
}

namespace {

struct Failure {
    std::string message;
};

// The cores this process had before PinCores.
cpu_set_t g_unpinned;
bool g_pinned = false;

} // namespace

CaptureCost::CaptureCost(pid_t service)
    : service_(service), cpu_(ProcessCpuSeconds()), serviceCpu_(OtherCpuSeconds(service)),
      switches_(ProcessContextSwitches()), serviceSwitches_(OtherContextSwitches(service))
{
}

// Turns the starting readings into differences in place, so it must run exactly once, before
// Print.
void CaptureCost::Stop()
{
    cpu_ = ProcessCpuSeconds() - cpu_;
    serviceCpu_ = OtherCpuSeconds(service_) - serviceCpu_;
    switches_ = ProcessContextSwitches() - switches_;
    serviceSwitches_ = OtherContextSwitches(service_) - serviceSwitches_;
}

void CaptureCost::Print(double frames) const
{
    constexpr double kGoalCpuUs = 500;
    // Seconds in all to microseconds a frame: 0.06 s over 300 frames is 200 us, 0.40 of the goal.
    // No frames prints zeros.
    const double perFrame = frames > 0 ? 1e6 / frames : 0.0;
    const double total = (cpu_ + serviceCpu_) * perFrame;
    std::printf("  CPU per frame          %.1f us (this process) + %.1f us (the service) = %.1f us\n", cpu_ * perFrame,
                serviceCpu_ * perFrame, total);
    std::printf("  against the goal       %.2f of %.0f us\n", total / kGoalCpuUs, kGoalCpuUs);
    // Switches are plain counts, so 1e-6 takes the microsecond scale out again.
    std::printf("  switches per frame     %.1f (this process) + %.1f (the service)\n",
                static_cast<double>(switches_) * perFrame * 1e-6,
                static_cast<double>(serviceSwitches_) * perFrame * 1e-6);
}

void FindPrograms()
{
    if (std::getenv("KOVA_BIN_DIR"))
        return;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        Fail("cannot find this program's folder: " + error.message());
    std::filesystem::path folder = self.parent_path();
    // A bench in build/tests, for example, falls back to build/bin.
    if (!std::filesystem::exists(folder / "kovakrnl"))
        folder = folder.parent_path() / "bin";
    if (!std::filesystem::exists(folder / "kovakrnl"))
        Fail("no board service beside " + self.string() + " nor in " + folder.string());
    setenv("KOVA_BIN_DIR", folder.c_str(), 0);
}

void Fail(const std::string& message) { throw Failure{message}; }

int RunsOption(int argc, char** argv, int fallback, const std::string& program)
{
    int runs = fallback;
    for (int i = 1; i < argc; ++i) {
        // A trailing --runs without a count falls through to the usage message; a count that is
        // not a number reads as 0 and becomes 1.
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            Fail("usage: " + program + " [--runs N]");
    }
    return runs;
}

std::string PinCores(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        Fail("cannot read this process's cores");
    // A second call without Unpin keeps the first saved set, but can choose only among the cores
    // already pinned.
    if (!g_pinned)
        g_unpinned = allowed;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    std::vector<int> cores;
    // Walks down from the highest core and inserts at the front, so with cores 0 to 7 and a count
    // of 2 it takes 7, then 6, and lists "6,7".
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && static_cast<int>(cores.size()) < count; --cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            cores.insert(cores.begin(), cpu);
        }
    if (static_cast<int>(cores.size()) < count)
        Fail("fewer than " + std::to_string(count) + " cores to pin to");
    if (sched_setaffinity(0, sizeof chosen, &chosen) != 0)
        Fail("cannot pin to the cores");
    g_pinned = true;
    std::string list;
    for (int cpu : cores)
        list += (list.empty() ? "" : ",") + std::to_string(cpu);
    return list;
}

int Unpin()
{
    if (g_pinned && sched_setaffinity(0, sizeof g_unpinned, &g_unpinned) != 0)
        Fail("cannot unpin from the cores");
    g_pinned = false;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    return CPU_COUNT(&allowed);
}

ProcessTimes TimeProcess(const std::vector<std::string>& args, const std::string& what)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // execvp returns only on failure. _exit then leaves without flushing the parent's copied
        // stdio buffers, and the parent reports status 127.
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    if (pid < 0)
        Fail(what + ": cannot start " + args[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        Fail(what + ": lost " + args[0]);
    ProcessTimes times;
    times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    times.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // A child ended by a signal is reported as 128 plus its number, so 137 for signal 9.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(what + ": " + args[0] + " ended with status " +
             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
    return times;
}

Spread SpreadOf(std::vector<double> figures)
{
    if (figures.empty())
        return {};
    std::sort(figures.begin(), figures.end());
    const std::size_t n = figures.size();
    const double median = n % 2 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
    return {figures.front(), median, figures.back()};
}

int Main(const std::function<int()>& work)
{
    try {
        return work();
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, failure.message.c_str());
        return 1;
    }
}

void TimecodeTally::Add(const std::uint8_t* frame)
{
    // An unreadable frame leaves previous_ alone, so 5, unreadable, 7 counts one unreadable and
    // also one lost.
    const auto tc = sim::read_subcode_timecode(frame, standard_);
    if (!tc) {
        ++unreadable;
        return;
    }
    const std::int64_t number = sim::frame_from_timecode(*tc, standard_);
    if (previous_ >= 0) {
        // Adding the cycle keeps the step from going negative at the loop: with a cycle of 300,
        // 298 followed by 1 is a step of 3, two frames lost. A gap of exactly one cycle looks like
        // a repeat.
        const std::int64_t step = ((number - previous_) % cycle_ + cycle_) % cycle_;
        if (step == 0)
            ++repeated;
        else
            lost += step - 1;
    }
    previous_ = number;
}

} // namespace kova::bench
