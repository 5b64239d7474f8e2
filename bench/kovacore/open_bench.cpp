// bench_kovacore_open [--opens N]
//
// Starts a private board service and opens and closes the board through the
// exports N times (10 by default), as each application does at its start,
// and prints how long the first open and the later ones took.
#include "kova/benchsupport.h"
#include "kova/testsupport.h"
#include "kovacore/kovaapi.h"
#include "platform/lasterror.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using kova::bench::Fail;

static int Run(int argc, char** argv)
{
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
        const auto start = std::chrono::steady_clock::now();
        if (!VPOpen(0)) {
            std::fprintf(stderr, "bench_kovacore_open: VPOpen failed: %lu\n", static_cast<unsigned long>(GetLastError()));
            return 1; // the service stops as the program ends
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        VPClose();
    }
    std::vector<double> later(seconds.begin() + 1, seconds.end());
    std::sort(later.begin(), later.end());
    std::printf("VPOpen on a running board service, %d opens\n", opens);
    std::printf("  first open        %.3f s\n", seconds.front());
    std::printf("  later opens       median %.3f s, slowest %.3f s\n", later[later.size() / 2], later.back());
    return 0;
}

int main(int argc, char** argv)
{
    return kova::bench::Main([&] { return Run(argc, argv); });
}
