// zrcommon on a 720 x 480 frame: compose through a varying power map and the
// area-exact mapping, each beside a memcpy of the same bytes in the same run.
// bytes_per_second counts the destination frame's bytes for every entry.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "zrcommon.h"
#include "zrloops.h"

namespace {

constexpr int kWidth = 720, kHeight = 480;

struct BmpDeleter {
    void operator()(MyBmp *bmp) const { MyBmpFree(bmp); }
};
using BmpPtr = std::unique_ptr<MyBmp, BmpDeleter>;

BmpPtr Frame(DWORD fourcc, unsigned seed)
{
    const int bits = fourcc == FOURCC_YUY2 ? 16 : 32;
    BmpPtr bmp(MyBmpAlloc(kWidth, kHeight, bits, fourcc, 2));
    std::mt19937 rng(seed);
    for (int i = 0; i < bmp->stride * bmp->height; ++i)
        bmp->pixels[i] = static_cast<std::uint8_t>(rng());
    return bmp;
}

// A soft circle wipe half-way through: weights vary from 0 to 4096 over the frame.
BmpPtr WipeMap()
{
    BmpPtr map(MyBmpAlloc(kWidth, kHeight, 16, FOURCC_PWRW, 0));
    mbpCircle(map.get(), kWidth / 2.0f, kHeight / 2.0f, 260.0f, 180.0f, 0, 1.0f, 1, 0);
    return map;
}

std::size_t FrameBytes(const MyBmp *bmp)
{
    return static_cast<std::size_t>(bmp->stride) * bmp->height;
}

void Copy(benchmark::State &state, DWORD fourcc)
{
    BmpPtr src = Frame(fourcc, 1), dst = Frame(fourcc, 2);
    for (auto _ : state) {
        std::memcpy(dst->pixels, src->pixels, FrameBytes(dst.get()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FrameBytes(dst.get())));
    state.SetItemsProcessed(state.iterations());
}

// The bytes compose reads (two frames and the map) copied into one frame: the
// memory traffic of a compose without its arithmetic.
void CopyComposeInputs(benchmark::State &state)
{
    BmpPtr a = Frame(FOURCC_YUY2, 3), b = Frame(FOURCC_YUY2, 4), dst = Frame(FOURCC_YUY2, 5), map = WipeMap();
    for (auto _ : state) {
        std::memcpy(dst->pixels, a->pixels, FrameBytes(dst.get()));
        std::memcpy(dst->pixels, b->pixels, FrameBytes(dst.get()));
        std::memcpy(dst->pixels, map->pixels, FrameBytes(dst.get()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FrameBytes(dst.get())));
    state.SetItemsProcessed(state.iterations());
}

void Compose(benchmark::State &state, DWORD fourcc, int level)
{
    if (zrcommonSetLoopLevel(level) != level) {
        state.SkipWithError("the processor does not run these loops");
        zrcommonSetLoopLevel(zrcommon::kWideVectorLoops);
        return;
    }
    BmpPtr a = Frame(fourcc, 3), b = Frame(fourcc, 4), dst = Frame(fourcc, 5), map = WipeMap();
    for (auto _ : state) {
        MyBmpCompose(a.get(), b.get(), dst.get(), map.get(), 0, 0, 1, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FrameBytes(dst.get())));
    state.SetItemsProcessed(state.iterations());
    zrcommonSetLoopLevel(zrcommon::kWideVectorLoops); // back to the processor's best
}

// A whole frame mapped at a sub-pixel offset (equal sizes) or shrunk by 7/8,
// as title placement does.
void Map(benchmark::State &state, DWORD fourcc, bool scaled)
{
    BmpPtr src = Frame(fourcc, 6), dst = Frame(fourcc, 7);
    BmpPtr power(MyBmpAlloc(kWidth, kHeight, 16, FOURCC_PWRW, 0));
    const int one = 65536;
    const int dw = scaled ? kWidth * one / 8 * 7 : (kWidth - 1) * one;
    const int dh = scaled ? kHeight * one / 8 * 7 : (kHeight - 1) * one;
    for (auto _ : state) {
        MyBmpMap(dst.get(), power.get(), one / 3, one / 5, dw, dh, src.get(), nullptr, 0, 0, scaled ? kWidth * one : dw,
                 scaled ? kHeight * one : dh, one, one, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FrameBytes(dst.get())));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(Copy, Yuy2Memcpy, FOURCC_YUY2);
BENCHMARK(CopyComposeInputs);
BENCHMARK_CAPTURE(Compose, Yuy2Wide, FOURCC_YUY2, zrcommon::kWideVectorLoops);
BENCHMARK_CAPTURE(Compose, Yuy2Vector, FOURCC_YUY2, zrcommon::kVectorLoops);
BENCHMARK_CAPTURE(Compose, Yuy2Plain, FOURCC_YUY2, zrcommon::kPlainLoops);
BENCHMARK_CAPTURE(Copy, RgbqMemcpy, FOURCC_RGBQ);
BENCHMARK_CAPTURE(Compose, RgbqWide, FOURCC_RGBQ, zrcommon::kWideVectorLoops);
BENCHMARK_CAPTURE(Compose, RgbqVector, FOURCC_RGBQ, zrcommon::kVectorLoops);
BENCHMARK_CAPTURE(Compose, RgbqPlain, FOURCC_RGBQ, zrcommon::kPlainLoops);
BENCHMARK_CAPTURE(Map, Yuy2SubPixelShift, FOURCC_YUY2, false);
BENCHMARK_CAPTURE(Map, Yuy2Shrink, FOURCC_YUY2, true);
BENCHMARK_CAPTURE(Map, RgbqSubPixelShift, FOURCC_RGBQ, false);
BENCHMARK_CAPTURE(Map, RgbqShrink, FOURCC_RGBQ, true);

} // namespace
