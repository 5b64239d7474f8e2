// The play selectors' speed rules, the current frame's limits and the field
// render pair, without a board.
#include "fieldpair.h"
#include "fileclip.h"
#include "playcontrol.h"
#include "prrt_fixture.h"

#include <atomic>

namespace {

using prrttest::ModuleTest;

TEST(SpeedStep, FramesPerStepFromTheSpeedAndTheDirectionOfTheRange)
{
    const struct {
        LONG in, out, speed, step;
    } cases[] = {
        {0, 100, 100, 1},   {0, 100, 200, 2},  {0, 100, -300, 3}, {100, 0, 100, -1}, {100, 0, -200, -2},
        {0, 100, 4000, 32}, {0, 100, 150, 0},  {0, 100, 0, 0},    {0, 100, 50, 0},   {0, 100, 3300, 32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeedStep(c.in, c.out, c.speed), c.step) << c.in << ".." << c.out << " at " << c.speed;
}

class PlayControlTest : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        ASSERT_EQ(host->StartUp(), kPlayDone);
    }
    void TearDown() override
    {
        if (list)
            host->Close(list);
        host->ShutDown();
        ModuleTest::TearDown();
    }
    void* list = nullptr;
};

TEST_F(PlayControlTest, SpeedsThatAreNoMultipleOfOneHundredAreRefused)
{
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    EXPECT_EQ(host->Play(list, 0, 10, 150), kPlaySpeedNotSupported);
    EXPECT_EQ(host->Play(list, 0, 10, 0), kPlaySpeedNotSupported);
    LONG frame = -1;
    bool playing = true;
    host->Position(list, frame, playing);
    EXPECT_FALSE(playing);
}

TEST_F(PlayControlTest, AFilePlayedAloneTakesOnlyNormalSpeedEitherWay)
{
    const std::string path = WriteClip("alone.avi", 20);
    ASSERT_EQ(host->OpenFile(path, &list), kPlayDone);
    EXPECT_EQ(host->Play(list, 0, 10, 200), kPlaySpeedNotSupported);
    EXPECT_EQ(host->Play(list, 10, 0, -300), kPlaySpeedNotSupported);
}

TEST_F(PlayControlTest, TheCurrentFrameStaysInsideTheTimelineAndAFile)
{
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    auto& cut = *static_cast<RtCutList*>(list);
    cut.SetCurrent(-5);
    EXPECT_EQ(cut.CurrentFrame(), 0);
    cut.SetCurrent(0x10000000);
    EXPECT_EQ(cut.CurrentFrame(), 0);
    cut.SetCurrent(1234);
    EXPECT_EQ(cut.CurrentFrame(), 1234);
    host->Close(list);

    const std::string path = WriteClip("alone.avi", 20);
    ASSERT_EQ(host->OpenFile(path, &list), kPlayDone);
    auto& file = *static_cast<RtCutList*>(list);
    file.SetCurrent(500);
    EXPECT_EQ(file.CurrentFrame(), 19) << "the end of the file's last frame";
}

TEST(FieldPair, BothHalvesRunForEveryJobAndTheCallerWaitsForThem)
{
    RtFieldPair pair;
    struct Count {
        std::atomic<int> calls[2]{};
    } count;
    for (int job = 0; job < 50; ++job)
        pair.Run(
            kFieldBlend,
            [](void* a, int field) {
                auto& c = *static_cast<Count*>(a);
                std::this_thread::sleep_for(std::chrono::microseconds(field == 0 ? 200 : 0));
                ++c.calls[field];
            },
            &count);
    EXPECT_EQ(count.calls[0].load(), 50);
    EXPECT_EQ(count.calls[1].load(), 50);
}

TEST(FieldPair, TheFieldFilterOnTheTwoThreadsEqualsItDoneInTurn)
{
    constexpr LONG width = 8, height = 6, line = width * 2;
    std::vector<BYTE> src(line * height), threaded(src.size()), inTurn(src.size());
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<BYTE>(i * 37 + 11);
    RtFieldPair pair;
    struct Job {
        const BYTE* src;
        BYTE* dst;
    } job{src.data(), threaded.data()};
    pair.Run(
        kFieldObject,
        [](void* a, int field) {
            auto& j = *static_cast<Job*>(a);
            FilterFieldPlain(field, j.src, j.dst, line, height);
        },
        &job);
    FilterFieldPlain(0, src.data(), inTurn.data(), line, height);
    FilterFieldPlain(1, src.data(), inTurn.data(), line, height);
    EXPECT_EQ(threaded, inTurn);
}

} // namespace
