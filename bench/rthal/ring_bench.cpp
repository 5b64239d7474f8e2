// bench_rthal_ring [--frames N]
//
// Starts a private board service, binds the KOVA device through rthal as the
// playback module does, and plays N frames (900 by default) of a DV clip
// with audio pulled in one-second blocks: each frame is taken from the ring
// (GetLastFrameBuffers), filled, given its audio (PumpAudio) and handed to
// the board (CommitFrames). It prints the time the device spends per frame
// (the waits for ring space left out), the frames it could queue per second
// at that cost, the headroom over the board's frame rate, and how many
// frames the board sent in the time.
#include "kova/benchsupport.h"
#include "kova/testsupport.h"
#include "platform/module.h"
#include "rthal/haldevice.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kova::bench::Fail;

constexpr std::size_t kFrameSize = 120000;
constexpr double kFrameRate = 30000.0 / 1001.0;

void PullTone(int source, int block, short* buffer, int, int rate)
{
    for (int i = 0; i < rate; ++i) {
        const long s = static_cast<long>(block) * rate + i;
        buffer[2 * i] = static_cast<short>((s * 13) % 60000 - 30000);
        buffer[2 * i + 1] = static_cast<short>(source ? 30000 - (s * 7) % 60000 : 0);
    }
}

std::vector<std::vector<unsigned char>> ReadClip(const std::string& path)
{
    const std::string bytes = kova::test::ReadFileBytes(path);
    std::vector<std::vector<unsigned char>> frames;
    for (std::size_t at = 0; at + kFrameSize <= bytes.size(); at += kFrameSize)
        frames.emplace_back(bytes.begin() + at, bytes.begin() + at + kFrameSize);
    return frames;
}

} // namespace

static int Run(int argc, char** argv)
{
    int frames = 900;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--frames")
            frames = std::atoi(argv[i + 1]);
        else
            Fail(std::string("unknown option ") + argv[i]);
    }
    kova::bench::FindPrograms();
    kova::test::PrivateFolders folders;
    kova::test::BoardServiceOptions options;
    options.tapeSeconds = 10;
    kova::test::BoardService service(folders, options);
    if (!service.Ready())
        Fail("the board service did not start:\n" + service.ReadLog());
    const auto clip = ReadClip(service.TapePath());
    if (clip.empty())
        Fail("no clip");

    HMODULE rthal = LoadLibrary("rthal.dll");
    const auto create = rthal ? reinterpret_cast<HalDevice* (*)(int)>(GetProcAddress(rthal, "CreateDeviceObject")) : nullptr;
    HalDevice* device = create ? create(2) : nullptr;
    if (!device || !device->GetInterface(2))
        Fail("rthal did not give the KOVA device");
    auto* audio = static_cast<HalAudio*>(device->GetInterface(1));
    device->Initialize(0, 48000, 0);
    if (device->Enable(0, TRUE) != 1 || device->Play(0, frames, 0) != 1)
        Fail("the device would not play");
    audio->BeginAudio(1, 0, PullTone);

    Clock::duration busy{};
    const auto start = Clock::now();
    int underruns = 0;
    for (int n = 0; n < frames; ++n) {
        // Room first, outside the measured work.
        while (device->GetFreeFrames() <= 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto t0 = Clock::now();
        void* picture = nullptr;
        void* dv = nullptr;
        device->GetLastFrameBuffers(&picture, &dv);
        std::memcpy(dv, clip[n % clip.size()].data(), kFrameSize);
        audio->PumpAudio(PullTone);
        device->CommitFrames(FALSE);
        busy += Clock::now() - t0;
        if (device->GetQueuedFrames() == -0x10000)
            ++underruns;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const int sent = device->GetFramesPlayed();
    device->Stop();
    device->Release();
    FreeLibrary(rthal);

    const double perFrameMs = std::chrono::duration<double, std::milli>(busy).count() / frames;
    const double queueRate = 1000.0 / perFrameMs;
    std::printf("frames queued with audio: %d in %.2f s (board sent %d)\n", frames, wall, sent);
    std::printf("device time per frame:    %.3f ms (PumpAudio includes its 1 ms yield)\n", perFrameMs);
    std::printf("queue rate at that cost:  %.1f frames/s\n", queueRate);
    std::printf("board frame rate:         %.2f frames/s\n", kFrameRate);
    std::printf("headroom:                 %.1fx\n", queueRate / kFrameRate);
    std::printf("underruns reported:       %d\n", underruns);
    return 0;
}

int main(int argc, char** argv)
{
    return kova::bench::Main([&] { return Run(argc, argv); });
}
