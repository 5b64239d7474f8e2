#include "kovideo/commandrules.h"

#include "platform/ui/commandids.h"

#include <functional>
#include <map>

namespace kovideo {

namespace {

using Rule = std::function<bool(const ViewConditions&)>;

bool ListFileCommand(const ViewConditions& c)
{
    return c.playListShown && !c.serving && !c.bridge && !(c.listMode && (c.searching || c.syncRec));
}

bool InOutCommand(const ViewConditions& c) { return !c.sequence && !c.capturing && c.open; }

// An entry command of the play list outside list mode and the two
// serving modes.
bool EntryCommand(const ViewConditions& c) { return !c.listMode && !c.serving && !c.bridge && c.playListShown && c.selection; }

bool SeparateAllowed(const ViewConditions& c)
{
    const LONG a = c.current;
    return !c.listMode && !c.serving && !c.bridge && !c.searching && c.hasPath && c.in < c.out && a != 0 &&
           (c.in == 0 || a >= c.in - 1) && a <= c.out;
}

const std::map<int, Rule>& Rules()
{
    static const std::map<int, Rule> rules = {
        {ui::ID_FILE_NEW, [](const ViewConditions& c) { return !c.capturing; }},
        {ui::ID_FILE_OPEN, [](const ViewConditions& c) { return !c.capturing; }},
        {32833, InOutCommand},
        {32834, InOutCommand},
        {32835, [](const ViewConditions& c) { return InOutCommand(c) && c.out >= c.in; }},
        {32773, SeparateAllowed},
        {32774,
         [](const ViewConditions& c) {
             return !c.restartPending && !c.serving && !c.bridge && !c.searching && !c.syncRec && c.dvConnected &&
                    !c.driverBusy;
         }},
        {32776,
         [](const ViewConditions& c) {
             return !c.capturing && !c.searching && !c.syncRec && c.streamRunning && (c.fileFrameShown || c.dvConnected);
         }},
        {32777, ListFileCommand},
        {32779, ListFileCommand},
        {32792, ListFileCommand},
        {32778, [](const ViewConditions& c) { return ListFileCommand(c) && !c.capturing; }},
        {32860, [](const ViewConditions& c) { return ListFileCommand(c) && !c.capturing; }},
        {32799, [](const ViewConditions& c) { return !c.listMode && !c.serving && !c.bridge && !c.listEmpty; }},
        {ui::ID_EDIT_CUT, EntryCommand},
        {ui::ID_EDIT_COPY, EntryCommand},
        {ui::ID_EDIT_PASTE,
         [](const ViewConditions& c) {
             return !c.listMode && !c.capturing && !c.serving && !c.bridge && c.playListShown && c.clipboardHasPath;
         }},
        {32839, [](const ViewConditions& c) { return !c.listMode && !c.bridge && c.selection; }},
        {32855, [](const ViewConditions& c) { return EntryCommand(c) && !c.searching && c.canUseBoardJob; }},
        {32856,
         [](const ViewConditions& c) {
             return !c.listMode && !c.bridge && !c.searching && c.canUseBoardJob && c.playListShown && c.selection;
         }},
        {32857, [](const ViewConditions& c) { return EntryCommand(c) && !c.searching; }},
        {32790, [](const ViewConditions& c) { return c.open && !c.capturing; }},
        {32793, [](const ViewConditions& c) { return c.open; }},
        {32794, [](const ViewConditions& c) { return c.open; }},
        {32795, [](const ViewConditions& c) { return c.open; }},
        {32796, [](const ViewConditions& c) { return c.open; }},
        {32797, [](const ViewConditions& c) { return c.open; }},
        {32806, [](const ViewConditions& c) { return !c.capturing; }},
        {32809, [](const ViewConditions& c) { return !c.dvcam; }},
        {32812, [](const ViewConditions& c) { return !c.syncRec && !c.driverBusy; }},
    };
    return rules;
}

} // namespace

std::optional<bool> CommandEnabled(int id, const ViewConditions& c)
{
    const auto it = Rules().find(id);
    if (it == Rules().end())
        return std::nullopt;
    return it->second(c);
}

const std::vector<int>& ConditionalCommands()
{
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        for (const auto& [id, rule] : Rules())
            v.push_back(id);
        return v;
    }();
    return ids;
}

} // namespace kovideo
