// Play to the board against a stand-in playback ring whose board shows one
// more queued frame each time the job looks at its count, so the job's own
// pace drives the test.
#include "avitest.h"
#include "mediatest.h"

#include "media/audioplayer.h"
#include "media/avithread.h"
#include "media/devicelink.h"
#include "platform/window.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace {

using mediatest::Frame;

constexpr DWORD kSlots = 32;

struct FakePlayback {
    std::vector<Frame> ring = std::vector<Frame>(kSlots, Frame(120000));
    std::atomic<DWORD> state{0};
    std::atomic<DWORD> board{0};
    std::atomic<DWORD> queued{0};
    std::vector<Frame> shown; // what the board put out, in order
};

FakePlayback* g_play = nullptr;

void InstallPlayback(FakePlayback& fake)
{
    g_play = &fake;
    EngineDeviceLink link = GetEngineDeviceLink();
    link.GetDmaBufferLength = []() -> DWORD { return kSlots * 120000; };
    link.KdvGetDriverState = []() -> DWORD { return g_play->state; };
    link.KdvBeginPlayback = []() -> BOOL {
        g_play->state = kDriverPlaybackBegun;
        return TRUE;
    };
    link.KdvBeginPlayback2 = link.KdvBeginPlayback;
    link.KdvStartPlayback = []() -> BOOL {
        g_play->state = kDriverPlaying;
        return TRUE;
    };
    link.KdvPausePlayback = [](BOOL pause) -> BOOL {
        g_play->state = pause ? kDriverPlaybackPaused : kDriverPlaying;
        return TRUE;
    };
    link.KdvStopPlayback = []() -> BOOL {
        g_play->state = kDriverPlaybackBegun;
        return TRUE;
    };
    link.KdvEndPlayback = []() -> BOOL {
        g_play->state = kDriverIdle;
        return TRUE;
    };
    link.KdvGetPlaybackFrame = []() -> DWORD {
        if (g_play->state == kDriverPlaying && g_play->board + 1 < g_play->queued) {
            g_play->board = g_play->board + 1;
            g_play->shown.push_back(g_play->ring[g_play->board % kSlots]);
        }
        return g_play->board;
    };
    link.KdvGetPlaybackFrameAddr = [](DWORD n) -> BYTE* { return g_play->ring[n % kSlots].data(); };
    link.KdvSetPlaybackFrame = [](DWORD frames) { g_play->queued = frames; };
    SetEngineDeviceLink(link);
}

class PlayBoardTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        MediaTest::SetUp();
        frames = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 2), 120000);
        ASSERT_GE(frames.size(), 60u);
        frames.resize(60);
        mediatest::PackTone(frames);
        path = Folders().Path("clip.avi");
        ASSERT_NE(mediatest::WriteClipFile(path, frames), 0u);
        InstallPlayback(fake);
        window = RegisterWindow("MediaPlayTest", "", [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_COMMAND) {
                commands.emplace_back(wParam, lParam);
                busyAtMessage = job && job->IsBusy();
            }
            return 0;
        });
        ASSERT_NE(window, 0u);
    }
    void TearDown() override
    {
        DestroyWindow(window);
        // A play leaves the PC sound open and idle for the next one.
        DvAudioOutClose();
        MediaTest::TearDown();
    }
    bool WaitForMessage()
    {
        return mediatest::WaitDispatching([&] { return !commands.empty(); });
    }

    FakePlayback fake;
    std::vector<Frame> frames;
    std::string path;
    HWND window = 0;
    CAVIThread* job = nullptr;
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    bool busyAtMessage = true;
};

// The picture part of a frame (the video blocks of sequence 2).
bool SamePicture(const Frame& a, const Frame& b)
{
    return std::equal(a.begin() + 24560, a.begin() + 24560 + 1200, b.begin() + 24560);
}

