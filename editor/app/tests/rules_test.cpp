// The editor's decisions without a display: wheel, fade keys, middle button,
// deferred open, the live latch, frame skipping, the input's sound and the
// copy of the output frame the preview, the overlay and the film strip decode.
#include "koedit/commandids.h"
#include "koedit/inputroute.h"
#include "suite/previewrules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace koedit;

namespace {

TEST(InputRoute, WheelTurnsGoToTheDeckOrTheTimeline)
{
    struct Case {
        const char* what;
        WheelState state;
        bool towards;
        WheelAction action;
        int direction;
        bool suppress;
    };
    const Case cases[] = {
        {"no active view", {false}, true, WheelAction::Framework, 0, false},
        {"batch capture", {true, true}, true, WheelAction::Framework, 0, false},
        {"already in a turn", {true, false, true}, true, WheelAction::Swallow, 0, false},
        {"deck jog towards the user", {}, true, WheelAction::DeckJog, 1, false},
        {"deck jog away", {}, false, WheelAction::DeckJog, 0, false},
        {"output: line right", {true, false, false, true}, true, WheelAction::LineStep, 1, false},
        {"right button: line left, no menu", {true, false, false, false, true}, false, WheelAction::LineStep, 0, true},
        {"board wait drops the step", {true, false, false, true, false, true}, true, WheelAction::Swallow, 1, false},
        {"board wait with the right button",
         {true, false, false, false, true, true},
         true,
         WheelAction::Swallow,
         1,
         true},
    };
    for (const Case& c : cases) {
        const WheelDecision d = RouteWheel(c.state, c.towards);
        EXPECT_EQ(d.action, c.action) << c.what;
        EXPECT_EQ(d.direction, c.direction) << c.what;
        EXPECT_EQ(d.suppressContextMenu, c.suppress) << c.what;
    }
}

TEST(InputRoute, FadeKeysMiddleButtonAndDeferredOpen)
{
    EXPECT_EQ(FadeCommandOfKey(kVkOem4, true, false), ID_FADE_IN_DEFAULT);
    EXPECT_EQ(FadeCommandOfKey(kVkOem4, true, true), ID_FADE_IN_DEFAULT);
    EXPECT_EQ(FadeCommandOfKey(kVkOem4, false, false), 0);
    EXPECT_EQ(FadeCommandOfKey(kVkOem6, true, true), ID_FADE_OUT_DEFAULT);
    EXPECT_EQ(FadeCommandOfKey(kVkOem6, true, false), 0);
    EXPECT_EQ(FadeCommandOfKey('P', true, true), 0);

    MiddleButton middle;
    EXPECT_EQ(middle.Press(true, true, false), MiddleButton::Action::None);
    EXPECT_FALSE(middle.Down());
    EXPECT_EQ(middle.Press(false, true, false), MiddleButton::Action::Scrub);
    EXPECT_EQ(middle.Press(false, true, false), MiddleButton::Action::None); // one press at a time
    middle.Release(true);
    EXPECT_TRUE(middle.Down()); // kept while the capture is busy
    middle.Release(false);
    EXPECT_EQ(middle.Press(false, true, true), MiddleButton::Action::None);
    middle.Release(false);
    EXPECT_EQ(middle.Press(false, false, true), MiddleButton::Action::DeckPlayPause);

    const std::pair<const char*, OpenTarget> names[] = {
        {"/clips/A.AVI", OpenTarget::MainTrack}, {"/x/b.wav", OpenTarget::ClipBin},
        {"p.Dvc", OpenTarget::Project},          {".avi", OpenTarget::Ignore},
        {"/x/c.mpg", OpenTarget::Ignore},        {"", OpenTarget::Ignore},
    };
    for (const auto& [name, target] : names)
        EXPECT_EQ(DeferredOpenTarget(name), target) << name;
}

TEST(PreviewRules, TheInputIsLiveAfterMoreThanFiveFramesOfAStreamWithTimecode)
{
    LiveLatch latch;
    InputState in{false, true, 7, kStreamWithTimecode, 100, true};
    bool reset = true;
    EXPECT_FALSE(latch.Check(in, &reset));
    EXPECT_FALSE(reset);
    for (DWORD n = 101; n <= 105; ++n) {
        in.monitoredFrame = n;
        EXPECT_FALSE(latch.Check(in)) << n;
    }
    in.monitoredFrame = 106;
    EXPECT_TRUE(latch.Check(in));
    in.streamFlags = 0; // stays live once latched
    EXPECT_TRUE(latch.Check(in));

    const InputState resets[] = {
        {true, true, 7, kStreamWithTimecode, 107, true},   // output
        {false, false, 7, kStreamWithTimecode, 107, true}, // no device
        {false, true, kDeckStop, 0, 107, false},           // stopped, nothing arrives
        {false, true, kDeckRewind, 0, 107, true},          // winding
    };
    for (const InputState& r : resets) {
        latch.Check(in);
        EXPECT_FALSE(latch.Check(r, &reset));
        EXPECT_TRUE(reset);
    }
    // Frames without time code never latch.
    InputState plain{false, true, 7, 0, 200, true};
    for (DWORD n = 200; n < 220; ++n) {
        plain.monitoredFrame = n;
        EXPECT_FALSE(latch.Check(plain));
    }
    // A capture starting sets the counter back to 0 while the latch counts
    // from a frame past 5 of it: the input is live at once.
    LiveLatch restarted;
    InputState counting{false, true, 7, kStreamWithTimecode, 2000, true};
    EXPECT_FALSE(restarted.Check(counting));
    counting.monitoredFrame = 0;
    EXPECT_TRUE(restarted.Check(counting));
}

TEST(PreviewRules, SkippingAndTheInputsSound)
{
    SkipCounter skip;
    std::vector<bool> passed;
    for (int i = 0; i < 6; ++i)
        passed.push_back(skip.Pass(3));
    EXPECT_EQ(passed, (std::vector<bool>{false, false, true, false, false, true}));
    EXPECT_TRUE(skip.Pass(0));
    EXPECT_TRUE(skip.Pass(-1));

    struct Case {
        BYTE status;
        BYTE flags;
        bool runs, live, timecodeChanged, plays;
    };
    const Case cases[] = {
        {7, kStreamWithTimecode, true, true, false, true},
        {21, kStreamWithTimecode, true, true, false, true},
        {8, kStreamWithTimecode, true, true, false, false},
        {7, 0, true, true, false, false},
        {7, kStreamWithTimecode, true, false, false, false},
        {kDeckStop, kStreamWithTimecode, true, true, false, true},
        {kDeckStop, kStreamWithTimecode, false, true, false, false},
        {10, kStreamWithTimecode, true, true, true, true},
        {14, kStreamWithTimecode, true, true, false, false},
    };
    for (const Case& c : cases) {
        const InputState in{false, true, c.status, c.flags, 0, c.runs};
        EXPECT_EQ(PlayInputAudio(in, c.live, c.timecodeChanged), c.plays) << int(c.status);
    }
    EXPECT_FALSE(AudioLagging(20, 10));
    EXPECT_TRUE(AudioLagging(21, 10));
    EXPECT_FALSE(AudioLagging(3, 5));
}

TEST(PreviewRules, AnOutputFrameThatMovedIsShownAndAStalledQueueIsToldAgain)
{
    struct Case {
        const char* what;
        OutputState state;
        bool show, tell;
    };
    const Case cases[] = {
        {"first", {40, 0xFFFFFFFF}, true, false},
        {"next", {41, 40}, true, false},
        {"jumped", {43, 40}, true, false},
        {"counted again from the start", {0, 40}, true, false},
        {"stalled with a queue", {40, 40, false, 43}, false, true},
        {"stalled, queue too short", {40, 40, false, 42}, false, false},
        {"stalled while paused", {40, 40, true, 50}, false, false},
    };
    for (const Case& c : cases) {
        const OutputStep step = DecideOutputFrame(c.state);
        EXPECT_EQ(step.show, c.show) << c.what;
        EXPECT_EQ(step.tellQueued, c.tell) << c.what;
    }
}

// The board's frames as a busy preview sees them, every look two or more
// frames after the last: the preview still follows the output, showing the
// frame the board sends at each look, instead of keeping the first picture
// for the rest of the play.
TEST(PreviewRules, ABusyPreviewThatSeesNoTwoFramesInARowStillFollowsTheOutput)
{
    const struct {
        DWORD frame;
        bool show;
    } seen[] = {{40, true}, {42, true}, {45, true}, {45, false}, {47, true}, {50, true}};
    DWORD last = 0xFFFFFFFF;
    for (const auto& s : seen) {
        const OutputStep step = DecideOutputFrame({s.frame, last, false, s.frame + 1});
        EXPECT_EQ(step.show, s.show) << s.frame;
        last = step.last;
    }
}

// The board's output ring as the engine feeds it: frames up to the ring's
// size less one ahead of the frame the board sends, each slot filled with
// its frame's number.
struct FedRing {
    static constexpr DWORD kSlots = 8;
    static constexpr std::size_t kNtscFrameBytes = 120000;
    std::vector<std::vector<BYTE>> frames = std::vector<std::vector<BYTE>>(kSlots, std::vector<BYTE>(kNtscFrameBytes));
    DWORD board = 0, fed = 0;

