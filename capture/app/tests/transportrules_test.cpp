// The transport and play-list button rules as tables: the clip-mark targets
// around in and out, the buttons' guards, the slider's selection, what a new
// point does to a running play, and the entry selected after a delete.
#include "kovideo/transportrules.h"

#include <gtest/gtest.h>

using namespace kovideo;

namespace {

constexpr std::optional<LONG> kEngineEnd = std::nullopt;

TEST(TransportRules, ClipMarkTargets)
{
    struct Case {
        bool sequence;
        LONG in, out, current;
        std::optional<LONG> previous, next;
    };
    const Case cases[] = {
        {false, 100, 200, 150, 100, 200},
        {false, 100, 200, 250, 200, 599},
        {false, 100, 200, 50, 0, 100},
        {false, 100, 200, 100, 0, 200}, // on the in point: neither lies before it
        {false, 100, 200, 200, 100, 599},
        {false, 0, 200, 150, 0, 200},
        {false, 100, 0, 150, 0, 599}, // an unset out lies before every frame
        {false, 0, 0, 150, kEngineEnd, kEngineEnd},
        {true, 100, 200, 150, kEngineEnd, kEngineEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sequence << " " << c.in << "-" << c.out << " at " << c.current);
        EXPECT_EQ(PreviousMarkTarget(c.sequence, c.in, c.out, c.current), c.previous);
        EXPECT_EQ(NextMarkTarget(c.sequence, c.in, c.out, c.current, 600), c.next);
    }
}

TEST(TransportRules, ButtonsWaitForTheRestartAndTheDeck)
{
    EXPECT_TRUE(TransportTaken(false, false));
    EXPECT_FALSE(TransportTaken(true, false));
    EXPECT_FALSE(TransportTaken(false, true));
}

TEST(TransportRules, SliderSelectionAndNewPoints)
{
    EXPECT_EQ(InOutSelection(10, 20), (SliderSelection{10, 20}));
    EXPECT_EQ(InOutSelection(20, 20), SliderSelection{});
    EXPECT_EQ(InOutSelection(30, 20), SliderSelection{});

    struct Case {
        bool range;
        LONG state;
        bool paused;
        PointSetSteps steps;
    };
    const Case cases[] = {
        {false, 2, false, {}},
        {true, 0, false, {true, false, false}},
        {true, 2, true, {true, true, false}},
        {true, 2, false, {true, true, true}},
        {true, 4, false, {true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepsForNewPoint(c.range, c.state, c.paused), c.steps) << c.range << " " << c.state << c.paused;
}

TEST(TransportRules, NeighbourAfterDelete)
{
    const int cases[][3] = {{0, 3, 1}, {1, 3, 2}, {2, 3, 1}, {0, 1, -1}, {3, 3, -1}, {-1, 3, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(NeighbourAfterDelete(c[0], c[1]), c[2]) << c[0] << " of " << c[1];
}

} // namespace
