// The timeline's play job and single-frame output against a stand-in
// playback ring: the board shows the sequence in order (the A side of a
// transition, Insert AV over Main AV) and holds the last frame; a repeat
// wraps; a frame that cannot be read ends the play, told with its clip;
// another program's output is left alone; and a wait for ring room that
// runs out never overwrites a frame still queued.
#include "fakeoutput.h"
#include "timelinetest.h"

#include "media/audioplayer.h"
#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <unistd.h>

namespace {

using timelinetest::FakeOutput;

class PlaybackTest : public timelinetest::TimelineTest {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        TimelineTest::SetUp();
        fake.Install();
        // Made once the ring is there: it takes the ring's length.
        timeline = std::make_unique<CMltAvi>();
        CMltAvi& t = *timeline;
        owner = RegisterWindow("TimelinePlaybackOwner", "", [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_COMMAND)
                ended.emplace_back(wParam, lParam);
            return LRESULT{0};
        });
        ASSERT_NE(owner, 0u);
        // Main AV: A 0-19, B 0-29 with a 6-frame transition (14-19), 44
        // frames; Insert AV: B 0-4 at 30.
        ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 19, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 29, FALSE));
        ASSERT_EQ(t.AddTransition(0, -1, 6, nullptr), 0);
        ASSERT_TRUE(t.LoadInsertEntry(clipB, 0, 4, 30));
        ASSERT_EQ(t.GetFrameCount(), 44);
    }
    void TearDown() override
    {
        DestroyWindow(owner);
        // A play leaves the PC sound open and idle for the next one.
        DvAudioOutClose();
        TimelineTest::TearDown();
    }
    bool WaitForEnd(WPARAM command)
    {
        return mediatest::WaitDispatching([&] {
            return std::any_of(ended.begin(), ended.end(), [command](const auto& e) { return e.first == command; });
        });
    }
    // The tape frame a play shows at a timeline frame: Insert AV over Main
    // AV, the A side of a transition.
    static LONG PlayedTape(LONG frame)
    {
        if (frame >= 30 && frame <= 34)
            return 20 + frame - 30;
        return frame < 20 ? frame : 20 + frame - 14;
    }

    FakeOutput fake;
    std::unique_ptr<CMltAvi> timeline;
    HWND owner = 0;
    std::vector<std::pair<WPARAM, LPARAM>> ended;
};

TEST_F(PlaybackTest, PlaysTheSequenceInOrderAndHoldsTheLastFrame)
{
    CMltAvi& t = *timeline;
    ChangeEngineSettings([&](EngineSettings& s) { s.outputAudioRate = 0; });
    ASSERT_TRUE(t.StartJob(kJobPlay, "", 0, owner));
    ASSERT_TRUE(WaitForEnd(kPlayEndedCommand));
    EXPECT_EQ(ended[0], (std::pair<WPARAM, LPARAM>{kPlayEndedCommand, 43}));
    EXPECT_FALSE(t.IsBusy());
    EXPECT_EQ(t.GetCurrentFrame(), 43);
    EXPECT_EQ(GetEngineSettings().outputAudioRate, 48000) << "kept for later runs";
    // The output stays begun, paused on the last frame.
    EXPECT_EQ(t.GetOutputState(), 1);
    EXPECT_EQ(fake.state, kDriverPlaybackPaused);
    const std::vector<LONG> shown = fake.Shown();
    ASSERT_EQ(shown.size(), 44u);
    for (LONG f = 0; f < 44; ++f)
        EXPECT_EQ(shown[f], PlayedTape(f)) << f;
    t.StopOutput(FALSE, 0);
    EXPECT_EQ(fake.state, kDriverIdle);
    EXPECT_EQ(t.GetNextOutputFrame(), 0u);
}

