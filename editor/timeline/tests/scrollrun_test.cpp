// The steps a running scroll animation still has to show: which arrivals
// add one, the limit of seven waiting, and the drag that keeps a cell
// scroll going until the pointer is back inside.
#include "koedit/scrollrun.h"

#include <gtest/gtest.h>

#include <vector>

namespace koedit {
namespace {

using Kind = ScrollRun::Kind;
using Request = ScrollRun::Request;

struct OfferCase {
    const char* what;
    Kind run;
    bool forward;
    Request request;
    bool taken;
};

TEST(ScrollRunTest, WhatARunningScrollTakes)
{
    const std::vector<OfferCase> cases = {
        {"held Right, forward frames", Kind::Frames, true, {Kind::Frames, true, false, false}, true},
        {"held Left, backward frames", Kind::Frames, false, {Kind::Frames, false, false, false}, true},
        {"wheel against the direction", Kind::Frames, true, {Kind::Frames, false, false, false}, false},
        {"Shift+Right: the engine runs it", Kind::Frames, true, {Kind::Frames, true, true, false}, false},
        {"Ctrl+wheel during frames", Kind::Frames, true, {Kind::Cells, true, false, true}, false},
        {"Ctrl+wheel down, forward cells", Kind::Cells, true, {Kind::Cells, true, false, true}, true},
        {"Ctrl+Left, backward cells", Kind::Cells, false, {Kind::Cells, false, false, true}, true},
        {"scroll command without Ctrl", Kind::Cells, true, {Kind::Cells, true, false, false}, false},
        {"Ctrl+wheel up during forward cells", Kind::Cells, true, {Kind::Cells, false, false, true}, false},
        {"plain wheel during cells", Kind::Cells, true, {Kind::Frames, true, false, false}, false},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollRun run;
        run.Start(c.run, c.forward);
        EXPECT_EQ(run.Offer(c.request), c.taken);
        EXPECT_EQ(run.Pending(), c.taken ? 2 : 1);
    }
}

TEST(ScrollRunTest, HeldKeyKeepsAtMostSevenWaitingAndEndsWhenShown)
{
    ScrollRun run;
    EXPECT_FALSE(run.Offer({Kind::Frames, true, false, false})) << "nothing runs: the step is not taken";
    run.Start(Kind::Frames, true);
    int taken = 0;
    for (int i = 0; i < 10; ++i)
        taken += run.Offer({Kind::Frames, true, false, false}) ? 1 : 0;
    EXPECT_EQ(taken, ScrollRun::kMaxPending - 1);
    EXPECT_EQ(run.Pending(), ScrollRun::kMaxPending);
    int shown = 0;
    while (run.StepDone(0))
        ++shown;
    EXPECT_EQ(shown + 1, ScrollRun::kMaxPending);
    EXPECT_FALSE(run.Active());
    EXPECT_FALSE(run.StepDone(0));
}

TEST(ScrollRunTest, DragPastTheEdgeScrollsUntilThePointerIsBack)
{
    // 2: past the right edge, 3: back inside.
    const std::vector<int> pointer = {2, 2, 2, 3};
    ScrollRun run;
    run.Start(Kind::Cells, true);
    int cells = 0;
    for (int state : pointer) {
        ++cells;
        if (!run.StepDone(state))
            break;
    }
    EXPECT_EQ(cells, 4);
    EXPECT_FALSE(run.Active());

    // A drag to the left does not keep a forward scroll going, nor any
    // frame scroll.
    run.Start(Kind::Cells, true);
    EXPECT_FALSE(run.StepDone(1));
    run.Start(Kind::Frames, true);
    EXPECT_FALSE(run.StepDone(2));

    // A Ctrl+wheel notch is the step's request: the drag adds none then.
    run.Start(Kind::Cells, false);
    ASSERT_TRUE(run.Offer({Kind::Cells, false, false, true}));
    EXPECT_TRUE(run.StepDone(1));
    EXPECT_EQ(run.Pending(), 1);
    EXPECT_TRUE(run.StepDone(1));
    EXPECT_EQ(run.Pending(), 1);
}

} // namespace
} // namespace koedit
