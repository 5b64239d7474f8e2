// bench_media_capture [--seconds S]
//
// Starts a private board service whose camcorder streams a ten-second
// picture over and over and runs the engine's capture job on it for S
// seconds (600 by default) as a separate capture (a reference AVI over data
// files, so that a long capture passes 2 GB), while a process of its own
// keeps every core busy. Then it reads the clip back and prints the frames
// captured, the frames lost (gaps in the pictures' time codes, and what an
// early stop left out), and the CPU time per frame of this process and of
// the service.
#include "kova/testsupport.h"
#include "kovacore/kovaapi.h"
#include "media/avithread.h"
#include "media/corelink.h"
#include "platform/lasterror.h"
#include "sim/tape.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPictureSeconds = 10;

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// User and system time of another process, from /proc.
double OtherCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The service and the tape maker sit beside this program.
void FindPrograms()
{
    if (std::getenv("KOVA_BIN_DIR"))
        return;
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return;
    std::string self(path.data(), static_cast<std::size_t>(n));
    setenv("KOVA_BIN_DIR", self.substr(0, self.rfind('/')).c_str(), 0);
}

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "bench_media_capture: %s\n", message.c_str());
    std::exit(1);
}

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

int main(int argc, char** argv)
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

    FindPrograms();
    kova::test::PrivateFolders folders;
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = kPictureSeconds;
    options.arguments = {"--deck", "camera"};
    kova::test::BoardService service(folders, options);
    if (!service.Ready())
        Fail("the board service did not start:\n" + service.ReadLog());
    if (!VPOpen(0))
        Fail("VPOpen failed: " + std::to_string(GetLastError()));
    BindEngineToDeviceLibrary();
    const auto connected = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ZELIsDVStreamRunning() == 0 || KdvIsConnectedDV2() == 0) {
        if (std::chrono::steady_clock::now() > connected)
            Fail("no stream from the camcorder");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    const std::string path = folders.Path("bench.avi");
    CAVIThread job;
    g_dvEngine.separateCapture = TRUE;
    const auto limit = static_cast<DWORD>(seconds * rate);
    job.SetFrameLimit(limit);
    const double cpuStart = ProcessCpuSeconds();
    const double serviceStart = OtherCpuSeconds(service.Pid());
    const auto start = std::chrono::steady_clock::now();
    if (!job.StartJob(kJobCapture, path, 0, 0))
        Fail("the capture job did not start");
    LONG deepest = 0;
    const auto deadline = start + std::chrono::duration<double>(seconds + 120);
    while (job.IsBusy()) {
        if (std::chrono::steady_clock::now() > deadline)
            Fail("the capture did not end");
        deepest = std::max(deepest, job.GetLag());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double serviceCpu = OtherCpuSeconds(service.Pid()) - serviceStart;
    kill(load, SIGKILL);
    waitpid(load, nullptr, 0);

    // The clip as the job reopened it: each picture's time code follows the one before.
    const LONG captured = job.GetFrameCount();
    std::vector<BYTE> frame(frameSize);
    std::int64_t previous = -1, lost = 0, repeated = 0, unreadable = 0;
    for (LONG n = 0; n < captured; ++n) {
        if (!job.ReadRawFrame(n, frame.data())) {
            ++unreadable;
            continue;
        }
        const auto tc = sim::read_subcode_timecode(frame.data(), standard);
        if (!tc) {
            ++unreadable;
            continue;
        }
        const std::int64_t number = sim::frame_from_timecode(*tc, standard);
        if (previous >= 0) {
            const std::int64_t step = ((number - previous) % cycle + cycle) % cycle;
            if (step == 0)
                ++repeated;
            else
                lost += step - 1;
        }
        previous = number;
    }
    job.Open(std::string(), FALSE);
    VPClose();

    std::printf("engine capture of ntsc from the board model's camcorder, %.1f s, %u cores loaded\n", elapsed,
                cores);
    std::printf("  frames captured        %ld of %u asked\n", static_cast<long>(captured), limit);
    std::printf("  frames lost            %lld in the time codes, %ld by an early stop\n",
                static_cast<long long>(lost), static_cast<long>(limit > static_cast<DWORD>(captured)
                                                                     ? limit - static_cast<DWORD>(captured)
                                                                     : 0));
    std::printf("  frames repeated        %lld\n", static_cast<long long>(repeated));
    std::printf("  frames unreadable      %lld\n", static_cast<long long>(unreadable));
    std::printf("  deepest behind         %ld frames\n", static_cast<long>(deepest));
    std::printf("  CPU per frame          %.1f us (this process), %.1f us (the service)\n",
                captured ? cpu * 1e6 / captured : 0.0, captured ? serviceCpu * 1e6 / captured : 0.0);
    return 0;
}
