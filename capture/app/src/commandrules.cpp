/*
 * Holds the conditions under which menu and key commands are enabled, as one table from command
 * number to a test on ViewConditions. CommandEnabled looks a command up and runs its test, and
 * ConditionalCommands lists the numbers that have one. The tests read nothing but the conditions
 * passed in, so the caller has to supply current values with each query. Tests shared by several
 * commands are named functions, the rest stand in the table.
 */
#include "kovideo/commandrules.h"

#include "kovideo/commandids.h"
#include "platform/ui/commandids.h"

#include <functional>
#include <map>

namespace kovideo {

namespace {

using Rule = std::function<bool(const ViewConditions&)>;

bool ListFileCommand(const ViewConditions& c)
{
    // List mode alone does not block these commands; it does so only together with a search or a
    // sync recording.
    return c.playListShown && !c.serving && !c.bridge && !(c.listMode && (c.searching || c.syncRec));
}

// ViewButtonStates applies the same condition to the In and Out buttons, so a change here belongs
// there too.
bool InOutCommand(const ViewConditions& c) { return !c.sequence && !c.capturing && c.open; }

// An entry command of the play list outside list mode and the two
// serving modes.
bool EntryCommand(const ViewConditions& c) { return !c.listMode && !c.serving && !c.bridge && c.playListShown && c.selection; }

bool SeparateAllowed(const ViewConditions& c)
{
    const LONG a = c.current;
    // The clip can be split from one frame before the in point up to the out point, but not at
    // frame 0. With in 10 and out 50 the current frame may be 9 to 50; with in 0 it may be 1 to
    // 50.
    return !c.listMode && !c.serving && !c.bridge && !c.searching && c.hasPath && c.in < c.out && a != 0 &&
           (c.in == 0 || a >= c.in - 1) && a <= c.out;
}

const std::map<int, Rule>& Rules()
{
    // Built on the first call and kept until the program ends, so references to it stay valid.
    // Each number may appear once: a map ignores a second entry with the same key.
    static const std::map<int, Rule> rules = {
        {ui::ID_FILE_NEW, [](const ViewConditions& c) { return !c.capturing; }},
        {ui::ID_FILE_OPEN, [](const ViewConditions& c) { return !c.capturing; }},
        {ID_PLAY_SET_IN, InOutCommand},
        {ID_PLAY_SET_OUT, InOutCommand},
        {ID_PLAY_SEND_IN_OUT, [](const ViewConditions& c) { return InOutCommand(c) && c.out >= c.in; }},
        {ID_EDIT_SEPARATE, SeparateAllowed},
        {ID_FILE_BATCH_CAPTURE,
         [](const ViewConditions& c) {
             return !c.restartPending && !c.serving && !c.bridge && !c.searching && !c.syncRec && c.dvConnected &&
                    !c.driverBusy;
         }},
        {ID_FILE_SAVE_STILL,
         [](const ViewConditions& c) {
             // A still needs a running stream and a picture source, either a file frame on show or
             // a connected DV device.
             return !c.capturing && !c.searching && !c.syncRec && c.streamRunning && (c.fileFrameShown || c.dvConnected);
         }},
        {ID_PLAYLIST_NEW, ListFileCommand},
        {ID_PLAYLIST_SAVE, ListFileCommand},
        {ID_PLAYLIST_SAVE_AS, ListFileCommand},
        {ID_PLAYLIST_OPEN, [](const ViewConditions& c) { return ListFileCommand(c) && !c.capturing; }},
        {ID_PLAYLIST_ADD_FILES, [](const ViewConditions& c) { return ListFileCommand(c) && !c.capturing; }},
        {ID_PLAYLIST_CLEAR,
         [](const ViewConditions& c) { return !c.listMode && !c.serving && !c.bridge && !c.listEmpty; }},
        {ui::ID_EDIT_CUT, EntryCommand},
        {ui::ID_EDIT_COPY, EntryCommand},
        {ui::ID_EDIT_PASTE,
         [](const ViewConditions& c) {
             // Pasting needs no selected entry, unlike cut and copy, but a path on the clipboard.
             return !c.listMode && !c.capturing && !c.serving && !c.bridge && c.playListShown && c.clipboardHasPath;
         }},
        {ID_LIST_DELETE, [](const ViewConditions& c) { return !c.listMode && !c.bridge && c.selection; }},
        {ID_EDIT_CREATE_AVI,
         [](const ViewConditions& c) { return EntryCommand(c) && !c.searching && c.canUseBoardJob; }},
        {ID_EDIT_CREATE_REF_AVI,
         [](const ViewConditions& c) {
             return !c.listMode && !c.bridge && !c.searching && c.canUseBoardJob && c.playListShown && c.selection;
         }},
        {ID_EDIT_DELETE_FILE, [](const ViewConditions& c) { return EntryCommand(c) && !c.searching; }},
        {ID_FILE_PROPERTIES, [](const ViewConditions& c) { return c.open && !c.capturing; }},
        {ID_SEARCH_JUMP, [](const ViewConditions& c) { return c.open; }},
        {ID_SEARCH_PREV_SCENE, [](const ViewConditions& c) { return c.open; }},
        {ID_SEARCH_NEXT_SCENE, [](const ViewConditions& c) { return c.open; }},
        {ID_SEARCH_PREV_INDEX, [](const ViewConditions& c) { return c.open; }},
        {ID_SEARCH_NEXT_INDEX, [](const ViewConditions& c) { return c.open; }},
        {ID_OPTIONS_CAPTURE_REF_AVI, [](const ViewConditions& c) { return !c.capturing; }},
        {ID_PLAY_RATE_44KHZ_16BIT, [](const ViewConditions& c) { return !c.dvcam; }},
        {ID_OPTIONS_BOARD_PROPERTIES, [](const ViewConditions& c) { return !c.syncRec && !c.driverBusy; }},
    };
    return rules;
}

} // namespace

std::optional<bool> CommandEnabled(int id, const ViewConditions& c)
{
    const auto it = Rules().find(id);
    // An empty result says that no rule exists for the command, which is not the same as disabled.
    // The caller has to keep the two apart.
    if (it == Rules().end())
        return std::nullopt;
    return it->second(c);
}

const std::vector<int>& ConditionalCommands()
{
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        // Taken from the table itself, so a new rule joins the list without further work. The map
        // yields the numbers in ascending order.
        for (const auto& [id, rule] : Rules())
            v.push_back(id);
        return v;
    }();
    return ids;
}

} // namespace kovideo
