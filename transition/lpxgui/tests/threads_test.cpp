// The two fields of one frame drawn on two threads give the same bytes as one
// thread drawing both: compose, colour compose, mapping and shapes.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "testutil.h"

using namespace lpxtest;

namespace {

// Runs draw(field flags) for both fields, on one thread or on two at once.
void BothFields(const std::function<void(DWORD)> &draw, bool twoThreads)
{
    const DWORD even = ZRBMP_FIELD, odd = ZRBMP_FIELD | ZRBMP_ODD;
    if (!twoThreads) {
        draw(even);
        draw(odd);
        return;
    }
    std::thread worker([&] { draw(odd); });
    draw(even);
    worker.join();
}

struct Frame {
    ZrPtr a, b, power, border, out;
};

Frame MakeFrame(unsigned seed)
{
    Frame f{Make(720, 480, FOURCC_YUY2, 2), Make(720, 480, FOURCC_YUY2, 2), Make(720, 480, FOURCC_PWRW, 2),
            Make(720, 480, FOURCC_PWRW, 2), Make(720, 480, FOURCC_YUY2, 2)};
    FillRandom(f.a.get(), seed);
    FillRandom(f.b.get(), seed + 1);
    return f;
}

// The whole per-field job of a transition: clear the maps, draw shapes, map
// a picture, compose with and without a border.
void Job(Frame &f, DWORD field, int variant)
{
    ZrBmpClear(f.power.get(), field);
    ZrBmpClear(f.border.get(), field);
    switch (variant) {
    case 0:
        ZrBmpPowerRect(f.power.get(), 100.3f, 50.7f, 300.5f, 200.25f, 20, 12, field | 0x830010);
        ZrBmpCompose(f.out.get(), f.b.get(), f.power.get(), f.a.get(), field);
        break;
    case 1:
        ZrBmpPowerRect(f.border.get(), 90, 40, 320, 220, 10, 10, field | 0x30010);
        ZrBmpPowerRect(f.power.get(), 100, 50, 300, 200, 0, 0, field);
        ZrBmpComposeColor(f.out.get(), f.b.get(), f.power.get(), f.border.get(), 0x00EB8080, f.a.get(), field);
        break;
    case 2:
        ZrBmpMap(f.out.get(), f.power.get(), 10.25f, 20.5f, 400.5f, 300.75f, f.b.get(), nullptr, 0.5f, 1.5f, 400.5f,
                 300.75f, field);
        ZrBmpMap(f.out.get(), f.power.get(), 420, 20, 250, 200, f.a.get(), nullptr, 0, 0, 500, 400, field);
        ZrBmpComposeColor(f.out.get(), f.out.get(), f.power.get(), nullptr, 0x00108080, nullptr, field);
        break;
    case 3:
        ZrBmpPowerCircle(f.power.get(), 360, 240, 150, 30, 0.9f, field | ZRPOWER_SMOOTH);
        ZrBmpCompose(f.out.get(), f.b.get(), f.power.get(), f.a.get(), field);
        break;
    }
}

class TwoThreads : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(TwoThreads, SameBytesAsOneThread)
{
    const int variant = std::get<0>(GetParam()), level = std::get<1>(GetParam());
    ScopedCpuLevel cpu(level);
    Frame one = MakeFrame(7), two = MakeFrame(7);
    BothFields([&](DWORD field) { Job(one, field, variant); }, false);
    BothFields([&](DWORD field) { Job(two, field, variant); }, true);
    EXPECT_TRUE(SameBytes(one.out.get(), two.out.get()));
    EXPECT_TRUE(SameBytes(one.power.get(), two.power.get()));
    EXPECT_TRUE(SameBytes(one.border.get(), two.border.get()));
    EXPECT_FALSE(SameBytes(one.out.get(), one.a.get())) << "the job drew something";
}

INSTANTIATE_TEST_SUITE_P(Jobs, TwoThreads, testing::Combine(testing::Values(0, 1, 2, 3), testing::Values(0, 3)));

} // namespace
