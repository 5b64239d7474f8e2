// Every variant of the slide, wipe and circle plug-ins rendering 720 x 480
// YUY2 frames of two fields, loaded from the Effect folder as the editor
// loads them; "fps" is frames per second. Each run walks through the frames
// of a 30-frame transition with the variant's default settings. Beside them,
// libswscale's bilinear shrink of the same frame by 7/8, the work a slide or
// stretch's whole-frame mapping is measured against.
extern "C" {
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include "transitionframe.h"
#include "transitiontest.h"

#include <memory>
#include <string>

using kova::transition_test::Picture;
using kova::transition_test::Plugin;

namespace {

constexpr int kTotal = 30;

void Render(benchmark::State& state, const Plugin* plugin, int variant)
{
    Picture a(720, 480, FOURCC_YUY2, 2), b(720, 480, FOURCC_YUY2, 2), out(720, 480, FOURCC_YUY2, 2);
    a.FillYuy2Ramp(0);
    b.FillYuy2Ramp(97);
    TransitionFrame frame;
    kova::transition_test::EditorFrame(frame, 480, kTotal, a.Bmp(), b.Bmp(), out.Bmp());
    if (!plugin->Call(variant, FC_BEGIN_RENDER, &frame)) {
        state.SkipWithError("the render run did not begin");
        return;
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        frame.current = static_cast<int>(frames++ % kTotal);
        plugin->Call(variant, FC_RENDER_FRAME, &frame);
        benchmark::DoNotOptimize(out.Bytes().data());
    }
    plugin->Call(variant, FC_END_RENDER);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void SwscaleShrink(benchmark::State& state)
{
    Picture a(720, 480, FOURCC_YUY2, 2), out(630, 420, FOURCC_YUY2, 2);
    a.FillYuy2Ramp(0);
    SwsContext* context = sws_getContext(720, 480, AV_PIX_FMT_YUYV422, 630, 420, AV_PIX_FMT_YUYV422, SWS_BILINEAR,
                                         nullptr, nullptr, nullptr);
    if (!context) {
        state.SkipWithError("libswscale would not shrink YUY2");
        return;
    }
    const std::uint8_t* source[] = {a.Line(0)};
    std::uint8_t* target[] = {out.Line(0)};
    const int sourceStride[] = {a.Bmp()->stride}, targetStride[] = {out.Bmp()->stride};
    std::int64_t frames = 0;
    for (auto _ : state) {
        sws_scale(context, source, sourceStride, 0, 480, target, targetStride);
        benchmark::DoNotOptimize(out.Bytes().data());
        ++frames;
    }
    sws_freeContext(context);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv)
{
    static std::unique_ptr<Plugin> plugins[] = {
        std::make_unique<Plugin>("slide"), std::make_unique<Plugin>("wipe"), std::make_unique<Plugin>("circle"),
    };
    for (const auto& plugin : plugins) {
        if (!plugin->Loaded())
            continue;
        std::vector<std::string> names = plugin->Names();
        for (std::size_t v = 0; v < names.size(); ++v)
            benchmark::RegisterBenchmark(names[v].c_str(), Render, plugin.get(), static_cast<int>(v))
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("libswscale bilinear shrink 720x480 to 630x420", SwscaleShrink)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
