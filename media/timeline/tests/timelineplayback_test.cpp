// The timeline's playback rules on their own, over tracks drawn as plain
// spans: the edit points a jump lands on, which timeline frame a play puts
// into each ring frame and where the board's position leaves the cursor
// (repeats, the board catching up, the ring wrapping), the transport's
// words, and the size of the steps while Shift is held.
#include "media/timelineplayback.h"

#include "media/avithread.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Main AV entries (each span its frames; an overlap's frames belong to the
// earlier entry), Insert AV entries and transitions as spans.
struct Tracks final : TimelineEdges {
    LONG total = 0;
    std::vector<FrameSpan> main, insert, transitions;

    LONG FrameCount() const override { return total; }
    LONG MainCount() const override { return static_cast<LONG>(main.size()); }
    LONG MainStart(LONG entry) const override { return main[static_cast<std::size_t>(entry)].from; }
    LONG MainEntryAt(LONG frame) override
    {
        for (std::size_t i = 0; i < main.size(); ++i)
            if (main[i].to >= frame)
                return static_cast<LONG>(i);
        return -1;
    }
    LONG InsertCount() const override { return static_cast<LONG>(insert.size()); }
    FrameSpan InsertSpan(LONG entry) const override { return insert[static_cast<std::size_t>(entry)]; }
    LONG TransitionCount() const override { return static_cast<LONG>(transitions.size()); }
    FrameSpan TransitionSpan(LONG k) override { return transitions[static_cast<std::size_t>(k)]; }
    LONG TransitionAt(LONG frame) override
    {
        for (std::size_t k = 0; k < transitions.size(); ++k)
            if (transitions[k].from <= frame && frame <= transitions[k].to)
                return static_cast<LONG>(k);
        return -1;
    }
};

// Main AV 0-19, 14-43 (a transition over 14-19), 44-78, 60-79 (a transition
// over 60-78, ending next to the last frame); Insert AV 30-34 and 50-51.
Tracks Edited()
{
    Tracks t;
    t.total = 80;
    t.main = {{0, 19}, {14, 43}, {44, 78}, {60, 79}};
    t.transitions = {{14, 19}, {60, 78}};
    t.insert = {{30, 34}, {50, 51}};
    return t;
}

TEST(TimelinePlaybackTest, EditPointsTakeTheNearestEdgeOfAnyTrack)
{
    Tracks edited = Edited();
    Tracks mainOnly = edited;
    mainOnly.insert.clear();
    struct Case {
        const char* what;
        Tracks* tracks;
        LONG from;
        LONG back;
        LONG on;
    } cases[] = {
        {"inside the first entry", &edited, 5, 0, 14},
        {"inside a transition, held by A", &edited, 17, 14, 20},
        {"past a transition, B holds", &edited, 25, 20, 30},
        {"inside an insert", &edited, 32, 30, 35},
        {"after an insert, before the next entry", &edited, 40, 35, 44},
        {"the insert's end + 1 is later than the entry's start", &edited, 55, 52, 60},
        {"the next insert comes before the next entry", &edited, 48, 44, 50},
        {"on the last frame", &edited, 79, 60, 79},
        {"past the end: a transition ending next to the last frame has no end edge", &edited, 90, 60, 79},
        {"without inserts a transition's end + 1", &mainOnly, 40, 20, 44},
        {"on an entry's start", &mainOnly, 44, 44, 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTimelinePlayback::PreviousEditPoint(*c.tracks, c.from), c.back) << c.what;
        EXPECT_EQ(CTimelinePlayback::NextEditPoint(*c.tracks, c.from), c.on) << c.what;
    }
}

