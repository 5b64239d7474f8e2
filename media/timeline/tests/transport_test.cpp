// The timeline's transport against a stand-in playback ring: the previous
// and next edit point, single and repeated steps (with the queue cut back
// when the step size changes), the shuttle, and the Ex Audio preview.
#include "fakeoutput.h"
#include "timelinetest.h"

#include "media/dvaudio.h"
#include "platform/window.h"

#include <algorithm>

namespace {

using mediatest::Frame;
using timelinetest::FakeOutput;

class TransportTest : public timelinetest::TimelineTest {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        TimelineTest::SetUp();
        fake.Install();
        main = RegisterWindow("TimelineTransportMain", "", [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_COMMAND)
                heard.emplace_back(wParam, lParam);
            if (message == WM_COMMAND && wParam == kFrameShownCommand && onShown)
                onShown();
            return LRESULT{1};
        });
        ASSERT_NE(main, 0u);
        SetEngineMainWindow(main);
    }
    void TearDown() override
    {
        SetEngineMainWindow(0);
        DestroyWindow(main);
        TimelineTest::TearDown();
    }

    // Main AV: A 0-19, B 0-29, A 0-9 with a 6-frame transition between the
    // first two (frames 14-19): 54 frames, B from 14, the last entry from 44.
    // Insert AV: B 0-4 at 30.
    void LoadEdits(CMltAvi& t)
    {
        ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 19, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 29, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 9, FALSE));
        ASSERT_EQ(t.AddTransition(0, -1, 6, nullptr), 0);
        ASSERT_TRUE(t.LoadInsertEntry(clipB, 0, 4, 30));
        ASSERT_EQ(t.GetFrameCount(), 54);
    }

    // The tape frame a cursor move shows at a timeline frame: Insert AV over
    // Main AV, the side a transition shows.
    LONG TapeAt(CMltAvi& t, LONG frame)
    {
        DWORD source = 0;
        LONG entry = t.FindInsertEntryAt(frame, &source);
        std::string path;
        if (entry >= 0) {
            t.GetInsertEntryInfo(entry, &path, nullptr, nullptr, nullptr);
        } else {
            entry = t.FindMainEntryAt(frame, TRUE, &source);
            t.GetMainEntryInfo(entry, &path, nullptr, nullptr);
        }
        return static_cast<LONG>(source) + (path == clipB ? 20 : 0);
    }

    LONG LastWritten()
    {
        const std::vector<LONG> w = fake.Written();
        return w.empty() ? -1 : w.back();
    }

    FakeOutput fake;
    HWND main = 0;
    std::vector<std::pair<WPARAM, LPARAM>> heard;
    std::function<void()> onShown;
    std::string longClip;
};

TEST_F(TransportTest, EditPointsLandOnEntryTransitionAndInsertEdges)
{
    CMltAvi t;
    LoadEdits(t);
    struct Case {
        bool next;
        LONG from, to;
    } cases[] = {
        // Back: the later of the Main AV and Insert AV edges, or a transition edge between them.
        {false, 50, 44}, // the entry's start; the insert's end + 1 is earlier
        {false, 40, 35}, // the insert's end + 1 is later than B's start
        {false, 33, 30}, // inside the insert: its start
        {false, 25, 20}, // the transition's end + 1
        {false, 17, 14}, // inside the transition (held by A): its start
        {false, 5, 0},
        // On: the earliest of the next entry, the insert edge and the transition's end + 1.
        {true, 5, 14},
        {true, 15, 20},
        {true, 20, 30},
        {true, 32, 35},
        {true, 45, 53}, // the last entry: the last frame
    };
    for (const Case& c : cases) {
        t.SetCurrentFrame(c.from);
        EXPECT_EQ(c.next ? t.GoToLastFrame() : t.GoToFirstFrame(), 1) << c.from;
        EXPECT_EQ(t.GetCurrentFrame(), c.to) << c.from << (c.next ? " on" : " back");
        EXPECT_EQ(LastWritten(), TapeAt(t, c.to)) << c.from;
        mediatest::DispatchMessages();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), (std::pair<WPARAM, LPARAM>{kFrameShownCommand, c.to}));
    }
    // A jump to an entry, and past the end.
    EXPECT_EQ(t.SeekToMainEntry(1), 1);
    EXPECT_EQ(t.GetCurrentFrame(), 14);
    EXPECT_EQ(t.SeekToMainEntry(3), 0);
    t.GoToFrame(500);
    EXPECT_EQ(t.GetCurrentFrame(), 53);
    EXPECT_EQ(LastWritten(), TapeAt(t, 53));
    t.StopOutput(FALSE, 0);
    EXPECT_EQ(t.GetNextOutputFrame(), 0u);
}

