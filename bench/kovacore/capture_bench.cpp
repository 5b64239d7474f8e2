// bench_kovacore_capture [--seconds S] [--standard ntsc|pal]
//
// Starts a private board service whose camcorder streams a ten-second
// picture over and over, captures it in place through the exports for S
// seconds (300 by default) the way a capture job does (wait for the next
// frame, take each new frame out of the ring, give it back), and prints the
// frames taken, the frames lost (gaps in the pictures' time codes), the
// deepest the capture fell behind, and per frame the CPU time and the context
// switches of this process and of the service, the CPU time against its goal.
#include "kova/benchboard.h"
#include "kova/benchsupport.h"
#include "kova/testsupport.h"
#include "kovacore/kovaapi.h"
#include "platform/lasterror.h"
#include "sim/tape.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPictureSeconds = 10;
// The longest wait for a frame: a stalled stream still ends the run on time.
constexpr DWORD kFrameWaitMs = 40;

} // namespace

using kova::bench::Fail;

static int Run(int argc, char** argv)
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

    kova::bench::FindPrograms();
    kova::test::PrivateFolders folders;
    kova::test::BoardServiceOptions options;
    options.standard = standard;
    options.tapeSeconds = kPictureSeconds;
    options.arguments = {"--deck", "camera"};
    kova::test::BoardService service(folders, options);
    kova::bench::OpenBoard(service);
    const auto connected = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ZELIsDVStreamRunning() == 0) {
        if (std::chrono::steady_clock::now() > connected)
            Fail("no stream from the camcorder");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!KdvBeginCapture() || !KdvStartCapture())
        Fail("the capture did not start: " + std::to_string(GetLastError()));

    std::vector<std::uint8_t> frame(frameSize);
    kova::bench::TimecodeTally tally(videoStandard, cycle);
    DWORD taken = 0, deepest = 0;
    kova::bench::CaptureCost cost(service.Pid());
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    DWORD captured = KdvGetCapturedFrame();
    while (std::chrono::steady_clock::now() < end) {
        if (captured - taken > deepest)
            deepest = captured - taken;
        for (; taken < captured; ++taken) {
            std::memcpy(frame.data(), KdvGetCapturedFrameAddr(taken), frameSize);
            KdvSetCapturedFrame(taken + 1);
            tally.Add(frame.data());
        }
        captured = KdvWaitCapturedFrame(taken, kFrameWaitMs, nullptr);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.Stop();
    KdvStopCapture();
    KdvEndCapture();
    VPClose();

    std::printf("capture of %s from the board model's camcorder, %.1f s\n", standard.c_str(), elapsed);
    std::printf("  frames taken           %u (%.1f expected at %.2f per second)\n", taken, elapsed * rate, rate);
    std::printf("  frames lost            %lld\n", static_cast<long long>(tally.lost));
    std::printf("  frames repeated        %lld\n", static_cast<long long>(tally.repeated));
    std::printf("  frames without a time code %lld\n", static_cast<long long>(tally.unreadable));
    std::printf("  deepest behind         %u frames\n", deepest);
    cost.Print(taken);
    return 0;
}

int main(int argc, char** argv)
{
    return kova::bench::Main([&] { return Run(argc, argv); });
}