TEST_F(PlayBoardTest, PlaysTheRangeInOrderAndHoldsTheLastFrame)
{
    CAVIThread player;
    job = &player;
    ASSERT_TRUE(player.Open(path, FALSE));
    player.SetPlayRange(10, 40);
    ASSERT_TRUE(player.StartJob(kJobPlay, path, 0, window));
    ASSERT_TRUE(WaitForMessage());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], (std::pair<WPARAM, LPARAM>{kPlayEndedCommand, 40}));
    EXPECT_FALSE(busyAtMessage);
    EXPECT_EQ(player.GetCurrentFrame(), 40);
    // The output stays begun, paused on the last frame.
    EXPECT_EQ(player.GetOutputState(), 1);
    EXPECT_EQ(fake.state, kDriverPlaybackPaused);
    ASSERT_EQ(fake.shown.size(), 31u);
    for (std::size_t i = 0; i < fake.shown.size(); ++i)
        EXPECT_TRUE(SamePicture(fake.shown[i], frames[10 + i])) << i;
    player.StopOutput(FALSE, 0);
    EXPECT_EQ(fake.state, kDriverIdle);
}

// A clip that loses its end on disk while open: the play ends where it
// cannot read on, and says once which clip and why; a frame past the cut
// is never queued, so the board does not show what its slot held.
TEST_F(PlayBoardTest, AClipCutShortEndsThePlayAndSaysWhichClipAndWhy)
{
    struct Case {
        const char* what;
        BOOL videoOnly; // no audio chunks: nothing is read for the sound
        LONG from;
        LONG cut;      // the first frame lost
        LONG playable; // the frames the board may show before the play ends
    } cases[] = {
        {"a frame in the play", FALSE, 0, 40, 40},
        {"a frame of the preroll", TRUE, 0, 3, 0},
        // The first second's sound lies behind the cut: the play never starts.
        {"the sound of the first frame", FALSE, 10, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cutPath = Folders().Path("cut.avi");
        ChangeEngineSettings([&](EngineSettings& s) { s.videoOnly = c.videoOnly; });
        ASSERT_NE(mediatest::WriteClipFile(cutPath, frames), 0u);
        ChangeEngineSettings([](EngineSettings& s) { s.videoOnly = FALSE; });
        fake.shown.clear();
        commands.clear();
        CAVIThread player;
        job = &player;
        ASSERT_TRUE(player.Open(cutPath, FALSE));
        ASSERT_EQ(truncate(cutPath.c_str(), player.frameOffsets[c.cut] + 4), 0);
        player.SetPlayRange(c.from, 59);
        player.SetCurrentFrame(c.from);
        ASSERT_TRUE(player.StartJob(kJobPlay, cutPath, 0, window));
        ASSERT_TRUE(WaitForMessage());
        EXPECT_EQ(commands[0].first, kPlayEndedCommand);
        EXPECT_EQ(fake.shown.empty(), c.playable == 0);
        ASSERT_LE(fake.shown.size(), static_cast<std::size_t>(c.playable));
        for (std::size_t i = 0; i < fake.shown.size(); ++i)
            EXPECT_TRUE(SamePicture(fake.shown[i], frames[c.from + i])) << i;
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, kTextUnusableAvi + ("\n\n" + cutPath));
        EXPECT_EQ(reports[0].cause.code, DWORD{ERROR_HANDLE_EOF});
        // Started or not, the play leaves the PC sound idle, not at its 48000.
        EXPECT_EQ(DvAudioOutRate(), kDvAudioIdleRate);

        const DWORD queued = fake.queued;
        const CAVIThread::FrameShown past = player.ShowFrameOnDevice(c.cut + 5);
        EXPECT_EQ(past.answer, 0);
        EXPECT_EQ(past.read.code, DWORD{ERROR_HANDLE_EOF});
        EXPECT_EQ(past.read.path, cutPath);
        EXPECT_EQ(fake.queued, queued);
        EXPECT_TRUE(TakeReports().empty());
        player.StopOutput(FALSE, 0);
        job = nullptr;
    }
}

