// The timeline window's transport on a private board: the play reaches the
// deck frame for frame, pause and stop, the frame steps and the scroll
// animations that take the entering thumbnails from the board, and the
// bounded waits.
#include "timelinewindowtest.h"

#include "avitest.h"

#include "kovacore/kovaapi.h"
#include "media/dvaudio.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace koedit {
namespace {

class TimelineTransportTest : public TimelineWindowTest {
protected:
    // A 0 .. 19, B 0 .. 19, C 0 .. 19: frame f shows source frame Source(f).
    void Load()
    {
        CMltAvi& t = Seq();
        ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 19, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 19, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipC, 0, 19, FALSE));
        ASSERT_EQ(t.GetFrameCount(), 60);
    }
    static std::size_t Source(LONG f) { return static_cast<std::size_t>(f < 20 ? f : f < 40 ? 20 + f : 40 + f); }
    LONG Current() { return Seq().GetCurrentFrame(); }
    DWORD First() { return window->Geometry().FirstFrame(); }
    // The thumbnail a full refresh renders for a cell, to compare with one
    // an animation took from the board.
    QImage Rendered(int cell)
    {
        window->Refresh(0, static_cast<LONG>(First()));
        return window->CellThumbnail(cell);
    }
};

TEST_F(TimelineTransportTest, PlaysTheTimelineToTheDeckFrameForFrame)
{
    mediatest::MakeTape(TapePath(), false, 12);
    StartBoard();
    // The deck takes a moment from RECORD PAUSE to RECORD.
    ASSERT_TRUE(KdvSetAdjustment(270, 10));
    OpenWindow(900, 400);
    Load();
    window->Refresh();
    // A recording to tape starts at the timeline's first frame wherever the
    // position stands; Backspace goes back there after it.
    Seq().SetCurrentFrame(25);
    Seq().SetSyncRec(TRUE);
    window->Play();
    ASSERT_TRUE(window->PlayJobRunning());
    // The play's end notification reaches the window, which collects it.
    ASSERT_TRUE(WaitFor([&] { return !window->PlayJobRunning(); }, 180000));
    EXPECT_EQ(Current(), 59);
    window->ReturnToPlayStart();
    EXPECT_EQ(Current(), 25);
    Screenshot("timeline-after-play.png");
    ASSERT_TRUE(KdvDeckControl(130));
    ASSERT_TRUE(kova::test::WaitUntil([] { return KdvDeckStatus() == 2; }, 60s));
    Seq().StopOutput(FALSE, 0);
    window.reset();
    VPClose();
    opened = false;
    ASSERT_TRUE(service->Stop());

    // Every frame of the timeline looks unlike the one before it, so that the
    // tape shows them in order or not at all.
    for (LONG f = 1; f < 60; ++f)
        ASSERT_FALSE(mediatest::SameVideoBlocks(source[Source(f)], source[Source(f - 1)])) << f;
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service->TapePath(), kFrameSize);
    std::size_t start = 0;
    while (start + 1 < tape.size() && !(mediatest::SameVideoBlocks(tape[start], source[0]) &&
                                        mediatest::SameVideoBlocks(tape[start + 1], source[1])))
        ++start;
    ASSERT_LE(start + 60, tape.size()) << "the deck did not record the timeline from its first frame";
    for (LONG f = 0; f < 60; ++f)
        EXPECT_TRUE(mediatest::SameVideoBlocks(tape[start + static_cast<std::size_t>(f)], source[Source(f)])) << f;
}

