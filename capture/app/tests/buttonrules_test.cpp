// The view's buttons by its conditions.
#include "kovideo/buttonrules.h"
#include "kovideo/commandids.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kovideo;

namespace {

// Each case starts from a state in which all 19 buttons are on, changes it, and names just the
// buttons that must go off. The whole map is compared, so a button wrongly left on fails the case
// just as one wrongly turned off does.
TEST(ViewButtons, FollowTheViewsConditions)
{
    struct Case {
        const char* what;
        // Takes both structs because one situation can touch both: capturing sets a view condition
        // and also withdraws captureAllowed.
        std::function<void(ViewConditions&, ButtonConditions&)> set;
        std::vector<int> off; // the buttons turned off from the base case, where all are on
    };
    // Base: a clip open, the play list shown with its middle entry selected,
    // in before out, capture allowed.
    auto base = [](ViewConditions& c, ButtonConditions& b) {
        // Fields not written here, such as capturing, listMode or serving, keep the values their
        // struct is constructed with; the "base" row proves that those values turn nothing off.
        c.open = c.playListShown = c.selection = true;
        c.listEmpty = false;
        // In 5 and out 9 are in order, so the "out before in" case needs to change only out: 4
        // lies one frame before 5.
        c.in = 5;
        c.out = 9;
        b.captureAllowed = b.hasPredecessor = b.hasSuccessor = true;
    };
    // A button added to ViewButtonStates must be added here too, since an extra key makes the maps
    // unequal.
    const std::map<int, bool> all = {{ID_CAPTURE, true},         {ID_PLAY_PAUSE, true},     {ID_STOP, true},
                                     {ID_PLAY_TOP_FRAME, true},  {ID_PLAY_PREV_CLIP, true}, {ID_PLAY_PREV_FRAME, true},
                                     {ID_PLAY_NEXT_FRAME, true}, {ID_PLAY_NEXT_CLIP, true}, {ID_PLAY_END_FRAME, true},
                                     {ID_PLAY_SET_IN, true},     {ID_PLAY_SET_OUT, true},   {ID_PLAY_SEND_IN_OUT, true},
                                     {ID_LIST_MOVE_UP, true},    {ID_LIST_MOVE_DOWN, true}, {ID_LIST_ADD, true},
                                     {ID_LIST_DELETE, true},     {ID_LIST_TRIM, true},      {ID_PLAYLIST_PLAY, true},
                                     {ID_LIST_INSERT, true}};
    // The lists also record what stays on. While capturing, pause and stop remain usable; in list
    // mode, trim stays on although the other buttons that need a selection go off.
    const Case cases[] = {
        {"base", [](ViewConditions&, ButtonConditions&) {}, {}},
        {"nothing open",
         [](ViewConditions& c, ButtonConditions&) { c.open = false; },
         {ID_PLAY_PAUSE, ID_STOP, ID_PLAY_TOP_FRAME, ID_PLAY_PREV_CLIP, ID_PLAY_PREV_FRAME, ID_PLAY_NEXT_FRAME,
          ID_PLAY_NEXT_CLIP, ID_PLAY_END_FRAME, ID_PLAY_SET_IN, ID_PLAY_SET_OUT, ID_PLAY_SEND_IN_OUT, ID_LIST_ADD}},
        {"capturing",
         [](ViewConditions& c, ButtonConditions& b) {
             c.capturing = true;
             b.captureAllowed = false;
         },
         {ID_CAPTURE, ID_PLAY_TOP_FRAME, ID_PLAY_PREV_CLIP, ID_PLAY_PREV_FRAME, ID_PLAY_NEXT_FRAME, ID_PLAY_NEXT_CLIP,
          ID_PLAY_END_FRAME, ID_PLAY_SET_IN, ID_PLAY_SET_OUT, ID_PLAY_SEND_IN_OUT, ID_PLAYLIST_PLAY}},
        {"out before in", [](ViewConditions& c, ButtonConditions&) { c.out = 4; }, {ID_PLAY_SEND_IN_OUT}},
        {"a sequence",
         [](ViewConditions& c, ButtonConditions&) { c.sequence = true; },
         {ID_PLAY_SET_IN, ID_PLAY_SET_OUT, ID_PLAY_SEND_IN_OUT, ID_LIST_ADD}},
        {"list mode",
         [](ViewConditions& c, ButtonConditions&) { c.listMode = true; },
         {ID_LIST_MOVE_UP, ID_LIST_MOVE_DOWN, ID_LIST_ADD, ID_LIST_DELETE, ID_LIST_INSERT}},
        {"first entry", [](ViewConditions&, ButtonConditions& b) { b.hasPredecessor = false; }, {ID_LIST_MOVE_UP}},
        {"last entry", [](ViewConditions&, ButtonConditions& b) { b.hasSuccessor = false; }, {ID_LIST_MOVE_DOWN}},
        {"no selection",
         [](ViewConditions& c, ButtonConditions&) { c.selection = false; },
         {ID_LIST_MOVE_UP, ID_LIST_MOVE_DOWN, ID_LIST_DELETE, ID_LIST_TRIM, ID_LIST_INSERT}},
        {"serving the editor",
         [](ViewConditions& c, ButtonConditions&) { c.serving = true; },
         {ID_LIST_MOVE_UP, ID_LIST_MOVE_DOWN, ID_LIST_ADD, ID_LIST_DELETE, ID_LIST_TRIM, ID_LIST_INSERT}},
        {"list hidden",
         [](ViewConditions& c, ButtonConditions&) { c.playListShown = false; },
         {ID_LIST_MOVE_UP, ID_LIST_MOVE_DOWN, ID_LIST_ADD, ID_LIST_DELETE, ID_LIST_TRIM, ID_LIST_INSERT}},
        {"record to tape", [](ViewConditions& c, ButtonConditions&) { c.syncRec = true; }, {ID_PLAYLIST_PLAY}},
        {"empty list", [](ViewConditions& c, ButtonConditions&) { c.listEmpty = true; }, {ID_PLAYLIST_PLAY}},
    };
    for (const Case& test : cases) {
        // Both structs are built anew for each case, so a change made by one row can't reach the
        // next.
        ViewConditions c;
        ButtonConditions b;
        base(c, b);
        test.set(c, b);
        std::map<int, bool> expected = all;
        // An id missing from the full map would be inserted here as a new key, and the comparison
        // would then fail.
        for (int id : test.off)
            expected[id] = false;
        // Map equality covers the number of keys, the keys and their values.
        EXPECT_EQ(ViewButtonStates(c, b), expected) << test.what;
    }
}

} // namespace