TEST_F(PlayBoardTest, AnotherProgramsOutputIsLeftAlone)
{
    CAVIThread player;
    ASSERT_TRUE(player.Open(path, FALSE));
    fake.state = kDriverPlaying;
    fake.queued = 5;
    EXPECT_EQ(player.ShowFrameOnDevice(3).answer, 0);
    EXPECT_EQ(fake.queued, 5u);
    EXPECT_EQ(player.GetOutputState(), 0);

    job = &player;
    ASSERT_TRUE(player.StartJob(kJobPlay, path, 0, window));
    ASSERT_TRUE(WaitForMessage());
    EXPECT_EQ(commands[0].first, kPlayEndedCommand);
    EXPECT_EQ(fake.queued, 5u);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "他のアプリケーションでハードウェアが使用されています。");
    EXPECT_EQ(DvAudioOutRate(), kDvAudioIdleRate) << "the refused play leaves the PC sound idle";
}

TEST_F(PlayBoardTest, SingleFramesGoToTheBoardAndTheMainWindowHears)
{
    CAVIThread player;
    ASSERT_TRUE(player.Open(path, FALSE));
    std::vector<LPARAM> heard;
    const HWND main = RegisterWindow("MediaPlayMain", "", [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_COMMAND && wParam == kFrameShownCommand)
            heard.push_back(lParam);
        return 7;
    });
    SetEngineMainWindow(main);
    EXPECT_EQ(player.ShowFrameOnDevice(12).answer, 7);
    EXPECT_EQ(player.GetOutputState(), 2);
    EXPECT_EQ(fake.state, kDriverPlaying);
    EXPECT_TRUE(SamePicture(fake.ring[fake.queued - 1], frames[12]));
    EXPECT_EQ(player.ShowFrameOnDevice(13).answer, 7);
    EXPECT_TRUE(SamePicture(fake.ring[fake.queued - 1], frames[13]));
    EXPECT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), 13);
    SetEngineMainWindow(0);
    DestroyWindow(main);
    player.StopOutput(FALSE, 0);
}

TEST_F(PlayBoardTest, GoToClampsAndScrubHaltsAtTheEnd)
{
    CAVIThread player;
    job = &player;
    ASSERT_TRUE(player.Open(path, FALSE));
    player.GoToFrame(500);
    EXPECT_EQ(player.GetCurrentFrame(), 59);
    EXPECT_TRUE(SamePicture(fake.ring[(fake.queued - 1) % kSlots], frames[59]));
    player.GoToFirstFrame();
    EXPECT_EQ(player.GetCurrentFrame(), 0);

    ASSERT_TRUE(player.StartJob(kJobScrub, path, 0, window));
    ASSERT_TRUE(kova::test::WaitUntil([&] { return player.GetScrubMode() && player.GetState() == kStateScrubbing; }));
    player.AdjustShuttleSpeed(9);
    // 40 frames a tick: the end of the 60-frame clip on the second, then a halt.
    ASSERT_TRUE(kova::test::WaitUntil([&] { return player.GetShuttleSpeed() == 0 && player.GetDisplayFrame() == 59; }));
    player.UpdateStatusText();
    EXPECT_EQ(player.GetStatusText(), "SHUTTLE STOP");
    player.AdjustShuttleSpeed(-6);
    player.UpdateStatusText();
    EXPECT_EQ(player.GetStatusText(), "SHUTTLE -x8");
    player.Stop();
    ASSERT_TRUE(WaitForMessage());
    EXPECT_EQ(commands[0].first, kScrubEndedCommand);
    EXPECT_FALSE(player.GetScrubMode());
    player.StopOutput(FALSE, 0);
}