TEST_F(PlaybackTest, ARepeatWrapsToThePlayStartUntilStopped)
{
    CMltAvi& t = *timeline;
    t.SetPlayRange(5, 12);
    t.SetRepeat(TRUE);
    ASSERT_TRUE(t.StartJob(kJobPlay, "", 0, owner));
    ASSERT_TRUE(kova::test::WaitUntil([&] { return fake.Shown().size() >= 20; }));
    t.Stop();
    ASSERT_TRUE(WaitForEnd(kPlayEndedCommand));
    const std::vector<LONG> shown = fake.Shown();
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], PlayedTape(5 + static_cast<LONG>(i % 8))) << i;
    // The cursor is where the board stopped, which the window hears.
    EXPECT_EQ(PlayedTape(t.GetCurrentFrame()), fake.OnBoard());
    EXPECT_EQ(ended[0].second, t.GetCurrentFrame());
    EXPECT_EQ(fake.state, kDriverPlaybackPaused);
    t.StopOutput(FALSE, 0);
}

TEST_F(PlaybackTest, AFrameItCannotReadEndsThePlayAndSaysWhichClipAndWhy)
{
    CMltAvi& t = *timeline;
    // B loses its frames behind the open clip's back; the transition shows
    // A's, so B's first own frame (20) is the first that cannot be read.
    ASSERT_EQ(truncate(clipB.c_str(), 4096), 0);
    ASSERT_TRUE(t.StartJob(kJobPlay, "", 0, owner));
    ASSERT_TRUE(WaitForEnd(kPlayEndedCommand));
    std::vector<LONG> upToB(20);
    std::iota(upToB.begin(), upToB.end(), 0);
    EXPECT_EQ(fake.Written(), upToB);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, std::string(kTextUnusableAvi).append("\n\n").append(clipB));
    EXPECT_EQ(reports[0].cause.code, DWORD{ERROR_HANDLE_EOF});
    t.StopOutput(FALSE, 0);
}

TEST_F(PlaybackTest, AnotherProgramsOutputIsLeftAlone)
{
    CMltAvi& t = *timeline;
    fake.state = kDriverPlaying;
    EXPECT_EQ(t.QueueFrameToDevice(3), 0);
    EXPECT_TRUE(fake.Written().empty());
    EXPECT_EQ(t.GetOutputState(), 0);

    ASSERT_TRUE(t.StartJob(kJobPlay, "", 0, owner));
    ASSERT_TRUE(WaitForEnd(kPlayEndedCommand));
    EXPECT_TRUE(fake.Written().empty());
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "他のアプリケーションでハードウェアが使用されています。");
    EXPECT_EQ(DvAudioOutRate(), kDvAudioIdleRate) << "the refused play leaves the PC sound idle";
}

// A board that stopped taking frames: once the ring is full, a frame that
// finds no room within a second is dropped; none of the queued frames, nor
// the one on screen, is overwritten.
TEST_F(PlaybackTest, AWaitForRingRoomThatRunsOutWritesNothing)
{
    CMltAvi& t = *timeline;
    ASSERT_TRUE(t.LoadExAudioEntry(0, wave, 0, 9, 0));
    ASSERT_EQ(t.GoToFrame(0), 0); // no main window to answer
    fake.held = true;
    for (LONG f = 1; f < static_cast<LONG>(FakeOutput::kSlots) - 1; ++f)
        t.QueueFrameToDevice(f);
    const auto ring = fake.ring;
    const DWORD queued = fake.queued;
    ASSERT_EQ(queued, fake.board + FakeOutput::kSlots);

    const std::vector<BYTE> rendered(fake.ring[5]);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(t.QueueFrameToDevice(40), 0);
    t.OutputRenderedFrame(rendered.data(), FALSE);
    t.PlayExAudioPreviewFrame(0, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(fake.queued, queued);
    EXPECT_TRUE(fake.ring == ring);

    // Once the board moves on, the next frame goes into the freed slot.
    fake.held = false;
    EXPECT_EQ(t.QueueFrameToDevice(40), 0);
    EXPECT_EQ(fake.queued, queued + 1);
    EXPECT_EQ(fake.Written().back(), PlayedTape(40));
    t.StopOutput(FALSE, 0);
}

} // namespace
