// bench_media_dissolve [--runs N]
//
// Renders a five-second dissolve between two DV clips into a file of DV
// frames with the timeline's transition renderer, on one thread and on two,
// and times ffmpeg's xfade filter doing the same work on the same frames:
// decode both clips, mix, encode to DV, write. Prints the best of N runs
// (3 by default) of each, in milliseconds and frames per second.
#include "avitest.h"
#include "kova/benchsupport.h"
#include "kova/testsupport.h"
#include "mediatest.h"

#include "media/mltavi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kFrameSize = 120000; // NTSC
constexpr DWORD kFrames = 150;             // five seconds

// Milliseconds of the fastest of runs calls.
double BestMilliseconds(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void Print(const char* what, double ms)
{
    std::printf("%-44s %9.1f ms  %7.1f frames/s\n", what, ms, kFrames * 1000.0 / ms);
}

} // namespace

using kova::bench::Fail;

int main(int argc, char** argv)
{
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            Fail("usage: bench_media_dissolve [--runs N]");
    }
    kova::bench::FindPrograms();
    kova::test::PrivateFolders folders;
    mediatest::UseStandard(false);

    // Two pictures of five seconds each: A fades into B.
    const auto frames = mediatest::ReadFrames(
        mediatest::MakeTape(folders.Path("tape.dv"), false, 2 * kFrames / 30.0, {"--scenes", "2"}), kFrameSize);
    if (frames.size() != 2 * kFrames)
        Fail("the tape maker did not make the frames");
    const std::vector<mediatest::Frame> framesA(frames.begin(), frames.begin() + kFrames);
    const std::vector<mediatest::Frame> framesB(frames.begin() + kFrames, frames.end());
    std::string clips[2], raw[2];
    for (int i = 0; i < 2; ++i) {
        const auto& part = i == 0 ? framesA : framesB;
        clips[i] = folders.Path(i == 0 ? "a.avi" : "b.avi");
        if (mediatest::WriteClipFile(clips[i], part) == 0)
            Fail("cannot write the clips");
        raw[i] = folders.Path(i == 0 ? "a.dv" : "b.dv");
        std::ofstream out(raw[i], std::ios::binary);
        for (const auto& frame : part)
            out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }

    CMltAvi timeline;
    if (!timeline.LoadMainEntry(clips[0], 0, kFrames - 1, FALSE)
        || !timeline.LoadMainEntry(clips[1], 0, kFrames - 1, FALSE)
        || timeline.AddTransition(0, -1, kFrames, nullptr) != 0 || timeline.GetTransitionLength(0) != kFrames)
        Fail("cannot build the timeline");

    std::printf("A %u-frame NTSC dissolve between two DV clips, decoded, mixed, encoded to DV and written;\n"
                "best of %d runs on %ld processors.\n",
                kFrames, runs, sysconf(_SC_NPROCESSORS_ONLN));
    for (DWORD dual : {0u, 1u}) {
        timeline.dualProcessor = dual;
        const double ms = BestMilliseconds(runs, [&] {
            if (!timeline.RenderTransition(0, TRUE))
                Fail("the render failed");
        });
        Print(dual ? "timeline renderer, two threads" : "timeline renderer, one thread", ms);
    }

    const std::string output = folders.Path("xfade.dv");
    for (bool oneThread : {false, true}) {
        std::vector<std::string> args = {"-v", "error", "-y"};
        if (oneThread)
            args.insert(args.end(), {"-threads", "1", "-filter_threads", "1"});
        args.insert(args.end(), {"-f", "dv", "-i", raw[0], "-f", "dv", "-i", raw[1], "-filter_complex",
                                 "[0:v][1:v]xfade=transition=fade:duration=5:offset=0", "-an", "-c:v", "dvvideo",
                                 "-pix_fmt", "yuv411p", "-f", "dv"});
        if (oneThread)
            args.insert(args.end(), {"-threads", "1"});
        args.push_back(output);
        const double ms = BestMilliseconds(runs, [&] {
            if (mediatest::Run("ffmpeg", args) != 0)
                Fail("ffmpeg failed");
        });
        if (std::ifstream(output, std::ios::binary | std::ios::ate).tellg()
            != static_cast<std::streamoff>(kFrames * kFrameSize))
            Fail("ffmpeg did not write the frames");
        Print(oneThread ? "ffmpeg xfade, one thread" : "ffmpeg xfade, its own threads", ms);
    }
    return 0;
}