TEST(TimelinePlaybackTest, APlayFollowsItsPassesThroughTheRing)
{
    // Range 10-14 from 12 (unless said), fed from ring frame 100; each step
    // is a call in order: feed (the frame for a ring frame), board (where it
    // leaves the cursor), repeat (a new pass from a ring frame), resume (the
    // board caught up at a ring frame).
    enum Kind { Feed, Board, Repeat, Resume };
    struct Step {
        Kind kind;
        DWORD ring;
        LONG frame;     // fed, or shown (-1: none)
        LONG remaining; // after the step
    };
    const auto run = [](const char* what, BOOL repeat, DWORD first, std::vector<Step> steps, LONG from = 12) {
        CTimelinePlayback play;
        play.BeginPlay(10, 14, from, first);
        EXPECT_EQ(play.Remaining(), 15 - from) << what;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            const DWORD ring = first + s.ring;
            switch (s.kind) {
            case Feed:
                EXPECT_EQ(play.FrameToFeed(ring), s.frame) << what << " step " << i;
                play.Fed();
                break;
            case Board:
                EXPECT_EQ(play.FollowBoard(ring, repeat), s.frame) << what << " step " << i;
                break;
            case Repeat:
                play.QueueRepeatPass(ring);
                break;
            case Resume:
                EXPECT_EQ(play.ResumeFeedAt(ring), s.remaining > 0) << what << " step " << i;
                break;
            }
            EXPECT_EQ(play.Remaining(), s.remaining) << what << " step " << i;
        }
    };
    run("once through", FALSE, 100,
        {{Feed, 0, 12, 2}, {Feed, 1, 13, 1}, {Feed, 2, 14, 0}, {Board, 1, 13, 0}, {Board, 2, 14, 0},
         // Past the range the cursor holds its end.
         {Board, 4, 14, 0}});
    // A fresh output reports the ring frame before its first.
    run("from the range's start", FALSE, 100, {{Board, DWORD(-1), 10, 5}, {Feed, 0, 10, 4}, {Board, 0, 10, 4}}, 10);
    run("repeated, the board a pass behind the feed", TRUE, 100,
        {{Feed, 0, 12, 2}, {Feed, 1, 13, 1}, {Feed, 2, 14, 0}, {Repeat, 3, -1, 5}, {Feed, 3, 10, 4},
         {Feed, 4, 11, 3}, {Feed, 5, 12, 2}, {Feed, 6, 13, 1}, {Feed, 7, 14, 0}, {Repeat, 8, -1, 5},
         {Feed, 8, 10, 4}, {Board, 2, 14, 4}, {Board, 3, 10, 4}, {Board, 7, 14, 4}, {Board, 8, 10, 4},
         {Board, 9, 11, 4}});
    // Before the next pass is queued a repeat's cursor runs on past the end.
    run("repeated, the board past the end", TRUE, 100,
        {{Feed, 0, 12, 2}, {Feed, 1, 13, 1}, {Feed, 2, 14, 0}, {Board, 3, 15, 0}});
    run("the board overtook the feed", FALSE, 100,
        {{Feed, 0, 12, 2}, {Resume, 2, -1, 1}, {Feed, 2, 14, 0}, {Resume, 3, -1, 0}});
    run("the ring wraps", TRUE, 0xFFFFFFFEu,
        {{Feed, 0, 12, 2}, {Feed, 1, 13, 1}, {Feed, 2, 14, 0}, {Repeat, 3, -1, 5}, {Feed, 3, 10, 4},
         // The next pass lies past the wrap, the board before it.
         {Board, 1, 13, 4}, {Board, 2, 14, 4}, {Board, 3, 10, 4}});
}

TEST(TimelinePlaybackTest, AStoppedPlayLeavesTheCursorOnTheBoardsFrameInsideTheRange)
{
    struct Case {
        DWORD board; // from the first ring frame
        LONG frame;
    } cases[] = {{DWORD(-1), 10}, {0, 10}, {4, 14}, {5, 10}, {6, 11}, {12, 14}};
    for (const Case& c : cases) {
        CTimelinePlayback play;
        // 10-14 from ring frame 50, then again from 55.
        play.BeginPlay(10, 14, 10, 50);
        play.QueueRepeatPass(55);
        EXPECT_EQ(play.StoppedFrame(50 + c.board), c.frame) << static_cast<LONG>(c.board);
    }
}

TEST(TimelinePlaybackTest, StatusTextSaysTheStateAndThePause)
{
    struct Case {
        LONG state;
        BOOL paused;
        const char* text;
    } cases[] = {
        {kStatePlaying, FALSE, "PLAY"},
        {kStatePlaying, TRUE, "PLAY PAUSE"},
        {kStateCapturing, FALSE, "REC"},
        {CTimelinePlayback::kStateListCapturing, TRUE, "REC PAUSE"},
        {kStateCopying, TRUE, "STOP"},
        {kStateIdle, FALSE, "STOP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTimelinePlayback::StatusText(c.state, c.paused), c.text) << c.state << " " << c.paused;
}

TEST(TimelinePlaybackTest, ShiftStepsTakeTheirSizeFromTheKeysAndThePace)
{
    struct Case {
        const char* what;
        DWORD stepsBefore; // plain steps already taken
        LONG sizeBefore;
        bool space, ctrl;
        LONG size;
        bool changed;
    } cases[] = {
        {"plain steps start at 4", 0, 4, false, false, 4, false},
        {"the 91st step goes to 10 without a change", 90, 4, false, false, 10, false},
        {"the 90th step still 4", 89, 4, false, false, 4, false},
        {"Space: single frames", 0, 4, true, false, 1, true},
        {"Ctrl: 20", 0, 4, false, true, 20, true},
        {"Ctrl and Space: 4", 0, 4, true, true, 4, false},
        {"Ctrl and Space after Space", 0, 1, true, true, 4, true},
        {"keys let go after Space: back to the pace", 95, 1, false, false, 10, true},
        {"keys let go after Ctrl, early", 3, 20, false, false, 4, true},
        {"Ctrl and Space after the pace went to 10", 100, 10, true, true, 4, true},
    };
    for (const Case& c : cases) {
        ShiftStepPace pace;
        pace.steps = c.stepsBefore;
        pace.size = c.sizeBefore;
        EXPECT_EQ(pace.Step(c.space, c.ctrl), c.changed) << c.what;
        EXPECT_EQ(pace.size, c.size) << c.what;
        EXPECT_EQ(pace.steps, c.stepsBefore + 1) << c.what;
    }
}

} // namespace
