// Every title effect of both plug-ins drawing a 400 x 100 title on 720 x 480
// YUY2 frames through the manager, as a whole-frame element (EffCalculate)
// and field by field (EffCalculateOdd, EffCalculateEven); glimfx's effects
// also with its plain loops. Each run walks through a 30-frame title whose
// in and out phases take 15 frames each; "fps" is frames per second.
#include <benchmark/benchmark.h>

#include "fxtest.h"

#include <string>
#include <vector>

namespace {

constexpr int kLength = 30;

void Draw(benchmark::State& state, std::string name, bool yuva, bool vector)
{
    fxtest::SetVectorLoops(vector);
    fxtest::Title title(400, 100);
    fxtest::Frame frame;
    const DWORD size = EffGetParamSize(name.c_str());
    std::vector<BYTE> inBlock(size), outBlock(size);
    if (size) {
        EffGetParam(name.c_str(), inBlock.data());
        EffGetParam(name.c_str(), outBlock.data());
    }
    EffectContext c = fxtest::Context(frame, title, yuva, 160, 190);
    c.titleLength = kLength;
    c.inDuration = kLength / 2;
    c.outDuration = kLength / 2;
    c.inEffectName = c.outEffectName = name.c_str();
    c.inParams = size ? inBlock.data() : nullptr;
    c.outParams = size ? outBlock.data() : nullptr;
    EffCalculateBegin(&c);
    std::int64_t frames = 0;
    for (auto _ : state) {
        c.currentFrame = static_cast<std::int32_t>(frames++ % c.titleLength);
        if (yuva) {
            EffCalculateOdd(&c);
            EffCalculateEven(&c);
        } else {
            EffCalculate(&c);
        }
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    EffCalculateEnd(&c);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 0; EffGetTitle(i); ++i) {
        const std::string name = EffGetTitle(i);
        const bool sfx = i >= 22;
        for (bool yuva : {false, true}) {
            if (name == "Blur Dissolve" && !yuva)
                continue; // draws field-wise titles only
            for (bool vector : {true, false}) {
                if (!vector && !sfx)
                    continue; // the basic effects have no loops of their own
                const std::string label =
                    name + (yuva ? "/fields" : "/frame") + (sfx ? (vector ? "/vector" : "/plain") : "");
                benchmark::RegisterBenchmark(label.c_str(), Draw, name, yuva, vector)->Unit(benchmark::kMillisecond);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
