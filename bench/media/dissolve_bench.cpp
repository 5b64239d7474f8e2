// bench_media_dissolve [--runs N]
//
// Renders a five-second dissolve between two DV clips into a file of DV
// frames with the timeline's transition renderer, on one thread and on two,
// and times ffmpeg's xfade filter doing the same work on the same frames:
// decode both clips, mix, encode to DV, write. Both are timed the same way,
// as a whole process from its start to its end (the renderer's process loads
// the two clips itself), both pinned to the same two cores, in N pairs of
// runs (3 by default) whose order alternates; the least, median and greatest
// wall and CPU time of each side is printed, with the ratios of the medians.
//
// bench_media_dissolve --render A B THREADS is the renderer's process.
#include "avitest.h"
#include "kova/benchsupport.h"
#include "kova/testsupport.h"
#include "mediatest.h"

#include "media/mltavi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFrameSize = 120000; // NTSC
constexpr DWORD kFrames = 150;             // five seconds

// The wall and CPU times of one side's runs.
struct Times {
    std::vector<double> wall, cpu;
    void Add(const kova::bench::ProcessTimes& t)
    {
        wall.push_back(t.wall * 1000);
        cpu.push_back(t.cpu * 1000);
    }
    kova::bench::Spread Wall() const { return kova::bench::SpreadOf(wall); }
    kova::bench::Spread Cpu() const { return kova::bench::SpreadOf(cpu); }
};

void Print(const char* what, const Times& t)
{
    const kova::bench::Spread wall = t.Wall(), cpu = t.Cpu();
    std::printf("%-46s wall %7.1f / %7.1f / %7.1f  CPU %7.1f / %7.1f / %7.1f  (%.1f frames/s)\n", what, wall.min,
                wall.median, wall.max, cpu.min, cpu.median, cpu.max, kFrames * 1000.0 / wall.median);
}

// The renderer's process: the timeline built on the two clips with a
// dissolve over the whole of them, and the dissolve rendered.
int RenderInProcess(const std::string& clipA, const std::string& clipB, DWORD dual)
{
    mediatest::UseStandard(false);
    CMltAvi timeline;
    if (!timeline.LoadMainEntry(clipA, 0, kFrames - 1, FALSE) || !timeline.LoadMainEntry(clipB, 0, kFrames - 1, FALSE)
        || timeline.AddTransition(0, -1, kFrames, nullptr) != 0 || timeline.GetTransitionLength(0) != kFrames)
        return 2;
    timeline.SetDualProcessor(dual);
    return timeline.RenderTransition(0, TRUE).Ok() ? 0 : 1;
}

// ffmpeg's arguments; on one thread every decoder, the filter graph and the
// encoder are held to one thread each.
std::vector<std::string> FfmpegArguments(const std::string (&raw)[2], const std::string& output, bool oneThread)
{
    std::vector<std::string> args = {"-v", "error", "-y"};
    if (oneThread)
        args.insert(args.end(), {"-filter_complex_threads", "1"});
    for (const std::string& input : raw) {
        if (oneThread)
            args.insert(args.end(), {"-threads", "1"});
        args.insert(args.end(), {"-f", "dv", "-i", input});
    }
    args.insert(args.end(), {"-filter_complex", "[0:v][1:v]xfade=transition=fade:duration=5:offset=0", "-an", "-c:v",
                             "dvvideo", "-pix_fmt", "yuv411p", "-f", "dv"});
    if (oneThread)
        args.insert(args.end(), {"-threads", "1"});
    args.push_back(output);
    return args;
}

} // namespace

using kova::bench::Fail;

static int Run(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--render") == 0)
        return RenderInProcess(argv[2], argv[3], std::strcmp(argv[4], "2") == 0);
    const int runs = kova::bench::RunsOption(argc, argv, 3, "bench_media_dissolve");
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

    const std::string cores = kova::bench::PinCores(2);
    std::printf("A %u-frame NTSC dissolve between two DV clips, decoded, mixed, encoded to DV and written;\n"
                "each a whole process, clip loading included, pinned to cores %s; %d runs of each side,\n"
                "the two sides alternating. Wall and CPU time in ms, min / median / max.\n",
                kFrames, cores.c_str(), runs);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string output = folders.Path("xfade.dv");
    for (bool oneThread : {true, false}) {
        const std::vector<std::string> renderer = {self, "--render", clips[0], clips[1], oneThread ? "1" : "2"};
        std::vector<std::string> ffmpeg = FfmpegArguments(raw, output, oneThread);
        ffmpeg.insert(ffmpeg.begin(), "ffmpeg");
        Times ours, theirs;
        for (int run = 0; run < runs; ++run) {
            // Each side goes first in every other pair, so a change in the
            // machine's load falls on both.
            if (run % 2 == 0)
                ours.Add(kova::bench::TimeProcess(renderer, "the render"));
            theirs.Add(kova::bench::TimeProcess(ffmpeg, "ffmpeg"));
            if (run % 2 == 1)
                ours.Add(kova::bench::TimeProcess(renderer, "the render"));
        }
        if (std::ifstream(output, std::ios::binary | std::ios::ate).tellg()
            != static_cast<std::streamoff>(kFrames * kFrameSize))
            Fail("ffmpeg did not write the frames");
        Print(oneThread ? "timeline renderer, one thread" : "timeline renderer, two threads", ours);
        Print(oneThread ? "ffmpeg xfade, -threads 1 everywhere" : "ffmpeg xfade, its own threads on the two cores",
              theirs);
        std::printf("%-46s wall %.2f  CPU %.2f\n", "  renderer / ffmpeg (medians)",
                    ours.Wall().median / theirs.Wall().median, ours.Cpu().median / theirs.Cpu().median);
    }
    return 0;
}

int main(int argc, char** argv)
{
    return kova::bench::Main([&] { return Run(argc, argv); });
}
