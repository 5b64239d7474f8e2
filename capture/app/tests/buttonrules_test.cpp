// The view's buttons by its conditions.
#include "kovideo/buttonrules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace kovideo;

namespace {

TEST(ViewButtons, FollowTheViewsConditions)
{
    struct Case {
        const char* what;
        std::function<void(ViewConditions&, ButtonConditions&)> set;
        std::map<int, bool> expected; // the buttons that differ from the base case
    };
    // Base: a clip open, the play list shown with its middle entry selected,
    // in before out, capture allowed.
    auto base = [](ViewConditions& c, ButtonConditions& b) {
        c.open = c.playListShown = c.selection = true;
        c.listEmpty = false;
        c.in = 5;
        c.out = 9;
        b.captureAllowed = b.hasPredecessor = b.hasSuccessor = true;
    };
    const std::map<int, bool> all = {{32813, true}, {32814, true}, {32815, true}, {32827, true}, {32828, true},
                                     {32829, true}, {32830, true}, {32831, true}, {32832, true}, {32833, true},
                                     {32834, true}, {32835, true}, {32836, true}, {32837, true}, {32838, true},
                                     {32839, true}, {32840, true}, {32841, true}, {32842, true}};
    const Case cases[] = {
        {"base", [](ViewConditions&, ButtonConditions&) {}, {}},
        {"nothing open", [](ViewConditions& c, ButtonConditions&) { c.open = false; },
         {{32814, false}, {32815, false}, {32827, false}, {32828, false}, {32829, false}, {32830, false},
          {32831, false}, {32832, false}, {32833, false}, {32834, false}, {32835, false}, {32838, false}}},
        {"capturing", [](ViewConditions& c, ButtonConditions& b) { c.capturing = true; b.captureAllowed = false; },
         {{32813, false}, {32827, false}, {32828, false}, {32829, false}, {32830, false}, {32831, false},
          {32832, false}, {32833, false}, {32834, false}, {32835, false}, {32841, false}}},
        {"out before in", [](ViewConditions& c, ButtonConditions&) { c.out = 4; }, {{32835, false}}},
        {"a sequence", [](ViewConditions& c, ButtonConditions&) { c.sequence = true; },
         {{32833, false}, {32834, false}, {32835, false}, {32838, false}}},
        {"list mode", [](ViewConditions& c, ButtonConditions&) { c.listMode = true; },
         {{32836, false}, {32837, false}, {32838, false}, {32839, false}, {32842, false}}},
        {"first entry", [](ViewConditions&, ButtonConditions& b) { b.hasPredecessor = false; }, {{32836, false}}},
        {"last entry", [](ViewConditions&, ButtonConditions& b) { b.hasSuccessor = false; }, {{32837, false}}},
        {"no selection", [](ViewConditions& c, ButtonConditions&) { c.selection = false; },
         {{32836, false}, {32837, false}, {32839, false}, {32840, false}, {32842, false}}},
        {"serving the editor", [](ViewConditions& c, ButtonConditions&) { c.serving = true; },
         {{32836, false}, {32837, false}, {32838, false}, {32839, false}, {32840, false}, {32842, false}}},
        {"list hidden", [](ViewConditions& c, ButtonConditions&) { c.playListShown = false; },
         {{32836, false}, {32837, false}, {32838, false}, {32839, false}, {32840, false}, {32842, false}}},
        {"record to tape", [](ViewConditions& c, ButtonConditions&) { c.syncRec = true; }, {{32841, false}}},
        {"empty list", [](ViewConditions& c, ButtonConditions&) { c.listEmpty = true; }, {{32841, false}}},
    };
    for (const Case& test : cases) {
        ViewConditions c;
        ButtonConditions b;
        base(c, b);
        test.set(c, b);
        std::map<int, bool> expected = all;
        for (const auto& [id, on] : test.expected)
            expected[id] = on;
        EXPECT_EQ(ViewButtonStates(c, b), expected) << test.what;
    }
}

} // namespace
