// bench_media_capture [--seconds S]
//
// Starts a private board service whose camcorder streams a ten-second
// picture over and over and runs the engine's capture job on it for S
// seconds (600 by default) as a separate capture (a reference AVI over data
// files, so that a long capture passes 2 GB), while a process of its own
// keeps every core busy. Then it reads the clip back and prints the frames
// captured, the frames lost (gaps in the pictures' time codes, and what an
// early stop left out), and per frame the CPU time and the context switches
// of this process and of the service, the CPU time against its goal.
#include "kova/benchboard.h"
#include "kova/benchsupport.h"
#include "kova/testsupport.h"
#include "kovacore/kovaapi.h"
#include "media/avithread.h"
#include "media/corelink.h"
#include "sim/tape.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPictureSeconds = 10;

// A process that spins one thread per core until it is killed. Forked
// before anything else starts a thread.
pid_t StartLoad(unsigned cores)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    std::vector<std::thread> spinners;
    for (unsigned i = 0; i < cores; ++i)
        spinners.emplace_back([] {
            volatile std::uint64_t x = 0;
            for (;;)
                x = x + 1;
        });
    for (std::thread& t : spinners)
        t.join();
    _exit(0);
}

} // namespace

using kova::bench::Fail;

static int Run(int argc, char** argv)
{
    double seconds = 600;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else
            Fail("unknown option " + option);
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const pid_t load = StartLoad(cores);
    if (load < 0)
        Fail("the load process did not start");

    const auto standard = sim::VideoStandard::NTSC;
    const std::size_t frameSize = sim::dv_frame_size(standard);
    const std::int64_t cycle = kPictureSeconds * sim::dv_frames_per_second(standard);
    const double rate = 30000.0 / 1001.0;

    kova::bench::FindPrograms();
    kova::test::PrivateFolders folders;
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = kPictureSeconds;
    options.arguments = {"--deck", "camera"};
    kova::test::BoardService service(folders, options);
    kova::bench::OpenBoard(service);
    BindEngineToDeviceLibrary();
    const auto connected = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ZELIsDVStreamRunning() == 0 || KdvIsConnectedDV2() == 0) {
        if (std::chrono::steady_clock::now() > connected)
            Fail("no stream from the camcorder");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    const std::string path = folders.Path("bench.avi");
    CAVIThread job;
    ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = TRUE; });
    const auto limit = static_cast<DWORD>(seconds * rate);
    job.SetFrameLimit(limit);
    kova::bench::CaptureCost cost(service.Pid());
    const auto start = std::chrono::steady_clock::now();
    if (!job.StartJob(kJobCapture, path, 0, 0))
        Fail("the capture job did not start");
    // A wait on the job's end: a poll here would count against the capture.
    if (!job.WaitJobEnd(static_cast<DWORD>((seconds + 120) * 1000)))
        Fail("the capture did not end");
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.Stop();
    kill(load, SIGKILL);
    waitpid(load, nullptr, 0);

    // The clip as the job reopened it: each picture's time code follows the one before.
    const LONG captured = job.GetFrameCount();
    std::vector<BYTE> frame(frameSize);
    kova::bench::TimecodeTally tally(standard, cycle);
    for (LONG n = 0; n < captured; ++n) {
        if (job.ReadRawFrame(n, frame.data()))
            tally.Add(frame.data());
        else
            tally.AddUnreadable();
    }
    (void)job.Open(std::string(), FALSE); // only closes
    VPClose();

    std::printf("engine capture of ntsc from the board model's camcorder, %.1f s, %u cores loaded\n", elapsed,
                cores);
    std::printf("  frames captured        %ld of %u asked\n", static_cast<long>(captured), limit);
    std::printf("  frames lost            %lld in the time codes, %ld by an early stop\n",
                static_cast<long long>(tally.lost), static_cast<long>(limit > static_cast<DWORD>(captured)
                                                                     ? limit - static_cast<DWORD>(captured)
                                                                     : 0));
    std::printf("  frames repeated        %lld\n", static_cast<long long>(tally.repeated));
    std::printf("  frames unreadable      %lld\n", static_cast<long long>(tally.unreadable));
    cost.Print(captured);
    return 0;
}

int main(int argc, char** argv)
{
    return kova::bench::Main([&] { return Run(argc, argv); });
}
