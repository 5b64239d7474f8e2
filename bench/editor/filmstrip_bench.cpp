// bench_editor_filmstrip [--runs N]
//
// The timeline window's film strip redrawn after a scroll: every cell's
// thumbnail rendered again from the timeline (its frame read and decoded at
// one eighth of the picture) and the board brought back to the current
// frame, on a private board service; beside it, libavcodec's DV decoder
// alone decoding the same frames at the same size (lowres 3). The best of
// N runs (5 by default) of each, and their ratio.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include "avitest.h"
#include "kova/benchboard.h"
#include "kova/benchsupport.h"
#include "kova/testsupport.h"
#include "mediatest.h"

#include "koedit/timelinewindow.h"
#include "kovacore/kovaapi.h"
#include "media/corelink.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

constexpr std::size_t kFrameSize = 120000; // NTSC
constexpr int kCells = 10;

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

// libavcodec's dvvideo decoder at one eighth of the picture.
class LowresDecoder {
public:
    LowresDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
        ctx_ = avcodec_alloc_context3(codec);
        ctx_->lowres = 3;
        ctx_->thread_count = 1;
        if (avcodec_open2(ctx_, codec, nullptr) < 0)
            kova::bench::Fail("cannot open the dvvideo decoder");
    }
    ~LowresDecoder()
    {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&ctx_);
    }
    void Decode(const mediatest::Frame& dv)
    {
        packet_->data = const_cast<std::uint8_t*>(dv.data());
        packet_->size = static_cast<int>(dv.size());
        if (avcodec_send_packet(ctx_, packet_) < 0 || avcodec_receive_frame(ctx_, frame_) < 0)
            kova::bench::Fail("libavcodec could not decode a frame");
    }

private:
    AVCodecContext* ctx_ = nullptr;
    AVPacket* packet_ = av_packet_alloc();
    AVFrame* frame_ = av_frame_alloc();
};

} // namespace

using kova::bench::Fail;

static int Run(int argc, char** argv)
{
    const int runs = kova::bench::RunsOption(argc, argv, 5, "bench_editor_filmstrip");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QApplication app(argc, argv);
    kova::bench::FindPrograms();
    kova::test::PrivateFolders folders;
    mediatest::UseStandard(false);
    kova::test::BoardService service(folders, {});
    kova::bench::OpenBoard(service);
    BindEngineToDeviceLibrary();

    const auto frames =
        mediatest::ReadFrames(mediatest::MakeTape(folders.Path("tape.dv"), false, 5, {"--scenes", "5"}), kFrameSize);
    const std::string clip = folders.Path("clip.avi");
    if (frames.size() < 150 || mediatest::WriteClipFile(clip, frames) == 0)
        Fail("cannot make the clip");
    {
        koedit::TimelineWindow window(nullptr);
        window.resize(koedit::kHeaderWidth + kCells * 120 + 16, 400);
        window.show();
        if (!window.Sequence().LoadMainEntry(clip, 0, 149, FALSE))
            Fail("cannot load the clip");
        window.Refresh();
        // One scroll by a cell, then the whole strip again, back and forth.
        DWORD first = 0;
        const double refresh = BestMilliseconds(runs, [&] {
            first = first == 0 ? 1 : 0;
            window.Refresh(0, static_cast<LONG>(first));
        });
        LowresDecoder decoder;
        const double ffmpeg = BestMilliseconds(runs, [&] {
            for (int cell = 0; cell < kCells; ++cell)
                decoder.Decode(frames[static_cast<std::size_t>(cell)]);
        });
        std::printf("The film strip of %d cells (NTSC, one frame a cell) redrawn after a scroll; best of %d runs.\n",
                    kCells, runs);
        std::printf("%-52s %8.2f ms\n", "timeline window refresh (read, decode, show)", refresh);
        std::printf("%-52s %8.2f ms\n", "libavcodec dvvideo decode alone, lowres 3", ffmpeg);
        std::printf("%-52s %8.2f\n", "  refresh time / decoder time", refresh / ffmpeg);
        window.Sequence().StopOutput(FALSE, 0);
    }
    VPClose();
    return 0;
}

int main(int argc, char** argv)
{
    return kova::bench::Main([&] { return Run(argc, argv); });
}
