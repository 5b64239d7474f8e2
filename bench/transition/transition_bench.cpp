// Every variant of the slide, wipe and circle plug-ins rendering 720 x 480
// YUY2 frames of two fields, loaded from the Effect folder as the editor
// loads them; "fps" is frames per second. Each run walks through the frames
// of a 30-frame transition with the variant's default settings.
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
