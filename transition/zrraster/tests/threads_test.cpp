// Rendering titles on two threads at once gives the same bytes as on one:
// fonts, kernels, emboss, shadows, fills and placement share no working state.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "titlescene.h"

using namespace zrtest;

namespace {

std::vector<std::uint8_t> Render(const SceneOptions &options)
{
    Scene s;
    if (!RenderScene(options, s))
        return {};
    return SceneBytes(s);
}

} // namespace

TEST(ZrRasterThreads, TwoThreadsRenderTheSameBytesAsOne)
{
    const SceneOptions kinds[2] = {{true, 1, true}, {false, 2, false}};
    std::vector<std::uint8_t> alone[2];
    for (int i = 0; i < 2; ++i) {
        alone[i] = Render(kinds[i]);
        ASSERT_FALSE(alone[i].empty());
    }
    ASSERT_NE(alone[0], alone[1]);

    // Each thread renders both kinds, in opposite orders, starting together.
    constexpr int kRounds = 2;
    std::vector<std::uint8_t> results[2][2 * kRounds];
    std::latch start(2);
    auto work = [&](int thread) {
        start.arrive_and_wait();
        for (int round = 0; round < 2 * kRounds; ++round)
            results[thread][round] = Render(kinds[(round + thread) % 2]);
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    for (int thread = 0; thread < 2; ++thread)
        for (int round = 0; round < 2 * kRounds; ++round)
            EXPECT_TRUE(results[thread][round] == alone[(round + thread) % 2]) << thread << ":" << round;
}
