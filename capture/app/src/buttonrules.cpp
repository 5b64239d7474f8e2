#include "kovideo/buttonrules.h"
#include "kovideo/commandids.h"

namespace kovideo {

std::map<int, bool> ViewButtonStates(const ViewConditions& c, const ButtonConditions& b)
{
    std::map<int, bool> states;
    states[ID_CAPTURE] = b.captureAllowed;
    states[ID_PLAY_PAUSE] = states[ID_STOP] = c.open;
    for (int id = ID_PLAY_TOP_FRAME; id <= ID_PLAY_END_FRAME; ++id)
        states[id] = c.open && !c.capturing;
    states[ID_PLAY_SET_IN] = states[ID_PLAY_SET_OUT] = !c.sequence && !c.capturing && c.open;
    states[ID_PLAY_SEND_IN_OUT] = states[ID_PLAY_SET_IN] && c.out >= c.in;
    // Moving, inserting, adding, deleting and trimming entries: only while
    // the list is shown for KoVideo's own use; a playing list keeps its order.
    const bool own = !c.serving && !c.bridge && c.playListShown;
    states[ID_LIST_MOVE_UP] = own && !c.listMode && c.selection && b.hasPredecessor;
    states[ID_LIST_MOVE_DOWN] = own && !c.listMode && c.selection && b.hasSuccessor;
    states[ID_LIST_INSERT] = states[ID_LIST_DELETE] = own && !c.listMode && c.selection;
    states[ID_LIST_ADD] = own && !c.listMode && !c.sequence && c.open;
    states[ID_LIST_TRIM] = own && c.selection;
    states[ID_PLAYLIST_PLAY] = !c.listEmpty && !c.capturing && !c.syncRec;
    return states;
}

} // namespace kovideo
