#include "kovideo/buttonrules.h"

namespace kovideo {

std::map<int, bool> ViewButtonStates(const ViewConditions& c, const ButtonConditions& b)
{
    std::map<int, bool> states;
    states[32813] = b.captureAllowed;
    states[32814] = states[32815] = c.open;
    for (int id = 32827; id <= 32832; ++id)
        states[id] = c.open && !c.capturing;
    states[32833] = states[32834] = !c.sequence && !c.capturing && c.open;
    states[32835] = states[32833] && c.out >= c.in;
    // Moving, inserting, adding, deleting and trimming entries: only while
    // the list is shown for KoVideo's own use; a playing list keeps its order.
    const bool own = !c.serving && !c.bridge && c.playListShown;
    states[32836] = own && !c.listMode && c.selection && b.hasPredecessor;
    states[32837] = own && !c.listMode && c.selection && b.hasSuccessor;
    states[32842] = states[32839] = own && !c.listMode && c.selection;
    states[32838] = own && !c.listMode && !c.sequence && c.open;
    states[32840] = own && c.selection;
    states[32841] = !c.listEmpty && !c.capturing && !c.syncRec;
    return states;
}

} // namespace kovideo