// Shift cues the play: before the play's job runs the board already shows
// the position's frame, without sound; the play then runs from there with
// its sound. Without the cue the board keeps what it showed. The board is
// looked at where the window asks whether the overlay preview is shown,
// right before the job starts: its last slots, since under load its count
// can stand past the last frame put there.
TEST_F(TimelineTransportTest, ACuedPlayShowsItsFirstFrameSilentlyThenPlays)
{
    StartBoard();
    OpenWindow(900, 400);
    Load();
    const auto silent = [](const mediatest::Frame& frame) {
        std::vector<std::int16_t> samples(2 * kMaxFrameSamples);
        LONG rate = 0;
        const LONG bytes = GetFrameAudio(frame.data(), samples.data(), &rate);
        EXPECT_GT(bytes, 0);
        return std::all_of(samples.begin(), samples.begin() + bytes / 2, [](std::int16_t v) { return v == 0; });
    };
    struct Case {
        const char* what;
        bool shift;
        LONG shown;
    } cases[] = {
        {"no cue: the board keeps what it showed", false, 10},
        {"Shift: the position's frame", true, 25},
    };
    for (const Case& c : cases) {
        Seq().SetCurrentFrame(10);
        window->Refresh(); // the board shows frame 10
        Seq().SetCurrentFrame(25);
        std::vector<mediatest::Frame> atStart;
        host.overlayAsked = [&] {
            const DWORD board = KdvGetPlaybackFrame();
            if (!atStart.empty())
                return;
            for (DWORD slot = board >= 7 ? board - 7 : 0; slot <= board; ++slot)
                if (const BYTE* frame = KdvGetPlaybackFrameAddr(slot))
                    atStart.emplace_back(frame, frame + kFrameSize);
        };
        if (c.shift)
            QTest::keyPress(window.get(), Qt::Key_Shift, Qt::ShiftModifier);
        window->Play();
        if (c.shift)
            QTest::keyRelease(window.get(), Qt::Key_Shift);
        host.overlayAsked = nullptr;
        const auto slotOf = [&](LONG f) {
            return std::find_if(atStart.begin(), atStart.end(), [&](const mediatest::Frame& slot) {
                return mediatest::SameVideoBlocks(slot, source[Source(f)]);
            });
        };
        EXPECT_FALSE(atStart.empty()) << c.what;
        const auto shown = slotOf(c.shown);
        EXPECT_NE(shown, atStart.end()) << c.what;
        if (c.shift && shown != atStart.end()) {
            EXPECT_TRUE(silent(*shown)) << c.what;
        }
        if (!c.shift) {
            EXPECT_EQ(slotOf(25), atStart.end()) << c.what;
        }
        ASSERT_TRUE(window->PlayJobRunning()) << c.what;
        ASSERT_TRUE(WaitFor([&] { return Current() > 40; })) << c.what;
        EXPECT_FALSE(silent(RecordingHost::BoardFrame())) << c.what << ": the play has its sound";
        ASSERT_TRUE(WaitFor([&] { return !window->PlayJobRunning(); })) << c.what;
        EXPECT_EQ(Current(), 59) << c.what;
    }
    EXPECT_TRUE(host.messages.empty());
}

// Under the overlay preview a play starts with the device's notices held
// back (the callback window is none until the output runs, then the same
// again), and a refresh or a scroll shows the current frame on the overlay.
TEST_F(TimelineTransportTest, UnderTheOverlayAPlayStartsWithoutNoticesAndRefreshesShowTheirFrame)
{
    StartBoard();
    OpenWindow(900, 400);
    Load();
    host.overlay = true;
    Seq().SetCurrentFrame(12);
    window->Refresh();
    ASSERT_FALSE(host.overlayFrames.empty());
    EXPECT_TRUE(mediatest::SameVideoBlocks(host.overlayFrames.back(), source[Source(12)]));
    const std::size_t shown = host.overlayFrames.size();
    window->ScrollRight();
    ASSERT_GT(host.overlayFrames.size(), shown);
    EXPECT_GT(Current(), 12);
    EXPECT_TRUE(mediatest::SameVideoBlocks(host.overlayFrames.back(), source[Source(Current())])) << Current();

    const HWND callback = window->Hwnd();
    SetCallbackWindowHandle(callback);
    for (const bool overlay : {false, true}) {
        host.overlay = overlay;
        window->TopFrame();
        std::atomic<bool> playing{true}, sawNone{false};
        std::thread watch([&] {
            while (playing.load())
                if (GetCallbackWindowHandle() == 0)
                    sawNone = true;
        });
        window->Play();
        // The overlay's start returns once the output runs.
        const LONG output = Seq().GetOutputState();
        playing = false;
        watch.join();
        EXPECT_EQ(sawNone.load(), overlay);
        EXPECT_EQ(GetCallbackWindowHandle(), callback);
        if (overlay) {
            EXPECT_EQ(output, 1);
        }
        ASSERT_TRUE(window->PlayJobRunning());
        window->StopCommand();
        EXPECT_FALSE(Seq().IsBusy());
    }
}

