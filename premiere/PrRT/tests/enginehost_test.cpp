// The playback engine's host on module instances of the test's own, without
// a board: the cut lists' references to the engine, what the engine's life
// marks in the module that made it, and that each module keeps its own.
#include "engine.h"
#include "enginestate.h"
#include "moduleinstance.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

// One host is carried through a table of steps, so each expectation rests on the references left
// by the steps before it. A plain release ends the engine only when it takes the count from 1 to
// 0, while a forced one ends it from any count above zero.
TEST(EngineHost, TheLastReferenceEndsTheEngineAndAForcedReleaseEndsWhateverRemains)
{
    enum class Op { kAcquire, kRelease, kForce };
    struct Step {
        Op op;
        BOOL ended;
        LONG references;
    };
    // Two acquires take two plain releases to end the engine, and a third release at zero returns
    // FALSE and leaves the count at 0 instead of going negative. The forced release then drops
    // three references at once, and repeating it ends nothing.
    const Step steps[] = {
        {Op::kAcquire, FALSE, 1}, {Op::kAcquire, FALSE, 2}, {Op::kRelease, FALSE, 1}, {Op::kRelease, TRUE, 0},
        {Op::kRelease, FALSE, 0}, {Op::kAcquire, FALSE, 1}, {Op::kAcquire, FALSE, 2}, {Op::kAcquire, FALSE, 3},
        {Op::kForce, TRUE, 0},    {Op::kForce, FALSE, 0},
    };
    RtModuleInstance module;
    RtEngineHost& host = module.engine;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& s = steps[i];
        // Stays FALSE for an acquire, which is why those rows expect FALSE.
        BOOL ended = FALSE;
        if (s.op == Op::kAcquire)
            host.Acquire(module, nullptr);
        else
            ended = host.Release(s.op == Op::kForce);
        EXPECT_EQ(ended, s.ended);
        EXPECT_EQ(host.References(), s.references);
        const bool held = s.references > 0;
        // Asserted because the thread states below are read through this pointer.
        ASSERT_EQ(host.Running() != nullptr, held);
        EXPECT_EQ(module.Prefs().tagged != FALSE, held) << "the options are tagged while the engine exists";
        EXPECT_EQ(module.Placeholders().blackDv.empty(), !held) << "the placeholders live with the engine";
        if (held) {
            // Acquired, the threads wait suspended for a pass.
            EXPECT_EQ(host.Running()->render.state.load(), kThreadStop);
            EXPECT_EQ(host.Running()->reader.state.load(), kThreadStop);
        }
    }
}

TEST(EngineHost, EachModuleKeepsItsOwnEngine)
{
    RtModuleInstance first;
    RtModuleInstance second;
    first.engine.Acquire(first, nullptr);
    ASSERT_NE(first.engine.Running(), nullptr);
    EXPECT_EQ(first.engine.Running()->module, static_cast<RtModuleContext*>(&first));
    EXPECT_EQ(second.engine.Running(), nullptr);
    EXPECT_FALSE(second.Prefs().tagged);

    second.engine.Acquire(second, nullptr);
    // Stopping gives up no reference: the release of the first engine below still returns TRUE.
    first.engine.StopService();
    EXPECT_EQ(first.engine.StopReason(), kStopUser);
    EXPECT_EQ(second.engine.StopReason(), kStopNone) << "the stop service stops only its own module's engine";

    // The first engine ends while the second is still held, so options shared between modules
    // would show up as a lost tag.
    EXPECT_TRUE(first.engine.Release(FALSE));
    EXPECT_FALSE(first.Prefs().tagged);
    EXPECT_TRUE(second.Prefs().tagged) << "another module's engine ended";
    EXPECT_TRUE(second.engine.Release(FALSE));
}

} // namespace