TEST_F(TransportTest, SingleStepsStopAtTheEndsAndAPlayStaysStopped)
{
    CMltAvi t;
    LoadEdits(t);
    struct Case {
        LONG from, direction, to;
    } cases[] = {{0, 1, 1}, {53, 1, 53}, {0, -1, 0}, {10, -1, 9}, {31, 1, 32}};
    for (const Case& c : cases) {
        t.SetCurrentFrame(c.from);
        c.direction > 0 ? t.StepForward(0) : t.StepBackward(0);
        EXPECT_EQ(t.GetCurrentFrame(), c.to) << c.from;
        EXPECT_EQ(LastWritten(), TapeAt(t, c.to)) << c.from;
    }

    // A step without Shift during a play stops it for good.
    const HWND owner = RegisterWindow("TimelineTransportOwner", "", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    t.SetCurrentFrame(0);
    t.SetRepeat(TRUE);
    ASSERT_TRUE(t.StartJob(kJobPlay, "", 0, owner));
    ASSERT_TRUE(kova::test::WaitUntil([&] { return t.GetState() == kStatePlaying && fake.board > 10; }));
    heard.clear();
    t.StepForward(777);
    EXPECT_FALSE(t.IsBusy());
    mediatest::DispatchMessages();
    EXPECT_TRUE(std::none_of(heard.begin(), heard.end(), [](const auto& h) { return h.first == 777; }));
    t.StopOutput(FALSE, 0);
    DestroyWindow(owner);
}

TEST_F(TransportTest, ShiftStepsTakeTheKeysSizesAndCutTheQueueOnlyOnAChangeOfKeys)
{
    const std::vector<Frame> tape =
        mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("long.dv"), false, 16), 120000);
    ASSERT_GE(tape.size(), 480u);
    longClip = Folders().Path("long.avi");
    ASSERT_NE(mediatest::WriteClipFile(longClip, tape), 0u);
    CMltAvi t;
    ASSERT_TRUE(t.LoadMainEntry(longClip, 0, 479, FALSE));

    // The keys after each step shown, as a user would change them between
    // two steps; the board holds still from step 86 on until the keys go.
    struct Keys {
        bool shift, ctrl, space;
    };
    std::vector<Keys> script(85, Keys{true, false, false});
    script.insert(script.end(), 8, Keys{true, false, false}); // 90 steps of 4, then 10s
    script.push_back(Keys{true, true, false});                // Ctrl: 20
    script.push_back(Keys{false, false, false});
    std::size_t steps = 0;
    onShown = [&] {
        if (steps >= script.size())
            return;
        const Keys k = script[steps++];
        SetAsyncKeyState(VK_SHIFT, k.shift);
        SetAsyncKeyState(VK_CONTROL, k.ctrl);
        SetAsyncKeyState(VK_SPACE, k.space);
        fake.held = steps >= 86 && k.shift;
    };
    t.SetCurrentFrame(0);
    SetAsyncKeyState(VK_SHIFT, true);
    t.StepForward(0);
    ASSERT_EQ(steps, script.size());
    EXPECT_EQ(g_dvEngine.steppingIndicator, 0);

    const std::vector<LONG> written = fake.Written();
    ASSERT_EQ(written.size(), 95u);

    // 91 steps of 4 (up to 364), then 10s without a cut while the board held
    // still, then Ctrl cut the queue back to 3 ahead of the board and stepped
    // 20 from the last frame left queued.
    for (std::size_t i = 0; i < 91; ++i)
        ASSERT_EQ(written[i], LONG(4 * (i + 1))) << i;
    EXPECT_EQ(written[91], 374);
    EXPECT_EQ(written[92], 384);
    EXPECT_EQ(written[93], 394);
    EXPECT_EQ(fake.withdrawals, 2u); // Ctrl's cut, and the end on the board's frame
    const LONG kept = written[94] - 20;
    EXPECT_LT(kept, 394);
    EXPECT_EQ(kept % 4, 0);
    // The run ends on the frame the board shows, and the window hears of it.
    EXPECT_EQ(t.GetCurrentFrame(), fake.OnBoard());
    EXPECT_EQ(heard.back(), (std::pair<WPARAM, LPARAM>{kFrameShownCommand, t.GetCurrentFrame()}));
    SetAsyncKeyState(VK_SHIFT, false);
    SetAsyncKeyState(VK_CONTROL, false);
    t.StopOutput(FALSE, 0);
}

