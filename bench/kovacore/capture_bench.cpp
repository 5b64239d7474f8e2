// bench_kovacore_capture [--seconds S] [--standard ntsc|pal]
//
// Starts a private board service whose camcorder streams a ten-second
// picture over and over, captures it in place through the exports for S
// seconds (300 by default) the way a capture job does (poll, take each new
// frame out of the ring, give it back), and prints the frames taken, the
// frames lost (gaps in the pictures' time codes), the deepest the capture
// fell behind, and the CPU time per frame of this process and of the service.
#include "kova/testsupport.h"
#include "kovacore/kovaapi.h"
#include "platform/lasterror.h"
#include "sim/tape.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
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
    std::fprintf(stderr, "bench_kovacore_capture: %s\n", message.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 300;
    std::string standard = "ntsc";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (option == "--standard")
            standard = argv[i + 1];
        else
            Fail("unknown option " + option);
    }
    const bool pal = standard == "pal";
    const auto videoStandard = pal ? sim::VideoStandard::PAL : sim::VideoStandard::NTSC;
    const std::size_t frameSize = sim::dv_frame_size(videoStandard);
    const std::int64_t cycle = kPictureSeconds * sim::dv_frames_per_second(videoStandard);
    const double rate = pal ? 25.0 : 30000.0 / 1001.0;

    FindPrograms();
    kova::test::PrivateFolders folders;
    kova::test::BoardServiceOptions options;
    options.standard = standard;
    options.tapeSeconds = kPictureSeconds;
    options.arguments = {"--deck", "camera"};
    kova::test::BoardService service(folders, options);
    if (!service.Ready())
        Fail("the board service did not start:\n" + service.ReadLog());
    if (!VPOpen(0))
        Fail("VPOpen failed: " + std::to_string(GetLastError()));
    const auto connected = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ZELIsDVStreamRunning() == 0) {
        if (std::chrono::steady_clock::now() > connected)
            Fail("no stream from the camcorder");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!KdvBeginCapture() || !KdvStartCapture())
        Fail("the capture did not start: " + std::to_string(GetLastError()));

    std::vector<std::uint8_t> frame(frameSize);
    std::int64_t previous = -1;
    std::int64_t lost = 0, repeated = 0, unreadable = 0;
    DWORD taken = 0, deepest = 0;
    const double cpuStart = ProcessCpuSeconds();
    const double serviceStart = OtherCpuSeconds(service.Pid());
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const DWORD captured = KdvGetCapturedFrame();
        if (captured - taken > deepest)
            deepest = captured - taken;
        for (; taken < captured; ++taken) {
            std::memcpy(frame.data(), KdvGetCapturedFrameAddr(taken), frameSize);
            KdvSetCapturedFrame(taken + 1);
            const auto tc = sim::read_subcode_timecode(frame.data(), videoStandard);
            if (!tc) {
                ++unreadable;
                continue;
            }
            const std::int64_t number = sim::frame_from_timecode(*tc, videoStandard);
            if (previous >= 0) {
                const std::int64_t step = ((number - previous) % cycle + cycle) % cycle;
                if (step == 0)
                    ++repeated;
                else
                    lost += step - 1;
            }
            previous = number;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double serviceCpu = OtherCpuSeconds(service.Pid()) - serviceStart;
    KdvStopCapture();
    KdvEndCapture();
    VPClose();

    std::printf("capture of %s from the board model's camcorder, %.1f s\n", standard.c_str(), elapsed);
    std::printf("  frames taken           %u (%.1f expected at %.2f per second)\n", taken, elapsed * rate, rate);
    std::printf("  frames lost            %lld\n", static_cast<long long>(lost));
    std::printf("  frames repeated        %lld\n", static_cast<long long>(repeated));
    std::printf("  frames without a time code %lld\n", static_cast<long long>(unreadable));
    std::printf("  deepest behind         %u frames\n", deepest);
    std::printf("  CPU per frame          %.1f us (this process), %.1f us (the service)\n",
                taken ? cpu * 1e6 / taken : 0.0, taken ? serviceCpu * 1e6 / taken : 0.0);
    return 0;
}
