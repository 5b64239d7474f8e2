// A right click on the view: what it does in place of the menu while the
// timeline scrubs, the deck shuttles or winds under the jog, or after a turn
// of the wheel with the right button held.
#include "koedit/viewmenugate.h"

#include <gtest/gtest.h>

#include <vector>

namespace koedit {
namespace {

struct GateCase {
    const char* what;
    MenuGateState state;
    MenuGate gate;
};

TEST(ContextMenuGateTest, WhatTakesTheRightClick)
{
    const std::vector<GateCase> cases = {
        {"nothing runs", {}, MenuGate::Open},
        {"scrubbing, before all else", {true, true, 7, true, true}, MenuGate::StopScrub},
        {"shuttle mode, deck playing", {false, true, 7, false, false}, MenuGate::PauseDeck},
        {"shuttle mode, deck winding back", {false, true, 23, true, true}, MenuGate::PauseDeck},
        {"shuttle mode, deck in PAUSE", {false, true, 10, false, false}, MenuGate::Open},
        {"shuttle mode, deck in - PLAY PAUSE", {false, true, 14, false, false}, MenuGate::Open},
        {"wheel turned with the right button", {false, false, 7, true, true}, MenuGate::Swallow},
        {"jog winding", {false, false, 16, false, true}, MenuGate::EndJog},
        {"shuttle mode paused, jog winding", {false, true, 14, false, true}, MenuGate::EndJog},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ContextMenuGate(c.state), c.gate);
    }
}

} // namespace
} // namespace koedit
