// The view's command enabling as a table: from a state in which every
// command is enabled, each condition switched on (or off) disables exactly
// the commands whose rule names it.
#include "kovideo/commandids.h"
#include "kovideo/commandrules.h"
#include "platform/ui/commandids.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace kovideo;

namespace {

// Builds the state that the table starts from, in which no conditional command is disabled. A case
// changes this state through its change function, Disabled() turns the result into a set of
// command ids, and the test compares that set with the one in the table. A new condition that can
// disable a command must have its enabling value here, or it shows up in every case.
ViewConditions AllEnabled()
{
    // The flags not set below, such as capturing, searching or dvcam, keep the defaults of
    // ViewConditions; the cases switch them on.
    ViewConditions c;
    c.open = c.playListShown = c.selection = c.hasPath = c.canUseBoardJob = true;
    c.dvConnected = c.streamRunning = c.clipboardHasPath = true;
    // The one flag written out as false: an empty list disables ID_PLAYLIST_CLEAR.
    c.listEmpty = false;
    // In, out and current lie well apart, so that a case can move one of them across a limit
    // without touching the others: current 15 is inside 10 to 20, 9 and 8 lie just before in, and
    // 21 just after out.
    c.in = 10;
    c.out = 20;
    c.current = 15;
    return c;
}

// Asks the rule of each id in ConditionalCommands() and collects those that answer no. The result
// is dereferenced without a test, so each listed id must have a rule; an id without one gives no
// value, as the last test shows.
std::set<int> Disabled(const ViewConditions& c)
{
    std::set<int> off;
    for (int id : ConditionalCommands())
        if (!*CommandEnabled(id, c))
            off.insert(id);
    return off;
}

// The sets are compared whole, so a case fails on a command disabled in excess as well as on one
// left enabled.
TEST(CommandRules, EachConditionDisablesItsCommands)
{
    // Checked first, because a command already disabled in the starting state would turn up in the
    // cases below and hide their own effect.
    EXPECT_TRUE(Disabled(AllEnabled()).empty());
    struct Case {
        const char* name;
        std::function<void(ViewConditions&)> change;
        // The complete result for the changed state, not just what one flag adds.
        std::set<int> disabled;
    };
    // Some rules need two conditions. List mode and a search each leave ID_PLAYLIST_NEW enabled,
    // but together they disable it; a file frame gives ID_FILE_SAVE_STILL back when no DV device
    // is there. The last rows trace the limits of ID_EDIT_SEPARATE: with in at 10, frame 9 still
    // allows it and frame 8 does not, while frame 0 and in equal to out rule it out.
    const Case cases[] = {
        {"a capture runs",
         [](ViewConditions& c) { c.capturing = true; },
         {ui::ID_FILE_NEW, ui::ID_FILE_OPEN, ID_PLAY_SET_IN, ID_PLAY_SET_OUT, ID_PLAY_SEND_IN_OUT, ID_FILE_SAVE_STILL,
          ID_PLAYLIST_OPEN, ID_PLAYLIST_ADD_FILES, ui::ID_EDIT_PASTE, ID_FILE_PROPERTIES, ID_OPTIONS_CAPTURE_REF_AVI}},
        {"list mode",
         [](ViewConditions& c) { c.listMode = true; },
         {ID_EDIT_SEPARATE, ID_PLAYLIST_CLEAR, ui::ID_EDIT_CUT, ui::ID_EDIT_COPY, ui::ID_EDIT_PASTE, ID_LIST_DELETE,
          ID_EDIT_CREATE_AVI, ID_EDIT_CREATE_REF_AVI, ID_EDIT_DELETE_FILE}},
        {"list mode while a search runs",
         [](ViewConditions& c) { c.listMode = c.searching = true; },
         {ID_EDIT_SEPARATE, ID_FILE_BATCH_CAPTURE, ID_FILE_SAVE_STILL, ID_PLAYLIST_NEW, ID_PLAYLIST_OPEN,
          ID_PLAYLIST_SAVE, ID_PLAYLIST_SAVE_AS, ID_PLAYLIST_ADD_FILES, ID_PLAYLIST_CLEAR, ui::ID_EDIT_CUT,
          ui::ID_EDIT_COPY, ui::ID_EDIT_PASTE, ID_LIST_DELETE, ID_EDIT_CREATE_AVI, ID_EDIT_CREATE_REF_AVI,
          ID_EDIT_DELETE_FILE}},
        {"serving the editor",
         [](ViewConditions& c) { c.serving = true; },
         {ID_EDIT_SEPARATE, ID_FILE_BATCH_CAPTURE, ID_PLAYLIST_NEW, ID_PLAYLIST_OPEN, ID_PLAYLIST_SAVE,
          ID_PLAYLIST_SAVE_AS, ID_PLAYLIST_ADD_FILES, ID_PLAYLIST_CLEAR, ui::ID_EDIT_CUT, ui::ID_EDIT_COPY,
          ui::ID_EDIT_PASTE, ID_EDIT_CREATE_AVI, ID_EDIT_DELETE_FILE}},
        {"serving the bridge",
         [](ViewConditions& c) { c.bridge = true; },
         {ID_EDIT_SEPARATE, ID_FILE_BATCH_CAPTURE, ID_PLAYLIST_NEW, ID_PLAYLIST_OPEN, ID_PLAYLIST_SAVE,
          ID_PLAYLIST_SAVE_AS, ID_PLAYLIST_ADD_FILES, ID_PLAYLIST_CLEAR, ui::ID_EDIT_CUT, ui::ID_EDIT_COPY,
          ui::ID_EDIT_PASTE, ID_LIST_DELETE, ID_EDIT_CREATE_AVI, ID_EDIT_CREATE_REF_AVI, ID_EDIT_DELETE_FILE}},
        {"a search runs",
         [](ViewConditions& c) { c.searching = true; },
         {ID_EDIT_SEPARATE, ID_FILE_BATCH_CAPTURE, ID_FILE_SAVE_STILL, ID_EDIT_CREATE_AVI, ID_EDIT_CREATE_REF_AVI,
          ID_EDIT_DELETE_FILE}},
        {"record to tape armed",
         [](ViewConditions& c) { c.syncRec = true; },
         {ID_FILE_BATCH_CAPTURE, ID_FILE_SAVE_STILL, ID_OPTIONS_BOARD_PROPERTIES}},
        {"a preview restart pending", [](ViewConditions& c) { c.restartPending = true; }, {ID_FILE_BATCH_CAPTURE}},
        {"nothing open",
         [](ViewConditions& c) { c.open = false; },
         {ID_PLAY_SET_IN, ID_PLAY_SET_OUT, ID_PLAY_SEND_IN_OUT, ID_FILE_PROPERTIES, ID_SEARCH_JUMP,
          ID_SEARCH_PREV_SCENE, ID_SEARCH_NEXT_SCENE, ID_SEARCH_PREV_INDEX, ID_SEARCH_NEXT_INDEX}},
        {"a sequence engine",
         [](ViewConditions& c) { c.sequence = true; },
         {ID_PLAY_SET_IN, ID_PLAY_SET_OUT, ID_PLAY_SEND_IN_OUT}},
        {"the play list hidden",
         [](ViewConditions& c) { c.playListShown = false; },
         {ID_PLAYLIST_NEW, ID_PLAYLIST_OPEN, ID_PLAYLIST_SAVE, ID_PLAYLIST_SAVE_AS, ID_PLAYLIST_ADD_FILES,
          ui::ID_EDIT_CUT, ui::ID_EDIT_COPY, ui::ID_EDIT_PASTE, ID_EDIT_CREATE_AVI, ID_EDIT_CREATE_REF_AVI,
          ID_EDIT_DELETE_FILE}},
        {"no selection",
         [](ViewConditions& c) { c.selection = false; },
         {ui::ID_EDIT_CUT, ui::ID_EDIT_COPY, ID_LIST_DELETE, ID_EDIT_CREATE_AVI, ID_EDIT_CREATE_REF_AVI,
          ID_EDIT_DELETE_FILE}},
        {"the driver busy",
         [](ViewConditions& c) { c.driverBusy = true; },
         {ID_FILE_BATCH_CAPTURE, ID_OPTIONS_BOARD_PROPERTIES}},
        {"no DV device", [](ViewConditions& c) { c.dvConnected = false; }, {ID_FILE_BATCH_CAPTURE, ID_FILE_SAVE_STILL}},
        {"no DV device but a file frame",
         [](ViewConditions& c) { c.dvConnected = false, c.fileFrameShown = true; },
         {ID_FILE_BATCH_CAPTURE}},
        {"no stream", [](ViewConditions& c) { c.streamRunning = false; }, {ID_FILE_SAVE_STILL}},
        {"an empty list", [](ViewConditions& c) { c.listEmpty = true; }, {ID_PLAYLIST_CLEAR}},
        {"an empty entry clipboard", [](ViewConditions& c) { c.clipboardHasPath = false; }, {ui::ID_EDIT_PASTE}},
        {"no board job",
         [](ViewConditions& c) { c.canUseBoardJob = false; },
         {ID_EDIT_CREATE_AVI, ID_EDIT_CREATE_REF_AVI}},
        {"DVCAM", [](ViewConditions& c) { c.dvcam = true; }, {ID_PLAY_RATE_44KHZ_16BIT}},
        {"no document path", [](ViewConditions& c) { c.hasPath = false; }, {ID_EDIT_SEPARATE}},
        {"out before in",
         [](ViewConditions& c) { c.in = 20, c.out = 10, c.current = 15; },
         {ID_EDIT_SEPARATE, ID_PLAY_SEND_IN_OUT}},
        {"in equals out", [](ViewConditions& c) { c.in = c.out = 15; }, {ID_EDIT_SEPARATE}},
        {"at frame 0", [](ViewConditions& c) { c.in = 0, c.current = 0; }, {ID_EDIT_SEPARATE}},
        {"one before in", [](ViewConditions& c) { c.current = 9; }, {}},
        {"two before in", [](ViewConditions& c) { c.current = 8; }, {ID_EDIT_SEPARATE}},
        {"after out", [](ViewConditions& c) { c.current = 21; }, {ID_EDIT_SEPARATE}},
    };
    for (const Case& c : cases) {
        // A fresh state for each case, so that no change carries over into the next.
        ViewConditions state = AllEnabled();
        c.change(state);
        EXPECT_EQ(Disabled(state), c.disabled) << c.name;
    }
}

// Having no rule differs from being enabled: CommandEnabled() returns no value for these ids, and
// EXPECT_FALSE tests for that absence. A rule that answered yes would fail here.
TEST(CommandRules, AlwaysEnabledCommandsHaveNoRule)
{
    for (int id : {ID_PLAY_PAUSE,
                   ID_STOP,
                   ID_SYNC_REC,
                   ID_PLAYLIST_PLAY,
                   ID_PLAY_REPEAT,
                   ID_PLAY_TRIMMED,
                   ID_OPTIONS_SQUARE_PIXEL,
                   ID_OPTIONS_LIMIT_CAPTURE_TIME,
                   ID_OPTIONS_AUTO_NAMES,
                   ID_OPTIONS_CONFIRM_OVERWRITE,
                   ID_PLAY_RATE_48KHZ_16BIT,
                   ID_PLAY_RATE_32KHZ_16BIT,
                   ID_PLAY_RATE_32KHZ_12BIT,
                   ID_OPTIONS_STILL_SETTINGS,
                   ID_PLAY_SECOND_BACK,
                   ID_PLAY_SECOND_ON,
                   ID_DECK_PLAY,
                   ID_DECK_FAST_X20,
                   ID_DECK_PLAY_PAUSE,
                   ID_DECK_STEP_BACK})
        EXPECT_FALSE(CommandEnabled(id, AllEnabled())) << id;
}

} // namespace