// The device's notices during a play keep the strip with the output at one
// frame a cell: the strip moves on with the play; under the overlay preview
// it stays and only the position line moves.
TEST_F(TimelineTransportTest, TheStripFollowsThePlayUnlessTheOverlayShowsIt)
{
    StartBoard();
    OpenWindow(900, 400); // one frame a cell: frames 0 .. 6 in view
    Load();
    SetCallbackWindowHandle(window->Hwnd());
    for (const bool overlay : {false, true}) {
        host.overlay = overlay;
        window->TopFrame();
        ASSERT_EQ(First(), 0u);
        const int start = window->CursorX();
        // Sampled at every turn of any event loop while the play runs, the
        // window's own waits included.
        DWORD furthest = 0;
        bool lineMoved = false;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] {
            if (!window->PlayJobRunning())
                return;
            furthest = std::max(furthest, First());
            lineMoved = lineMoved || window->CursorX() != start;
        });
        sample.start(2);
        window->Play();
        ASSERT_TRUE(WaitFor([&] { return !window->PlayJobRunning(); }));
        sample.stop();
        EXPECT_EQ(Current(), 59);
        if (overlay) {
            EXPECT_TRUE(lineMoved);
            EXPECT_EQ(furthest, 0u);
        } else {
            EXPECT_GE(furthest, 30u);
        }
    }
}

TEST_F(TimelineTransportTest, PauseStopAndFrameSteps)
{
    StartBoard();
    OpenWindow(900, 400); // one frame a cell: frames 0 .. 6 in view
    Load();
    window->Refresh();
    window->Play();
    ASSERT_TRUE(WaitFor([&] { return Current() > 5; }));
    window->Play(); // a second Play pauses
    EXPECT_TRUE(Seq().IsPaused());
    window->StopCommand();
    EXPECT_FALSE(window->PlayJobRunning());
    EXPECT_FALSE(Seq().IsBusy());
    const LONG stoppedAt = Current();
    EXPECT_GT(stoppedAt, 5);
    window->StopCommand(); // nothing runs: back to the start
    EXPECT_EQ(Current(), 0);

    // A step back at the very start does not scroll.
    window->StepPrevFrame();
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(First(), 0u);
    window->StepNextFrame();
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(window->CursorX(), window->Geometry().FrameToX(1));
    for (int n = 0; n < 5; ++n)
        window->StepNextFrame();
    ASSERT_EQ(Current(), 6);
    ASSERT_EQ(First(), 0u);
    // Past the strip's end the strip moves by one frame; the thumbnails move
    // with it and the entering one is the frame the board showed.
    const QImage second = window->CellThumbnail(1);
    window->StepNextFrame();
    EXPECT_EQ(Current(), 7);
    EXPECT_EQ(First(), 1u);
    EXPECT_EQ(window->CellThumbnail(0), second);
    const QImage entered = window->CellThumbnail(6);
    EXPECT_FALSE(entered.isNull());
    EXPECT_EQ(entered, Rendered(6));
    window->StepPrevFrame();
    EXPECT_EQ(Current(), 6);
    EXPECT_EQ(First(), 1u);
}

// A refresh, a cell scroll and a step past the strip end their wait once
// the board shows the current frame: by the time the window tells the
// overlay, the board shows that frame and the next output goes after it.
TEST_F(TimelineTransportTest, TheWaitsAfterARefreshAndAScrollEndWithTheCurrentFrameShown)
{
    StartBoard();
    OpenWindow(420, 400); // three cells
    Load();
    window->SetScale(10);
    ASSERT_EQ(window->Geometry().VisibleCells(), 3);
    struct Case {
        const char* what;
        std::function<void()> act;
        LONG current;
        DWORD first;
    };
    const std::vector<Case> cases = {
        {"refresh", [&] { window->Refresh(); }, 0, 0u},
        {"scroll right", [&] { window->ScrollRight(); }, 30, 10u},
        {"scroll left", [&] { window->ScrollLeft(); }, 0, 0u},
        {"step past the strip",
         [&] {
             window->JumpToFrame(29);
             window->StepNextFrame();
         },
         30, 10u},
    };
    for (const Case& c : cases) {
        host.overlayFrames.clear();
        c.act();
        ASSERT_EQ(Current(), c.current) << c.what;
        EXPECT_EQ(First(), c.first) << c.what;
        ASSERT_FALSE(host.overlayFrames.empty()) << c.what;
        EXPECT_TRUE(mediatest::SameVideoBlocks(host.overlayFrames.back(), source[Source(c.current)])) << c.what;
        EXPECT_EQ(Seq().GetNextOutputFrame(), KdvGetPlaybackFrame() + 1) << c.what;
    }
}