    void MoveBoardTo(DWORD frame)
    {
        board = frame;
        for (; fed < board + kSlots - 1; ++fed)
            std::memset(Slot(fed), static_cast<int>(fed % 251), kNtscFrameBytes);
    }
    BYTE* Slot(DWORD frame) { return frames[frame % kSlots].data(); }
    static bool Holds(const BYTE* frame, DWORD n)
    {
        return std::all_of(frame, frame + kNtscFrameBytes, [n](BYTE b) { return b == n % 251; });
    }
};

// The preview looks at the frame the board sends, and the board moves on
// before the copy of its slot is done (a busy machine): the copy is kept
// only while the engine cannot yet have fed that slot again, and a kept
// copy holds the frame the board sent.
TEST(PreviewRules, TheOutputFrameCopyIsDroppedOnceTheEngineMayHaveRefilledItsSlot)
{
    const struct {
        const char* what;
        DWORD moved; // frames the board sent between the look and the end of the copy
        bool kept;
    } cases[] = {
        {"the board still sends it", 0, true},
        {"the board one frame on", 1, true},
        {"two frames on: the slot holds a later frame", 2, false},
        {"a ring later", FedRing::kSlots, false},
    };
    for (const auto& c : cases) {
        FedRing ring;
        ring.MoveBoardTo(40);
        const BYTE* slot = ring.Slot(40);
        ring.MoveBoardTo(40 + c.moved);
        EXPECT_EQ(FedRing::Holds(slot, 40), c.kept) << c.what << ": the ring is fed as the engine feeds it";
        OutputFrameCopy copy;
        EXPECT_EQ(copy.Take(slot, false, 40, [&] { return ring.board; }), c.kept) << c.what;
        if (c.kept) {
            EXPECT_TRUE(FedRing::Holds(copy.Frame(), 40)) << c.what;
        }
    }
}

// The copy of a frame stays as it was while the engine feeds the ring on.
TEST(PreviewRules, ATakenOutputFrameCopyOutlivesItsSlot)
{
    FedRing ring;
    ring.MoveBoardTo(40);
    OutputFrameCopy copy;
    ASSERT_TRUE(copy.Take(ring.Slot(40), false, 40, [&] { return ring.board; }));
    ring.MoveBoardTo(40 + FedRing::kSlots);
    EXPECT_FALSE(FedRing::Holds(ring.Slot(40), 40));
    EXPECT_TRUE(FedRing::Holds(copy.Frame(), 40));
}

// The film strip and the overlay copy the frame the board sends now, and the
// engine refills the slot while it is copied (a busy machine): that copy is
// dropped and the board's newer frame taken instead, once; a second copy
// that goes the same way is dropped too.
TEST(PreviewRules, TheFrameTheBoardSendsIsTakenAgainFromItsNewerSlot)
{
    const struct {
        const char* what;
        std::vector<DWORD> moved; // frames the board sent while each slot was copied
        bool taken;
        DWORD holds; // the frame the copy holds when taken
    } cases[] = {
        {"the board still sends it", {0}, true, 40},
        {"the board one frame on", {1}, true, 40},
        {"two frames on: the newer frame is taken", {2, 0}, true, 42},
        {"a ring later, then two frames on again", {FedRing::kSlots, 2}, false, 0},
    };
    for (const auto& c : cases) {
        FedRing ring;
        ring.MoveBoardTo(40);
        std::size_t looks = 0;
        const auto slotOf = [&](DWORD frame) -> const BYTE* {
            BYTE* slot = ring.Slot(frame);
            ring.MoveBoardTo(ring.board + c.moved.at(looks++));
            return slot;
        };
        OutputFrameCopy copy;
        EXPECT_EQ(copy.TakeSent(slotOf, false, [&] { return ring.board; }), c.taken) << c.what;
        EXPECT_EQ(looks, c.moved.size()) << c.what;
        if (c.taken) {
            EXPECT_TRUE(FedRing::Holds(copy.Frame(), c.holds)) << c.what;
        }
    }
}

} // namespace
