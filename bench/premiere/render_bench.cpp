// bench_prrt_render [--frames N]
//
// Starts a private board service, loads the playback module as the editor's
// stand-in does, with the maker's effect modules of the plug-in folder
// beside it, and builds a timeline of N frames (300 by default) of two DV
// clips: its first half is a cross dissolve from one clip to the other,
// which a realtime effect plug-in of the install folder maps to the
// transition module (the stand-in module mixes the two pictures by the
// effect's position), its second half holds a title with an alpha channel
// over a clip. The engine then renders the whole range as
// fast as it can through the frame services (the render thread with the
// reader and the board's decode threads, the output to the board left out),
// and the bench prints the frames per second of each half and of the whole
// against the board's frame rate, and the headroom.
#include "cutlist.h"
#include "engine.h"
#include "module.h"
#include "moduleinstance.h"
#include "rtsegment.h"
#include "services.h"

#include "avitest.h"
#include "mediatest.h"
#include "kova/benchsupport.h"
#include "kova/testsupport.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "prhost/premierehost.h"

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kova::bench::Fail;

constexpr std::size_t kFrameSize = 120000;
constexpr double kFrameRate = 30000.0 / 1001.0;

std::vector<std::vector<BYTE>> ReadClip(const std::string& path)
{
    const std::string bytes = kova::test::ReadFileBytes(path);
    std::vector<std::vector<BYTE>> frames;
    for (std::size_t at = 0; at + kFrameSize <= bytes.size(); at += kFrameSize)
        frames.emplace_back(bytes.begin() + at, bytes.begin() + at + kFrameSize);
    return frames;
}

// A title over the middle of the picture at half transparency.
std::vector<BYTE> TitlePicture()
{
    std::vector<BYTE> bgra(720 * 480 * 4, 0);
    for (int y = 120; y < 360; ++y)
        for (int x = 80; x < 640; ++x) {
            BYTE* px = bgra.data() + (std::size_t(479 - y) * 720 + x) * 4;
            px[0] = 40, px[1] = 200, px[2] = 90, px[3] = 128;
        }
    return bgra;
}

} // namespace

static int Run(int argc, char** argv)
{
    LONG frames = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--frames")
            frames = std::atoi(argv[i + 1]) / 2 * 2;
        else
            Fail(std::string("unknown option ") + argv[i]);
    }
    if (frames < 32)
        Fail("at least 32 frames");
    kova::bench::FindPrograms();
    kova::test::PrivateFolders folders;
    mediatest::ResetEngine(); // the clip writer's settings
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = static_cast<int>(frames / 30 + 2);
    kova::test::BoardService service(folders, options);
    if (!service.Ready())
        Fail("the board service did not start:\n" + service.ReadLog());
    const auto tape = ReadClip(service.TapePath());
    if (tape.size() < std::size_t(frames))
        Fail("the tape is too short");

    std::string folder = ProgramFolder();
    folder.pop_back();
    WritePrivateProfileString("Install", "Folder", folder.c_str(), "bixapi.ini");
    RtModuleLoad(ProgramFolder() + "Plug-ins/");
    {
        PremiereHost host(&RtPlayEntry);
        void* list = nullptr;
        if (host.StartUp() != kPlayDone || host.OpenTimeline(&list) != kPlayDone)
            Fail("the module would not open a timeline");
        const std::string lower = folders.Path("lower.avi"), upper = folders.Path("upper.avi");
        mediatest::WriteClipFile(lower, {tape.begin(), tape.begin() + frames});
        mediatest::WriteClipFile(upper, {tape.rbegin(), tape.rbegin() + frames});
        const LONG half = frames / 2;
        auto dissolve = host.EffectSegment(0, half - 1, "Cross Dissolve", lower, 0, upper, 0);
        auto titled = host.ClipSegment(half, frames - 1, lower, half);
        host.titles["bench.ptl"] = TitlePicture();
        const HostTransparency alphaChannel{4, 0, 0};
        host.SuperimposeTitle(*titled, "bench.ptl", &alphaChannel);
        host.Place(list, *dissolve);
        host.Place(list, *titled);
        const RtSegment* first = static_cast<RtCutList*>(list)->FindSegment(0);
        if (!first || first->GetRootStatus() != kRtReady)
            Fail("the dissolve does not play through the transition module");
        host.Update(list);
        host.Display(list, true);
        if (host.RenderFrame(list, 0, *dissolve, host.NewFrame(720, 480)) != kPlayDone)
            Fail("the timeline's first frame would not render");

        const RtServices& services = RtServiceTable();
        DriRecord record{};
        record.first = 0;
        record.last = frames - 1;
        const auto start = Clock::now();
        if (!services.driBegin(nullptr, &record))
            Fail("the frame services would not start");
        Clock::time_point halfway{};
        for (LONG n = 0; n < frames; ++n) {
            DWORD kind = kDriYuy2;
            if (!services.driGetFrame(n, &kind))
                Fail("frame " + std::to_string(n) + " was not rendered");
            if (n + 1 == half)
                halfway = Clock::now();
        }
        const auto end = Clock::now();
        services.driEnd();
        const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
        const double dissolveRate = half / seconds(halfway - start);
        const double titleRate = (frames - half) / seconds(end - halfway);
        const double rate = frames / seconds(end - start);
        std::printf("frames rendered:        %ld (decode streams as the board gives them: %ld)\n", long(frames),
                    long(RtInstance().Engine().Streams()));
        std::printf("dissolve half:          %.1f frames/s\n", dissolveRate);
        std::printf("title half:             %.1f frames/s\n", titleRate);
        std::printf("whole range:            %.1f frames/s\n", rate);
        std::printf("board frame rate:       %.2f frames/s\n", kFrameRate);
        std::printf("headroom:               %.1fx (slowest half %.1fx)\n", rate / kFrameRate,
                    std::min(dissolveRate, titleRate) / kFrameRate);
        host.Close(list);
        host.ShutDown();
    }
    RtModuleUnload();
    return 0;
}

int main(int argc, char** argv)
{
    return kova::bench::Main([&] { return Run(argc, argv); });
}