TEST_F(TimelineTransportTest, ScrollAnimationsAndPages)
{
    StartBoard();
    OpenWindow(420, 400); // three cells, the last one cut
    Load();
    window->SetScale(10);
    ASSERT_EQ(window->Geometry().VisibleCells(), 3);
    const QImage second = window->CellThumbnail(1);
    window->ScrollRight();
    EXPECT_EQ(First(), 10u);
    EXPECT_EQ(window->CellThumbnail(0), second);
    EXPECT_EQ(window->CellThumbnail(2), Rendered(2)); // frame 30, from the board
    EXPECT_LE(Distance(Mean(window->CellThumbnail(2)), MeanOfFrame(source[Source(30)])), 12);
    window->ScrollLeft();
    EXPECT_EQ(First(), 0u);
    EXPECT_EQ(window->CellThumbnail(0), Rendered(0));

    // A page is the whole cells; near the end the strip stops at the first
    // frame of the last cell.
    window->PageForward();
    EXPECT_EQ(First(), 20u);
    EXPECT_EQ(Current(), 20);
    window->PageForward();
    window->PageForward();
    EXPECT_EQ(First(), 50u);
    EXPECT_EQ(Current(), 50);
    window->PageBack();
    EXPECT_EQ(First(), 30u);
    window->EndFrame();
    EXPECT_EQ(Current(), 59);
    window->TopFrame();
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(First(), 0u);
    window->NextClip();
    EXPECT_EQ(Current(), 20);
    Screenshot("timeline-scrolled.png");
}

TEST_F(TimelineTransportTest, ThePositionSliderHoldsAPlayWhileDraggedAndScrubsToggle)
{
    StartBoard();
    OpenWindow(900, 400);
    Load();
    window->Refresh();
    // Line steps, pages and clip jumps of the slider.
    window->OnPositionScroll(1, 0, false);
    EXPECT_EQ(Current(), 1);
    window->OnPositionScroll(0, 0, false);
    EXPECT_EQ(Current(), 0);
    window->OnPositionScroll(7, 0, false);
    EXPECT_EQ(Current(), 20);
    window->OnPositionScroll(1, 0, false);
    window->OnPositionScroll(6, 0, false);
    EXPECT_EQ(Current(), 20);
    // A thumb released out of view moves the strip to it.
    window->OnPositionScroll(4, 40, false);
    EXPECT_EQ(Current(), 40);
    EXPECT_TRUE(window->Geometry().Visible(40));

    window->OnPositionScroll(4, 0, false);
    window->Play();
    ASSERT_TRUE(WaitFor([&] { return Current() > 3; }));
    window->OnPositionScroll(5, 30, true);
    EXPECT_FALSE(Seq().IsBusy()); // the drag holds the play
    window->OnPositionScroll(5, 35, true);
    EXPECT_EQ(Current(), 35);
    window->OnPositionScroll(4, 35, true);
    // The release posts Play again, which goes on from the thumb.
    ASSERT_TRUE(WaitFor([&] { return window->PlayJobRunning() && Seq().IsBusy(); }));
    EXPECT_GE(Current(), 35);
    window->StopCommand();
    EXPECT_FALSE(Seq().IsBusy());

    // The scrub job starts, and a second start ends it.
    window->ScrubStart();
    ASSERT_TRUE(WaitFor([&] { return Seq().GetScrubMode() != 0; }));
    EXPECT_EQ(Seq().GetState(), kStateScrubbing);
    window->ScrubStart();
    EXPECT_FALSE(Seq().IsBusy());
    EXPECT_FALSE(window->PlayJobRunning());
}

