// The view's command enabling as a table: from a state in which every
// command is enabled, each condition switched on (or off) disables exactly
// the commands whose rule names it.
#include "kovideo/commandrules.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace kovideo;

namespace {

ViewConditions AllEnabled()
{
    ViewConditions c;
    c.open = c.playListShown = c.selection = c.hasPath = c.canUseBoardJob = true;
    c.dvConnected = c.streamRunning = c.clipboardHasPath = true;
    c.listEmpty = false;
    c.in = 10;
    c.out = 20;
    c.current = 15;
    return c;
}

std::set<int> Disabled(const ViewConditions& c)
{
    std::set<int> off;
    for (int id : ConditionalCommands())
        if (!*CommandEnabled(id, c))
            off.insert(id);
    return off;
}

TEST(CommandRules, EachConditionDisablesItsCommands)
{
    EXPECT_TRUE(Disabled(AllEnabled()).empty());
    struct Case {
        const char* name;
        std::function<void(ViewConditions&)> change;
        std::set<int> disabled;
    };
    const Case cases[] = {
        {"a capture runs", [](ViewConditions& c) { c.capturing = true; },
         {57600, 57601, 32833, 32834, 32835, 32776, 32778, 32860, 57637, 32790, 32806}},
        {"list mode", [](ViewConditions& c) { c.listMode = true; },
         {32773, 32799, 57635, 57634, 57637, 32839, 32855, 32856, 32857}},
        {"list mode while a search runs", [](ViewConditions& c) { c.listMode = c.searching = true; },
         {32773, 32774, 32776, 32777, 32778, 32779, 32792, 32860, 32799, 57635, 57634, 57637, 32839, 32855, 32856,
          32857}},
        {"serving the editor", [](ViewConditions& c) { c.serving = true; },
         {32773, 32774, 32777, 32778, 32779, 32792, 32860, 32799, 57635, 57634, 57637, 32855, 32857}},
        {"serving the bridge", [](ViewConditions& c) { c.bridge = true; },
         {32773, 32774, 32777, 32778, 32779, 32792, 32860, 32799, 57635, 57634, 57637, 32839, 32855, 32856, 32857}},
        {"a search runs", [](ViewConditions& c) { c.searching = true; }, {32773, 32774, 32776, 32855, 32856, 32857}},
        {"record to tape armed", [](ViewConditions& c) { c.syncRec = true; }, {32774, 32776, 32812}},
        {"a preview restart pending", [](ViewConditions& c) { c.restartPending = true; }, {32774}},
        {"nothing open", [](ViewConditions& c) { c.open = false; },
         {32833, 32834, 32835, 32790, 32793, 32794, 32795, 32796, 32797}},
        {"a sequence engine", [](ViewConditions& c) { c.sequence = true; }, {32833, 32834, 32835}},
        {"the play list hidden", [](ViewConditions& c) { c.playListShown = false; },
         {32777, 32778, 32779, 32792, 32860, 57635, 57634, 57637, 32855, 32856, 32857}},
        {"no selection", [](ViewConditions& c) { c.selection = false; },
         {57635, 57634, 32839, 32855, 32856, 32857}},
        {"the driver busy", [](ViewConditions& c) { c.driverBusy = true; }, {32774, 32812}},
        {"no DV device", [](ViewConditions& c) { c.dvConnected = false; }, {32774, 32776}},
        {"no DV device but a file frame", [](ViewConditions& c) { c.dvConnected = false, c.fileFrameShown = true; },
         {32774}},
        {"no stream", [](ViewConditions& c) { c.streamRunning = false; }, {32776}},
        {"an empty list", [](ViewConditions& c) { c.listEmpty = true; }, {32799}},
        {"an empty entry clipboard", [](ViewConditions& c) { c.clipboardHasPath = false; }, {57637}},
        {"no board job", [](ViewConditions& c) { c.canUseBoardJob = false; }, {32855, 32856}},
        {"DVCAM", [](ViewConditions& c) { c.dvcam = true; }, {32809}},
        {"no document path", [](ViewConditions& c) { c.hasPath = false; }, {32773}},
        {"out before in", [](ViewConditions& c) { c.in = 20, c.out = 10, c.current = 15; }, {32773, 32835}},
        {"in equals out", [](ViewConditions& c) { c.in = c.out = 15; }, {32773}},
        {"at frame 0", [](ViewConditions& c) { c.in = 0, c.current = 0; }, {32773}},
        {"one before in", [](ViewConditions& c) { c.current = 9; }, {}},
        {"two before in", [](ViewConditions& c) { c.current = 8; }, {32773}},
        {"after out", [](ViewConditions& c) { c.current = 21; }, {32773}},
    };
    for (const Case& c : cases) {
        ViewConditions state = AllEnabled();
        c.change(state);
        EXPECT_EQ(Disabled(state), c.disabled) << c.name;
    }
}

TEST(CommandRules, AlwaysEnabledCommandsHaveNoRule)
{
    for (int id : {32814, 32815, 32825, 32841, 32800, 32861, 32801, 32803, 32804, 32805, 32808, 32810, 32811, 32802,
                   32849, 32850, 32817, 32848, 32868, 32864})
        EXPECT_FALSE(CommandEnabled(id, AllEnabled())) << id;
}

} // namespace