TEST_F(TransportTest, ShuttleMovesAtItsSpeedAndHaltsAtTheEnds)
{
    CMltAvi t;
    LoadEdits(t);
    const HWND owner = RegisterWindow("TimelineShuttleOwner", "", [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_COMMAND)
            heard.emplace_back(wParam, lParam);
        return LRESULT{0};
    });
    t.SetCurrentFrame(0);
    ASSERT_TRUE(t.StartJob(kJobScrub, "", 0, owner));
    ASSERT_TRUE(kova::test::WaitUntil([&] { return t.GetScrubMode() && !fake.Written().empty(); }));
    t.AdjustShuttleSpeed(9);
    // 40 frames a turn: the end on the second turn, then a halt, shown once more.
    ASSERT_TRUE(kova::test::WaitUntil([&] { return t.GetShuttleSpeed() == 0 && fake.Written().size() >= 4; }));
    t.UpdateStatusText();
    EXPECT_EQ(t.GetStatusText(), "SHUTTLE STOP");
    std::vector<LONG> written = fake.Written();
    EXPECT_EQ(written, (std::vector<LONG>{TapeAt(t, 0), TapeAt(t, 40), TapeAt(t, 53), TapeAt(t, 53)}));


    // -1/2: a frame every second turn.
    const std::size_t before = fake.Written().size();
    t.AdjustShuttleSpeed(-2);
    t.UpdateStatusText();
    EXPECT_EQ(t.GetStatusText(), "SHUTTLE -1/2");
    ASSERT_TRUE(kova::test::WaitUntil([&] { return fake.Written().size() >= before + 8; }));
    t.AdjustShuttleSpeed(0);
    written = fake.Written();
    const std::vector<LONG> halves = {TapeAt(t, 52), TapeAt(t, 52), TapeAt(t, 51), TapeAt(t, 51),
                                      TapeAt(t, 50), TapeAt(t, 50)};
    EXPECT_TRUE(std::equal(halves.begin(), halves.end(), written.begin() + static_cast<long>(before)));

    // Back at full speed to frame 0, shown there, and the speed drops to 0.
    t.AdjustShuttleSpeed(-9);
    ASSERT_TRUE(kova::test::WaitUntil([&] { return t.GetShuttleSpeed() == 0 && t.GetDisplayFrame() == 0; }));
    EXPECT_EQ(LastWritten(), TapeAt(t, 0));
    t.Stop();
    ASSERT_TRUE(kova::test::WaitUntil([&] {
        mediatest::DispatchMessages();
        return !heard.empty() && heard.back().first == kScrubEndedCommand;
    }));
    EXPECT_EQ(heard.back().second, 0);
    EXPECT_FALSE(t.GetScrubMode());
    EXPECT_EQ(t.GetCurrentFrame(), 0);
    t.StopOutput(FALSE, 0);
    DestroyWindow(owner);
}

TEST_F(TransportTest, ExAudioPreviewRepeatsThePictureWithTheEntrysSoundAtItsLevel)
{
    CMltAvi t;
    LoadEdits(t);
    ASSERT_TRUE(t.LoadExAudioEntry(0, WriteWave("tone.wav", 48000, 1000, -1000), 0, 29, 10));
    t.SetExAudioLevelsAll(0, 0, 50);
    // Nothing while no output has begun.
    t.SetCurrentFrame(20);
    t.PlayExAudioPreviewFrame(0, 0);
    EXPECT_TRUE(fake.Written().empty());

    ASSERT_EQ(t.GoToFrame(20), 1);
    struct Case {
        LONG current;
        std::int16_t left, right;
    } cases[] = {{20, 500, -500}, {45, 0, 0}};
    for (const Case& c : cases) {
        t.SetCurrentFrame(c.current);
        const std::vector<LONG> before = fake.Written();
        t.PlayExAudioPreviewFrame(0, 0);
        const std::vector<LONG> after = fake.Written();
        ASSERT_EQ(after.size(), before.size() + 1) << c.current;
        EXPECT_EQ(after.back(), TapeAt(t, 20)) << "the picture queued last, again";
        std::int16_t samples[2 * kMaxFrameSamples];
        LONG rate = 0;
        const LONG pairs = GetFrameAudio(fake.ring[(fake.queued - 1) % FakeOutput::kSlots].data(), samples, &rate) / 4;
        ASSERT_GT(pairs, 1500) << c.current;
        LONG wrong = 0;
        for (LONG i = 0; i < pairs; ++i)
            wrong += samples[2 * i] != c.left || samples[2 * i + 1] != c.right;
        EXPECT_EQ(wrong, 0) << c.current << ": " << samples[0] << "," << samples[1];
    }
    t.StopOutput(FALSE, 0);
}

} // namespace