TEST_F(TimelineTransportTest, AHeldArrowKeepsTheStripScrollingFrameByFrame)
{
    StartBoard();
    OpenWindow(900, 400); // one frame a cell: frames 0 .. 6 in view
    Load();
    window->Refresh();
    for (int n = 0; n < 6; ++n)
        window->StepNextFrame();
    ASSERT_EQ(Current(), 6);
    ASSERT_EQ(First(), 0u);
    // Right goes down and stays down: the step past the strip's end goes
    // on, a frame of the strip at a time, until the key comes up; the
    // steps asked for meanwhile (at most seven) are still shown.
    QTest::keyPress(window.get(), Qt::Key_Right);
    window->StepNextFrame();
    ASSERT_TRUE(WaitFor([&] { return Current() >= 14; })) << Current();
    EXPECT_LE(window->PendingScroll().Pending(), ScrollRun::kMaxPending);
    QTest::keyRelease(window.get(), Qt::Key_Right);
    const LONG released = Current();
    ASSERT_TRUE(WaitFor([&] { return !window->PendingScroll().Active(); }));
    EXPECT_LE(Current() - released, ScrollRun::kMaxPending);
    EXPECT_EQ(static_cast<LONG>(First()), Current() - 6) << "the strip moved with every step";
    EXPECT_EQ(window->CellThumbnail(6), Rendered(6));
    const LONG ended = Current();
    QTest::qWait(100);
    EXPECT_EQ(Current(), ended);
}

TEST_F(TimelineTransportTest, ADragPastTheEdgeScrollsUntilThePointerIsBack)
{
    StartBoard();
    OpenWindow(420, 400); // three cells, the last one cut
    Load();
    window->SetScale(10);
    const int y = kMainY;
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(window->Geometry().FrameToX(5), y));
    QTest::mouseMove(window.get(), QPoint(window->Geometry().FrameToX(8), y));
    QTest::mouseMove(window.get(), QPoint(window->width() + 5, y));
    ASSERT_TRUE(WaitFor([&] { return First() >= 20; })) << "the strip goes on with the pointer held outside";
    QTest::mouseMove(window.get(), QPoint(window->width() / 2, y));
    ASSERT_TRUE(WaitFor([&] { return !window->PendingScroll().Active(); }));
    const DWORD stopped = First();
    EXPECT_LT(stopped, 50u);
    QTest::qWait(150);
    EXPECT_EQ(First(), stopped) << "back inside, the scroll ended";
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(window->width() / 2, y));
}

TEST_F(TimelineTransportTest, AStopThatRunsOutStopsTheOutputAndTellsOnce)
{
    StartBoard();
    OpenWindow(900, 400);
    Load();
    window->Refresh();
    window->SetStopWaitLimit(0);
    for (int round = 0; round < 2; ++round) {
        window->Play();
        ASSERT_TRUE(WaitFor([&] { return Seq().IsBusy() && Current() > 2; })) << round;
        window->StopCommand();
        EXPECT_FALSE(window->PlayJobRunning());
        // The worker ends by itself later; the window goes on meanwhile.
        ASSERT_TRUE(WaitFor([&] { return !Seq().IsBusy(); }));
    }
    EXPECT_EQ(host.messages, std::vector<std::string>{kPlaybackDidNotStop});
    window->SetStopWaitLimit(5000);
    const LONG at = Current();
    window->StepNextFrame();
    EXPECT_EQ(Current(), at + 1);
}

TEST_F(TimelineTransportTest, ABusyWordLeftByAnEndedEditorIsClear)
{
    StartBoard();
    OpenWindow(900, 400);
    Load();
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    CommonMem memory(KdvGetCommonMem());
    memory.Store(KOVA_EDITOR_BUSY_FLAG, static_cast<DWORD>(child));
    window->Refresh();
    EXPECT_FALSE(window->CellThumbnail(0).isNull());
    EXPECT_EQ(memory.Load(KOVA_EDITOR_BUSY_FLAG), 0u);
}

} // namespace
} // namespace koedit
