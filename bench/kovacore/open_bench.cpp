// bench_kovacore_open [--opens N]
//
// Starts a private board service and opens and closes the board through the
// exports N times (10 by default), as each application does at its start,
// and prints how long the first open and the later ones took; then starts
// itself N times as a new program on the running service, as the next
// application does, and prints how long each took to load (from its start
// to its main) and to open.
#include "kova/benchsupport.h"
#include "kova/testsupport.h"
#include "kovacore/kovaapi.h"
#include "platform/lasterror.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using kova::bench::Fail;

using Clock = std::chrono::steady_clock;

// Run as the new program: one open; prints the time from this process's
// start to its main, and the open's.
static int OpenAsNewProgram(const char* startedNs)
{
    const Clock::time_point started{Clock::duration(std::atoll(startedNs))};
    const Clock::time_point entered = Clock::now();
    if (!VPOpen(0)) {
        std::fprintf(stderr, "bench_kovacore_open: VPOpen failed: %lu\n", static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    const Clock::time_point opened = Clock::now();
    VPClose();
    std::printf("%.6f %.6f\n", std::chrono::duration<double>(entered - started).count(),
                std::chrono::duration<double>(opened - entered).count());
    return 0;
}

struct NewProgramTimes {
    double loading = 0;
    double open = 0;
};

// Starts this program as a new one on the running service and reads its times.
static NewProgramTimes NewProgramOpen()
{
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        Fail("cannot find this program");
    const std::string started = std::to_string(Clock::now().time_since_epoch().count());
    const std::string command = std::string(self) + " --opened-since " + started;
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        Fail("cannot start this program again");
    NewProgramTimes times;
    const int read = std::fscanf(child, "%lf %lf", &times.loading, &times.open);
    if (pclose(child) != 0 || read != 2)
        Fail("the new program's open failed");
    return times;
}

static int Run(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--opened-since")
        return OpenAsNewProgram(argv[2]);
    int opens = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--opens")
            opens = std::max(2, std::atoi(argv[i + 1]));
        else
            Fail("unknown option " + option);
    }
    kova::bench::FindPrograms();
    kova::test::PrivateFolders folders;
    kova::test::BoardService service(folders);
    if (!service.Ready())
        Fail("the board service did not start:\n" + service.ReadLog());

    std::vector<double> seconds;
    for (int i = 0; i < opens; ++i) {
        const Clock::time_point start = Clock::now();
        if (!VPOpen(0)) {
            std::fprintf(stderr, "bench_kovacore_open: VPOpen failed: %lu\n", static_cast<unsigned long>(GetLastError()));
            return 1; // the service stops as the program ends
        }
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        VPClose();
    }
    std::vector<double> later(seconds.begin() + 1, seconds.end());
    std::sort(later.begin(), later.end());
    std::printf("VPOpen on a running board service, %d opens\n", opens);
    std::printf("  first open (configures the board) %.3f s\n", seconds.front());
    std::printf("  later opens       median %.3f s, slowest %.3f s\n", later[later.size() / 2], later.back());
    std::vector<double> loading, open;
    for (int i = 0; i < opens; ++i) {
        const NewProgramTimes times = NewProgramOpen();
        loading.push_back(times.loading);
        open.push_back(times.open);
    }
    std::printf("A new program on the same service (the board configured), %d programs, min / median / max\n", opens);
    for (const auto& [what, figures] :
         {std::pair{"  loading           ", &loading}, std::pair{"  first open        ", &open}}) {
        const kova::bench::Spread spread = kova::bench::SpreadOf(*figures);
        std::printf("%s%.3f / %.3f / %.3f s\n", what, spread.min, spread.median, spread.max);
    }
    return 0;
}

int main(int argc, char** argv)
{
    return kova::bench::Main([&] { return Run(argc, argv); });
}