TEST_F(PlayBoardTest, StepsAndRepeatedStepsTakeTheSizesTheKeysChoose)
{
    // 300 frames, so that a long repeat never reaches an end.
    std::vector<Frame> longer;
    for (int i = 0; i < 5; ++i)
        longer.insert(longer.end(), frames.begin(), frames.end());
    const std::string longPath = Folders().Path("long.avi");
    ASSERT_NE(mediatest::WriteClipFile(longPath, longer), 0u);
    CAVIThread player;
    ASSERT_TRUE(player.Open(longPath, FALSE));
    const auto step = [&player](LONG direction) { direction > 0 ? player.StepForward(0) : player.StepBackward(0); };

    // Single steps stop at the ends.
    struct Single {
        LONG from, direction, to;
    } singles[] = {{0, 1, 1}, {299, 1, 299}, {0, -1, 0}, {10, -1, 9}};
    for (const Single& c : singles) {
        player.SetCurrentFrame(c.from);
        step(c.direction);
        EXPECT_EQ(player.GetCurrentFrame(), c.to);
        EXPECT_TRUE(SamePicture(fake.ring[(fake.queued - 1) % kSlots], longer[c.to])) << c.from;
    }

    // Held Shift repeats. The main window hears each frame shown (sent, then
    // posted and dispatched by the step itself) and changes the keys there,
    // as a user would between two steps.
    struct Keys {
        bool shift, ctrl, space;
    };
    const std::vector<Keys>* script = nullptr;
    std::vector<LONG> shown, indicators;
    int calls = 0;
    const auto hear = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != WM_COMMAND || wParam != kFrameShownCommand || !script || calls++ % 2 != 0)
            return 1;
        shown.push_back(static_cast<LONG>(lParam));
        indicators.push_back(g_dvEngine.steppingIndicator);
        const Keys k = shown.size() <= script->size() ? (*script)[shown.size() - 1] : Keys{};
        SetAsyncKeyState(VK_SHIFT, k.shift);
        SetAsyncKeyState(VK_CONTROL, k.ctrl);
        SetAsyncKeyState(VK_SPACE, k.space);
        return 1;
    };
    const HWND main = RegisterWindow("MediaStepMain", "", hear);
    SetEngineMainWindow(main);
    const Keys shift{true, false, false}, none{false, false, false};
    std::vector<Keys> backward(85, Keys{true, false, true});
    backward.insert(backward.end(), 7, shift);
    backward.push_back(none);
    struct Repeat {
        LONG from, direction;
        std::vector<Keys> script; // the keys after each step
        std::vector<LONG> last;   // the last positions shown
    } repeats[] = {
        // 4 at first, 20 with Ctrl, 1 with Space, 4 with Space and Ctrl.
        {100, 1, {{true, true, false}, {true, false, true}, {true, true, true}, shift, none},
         {104, 124, 125, 129, 133}},
        // 1 with Space; 4 again, and 10 once 90 steps are made.
        {299, -1, backward, {198, 194, 190, 180, 170}},
    };
    for (const Repeat& r : repeats) {
        mediatest::DispatchMessages();
        player.SetCurrentFrame(r.from);
        shown.clear();
        indicators.clear();
        calls = 0;
        script = &r.script;
        SetAsyncKeyState(VK_SHIFT, true);
        step(r.direction);
        script = nullptr;
        // Each step shown, then the frame the board shows when it ended.
        ASSERT_EQ(shown.size(), r.script.size() + 1);
        EXPECT_TRUE(std::equal(r.last.begin(), r.last.end(), shown.end() - 1 - r.last.size())) << r.from;
        EXPECT_EQ(shown.back(), player.GetCurrentFrame());
        EXPECT_EQ(std::count(indicators.begin(), indicators.end() - 1, r.direction > 0 ? 1 : 2),
                  static_cast<long>(r.script.size()));
        EXPECT_EQ(g_dvEngine.steppingIndicator, 0);
    }
    SetEngineMainWindow(0);
    DestroyWindow(main);
    player.StopOutput(FALSE, 0);
}

} // namespace
