// KoNavi's own commands (menus, tool bar, accelerators and the list's
// context menu) and its status panes; the framework's standard commands are
// ui::StandardCommand and the deck panel's are the panel's own.
#pragma once

namespace navi {

enum NaviCommand : int {
    ID_LIST_ADD = 3000,
    ID_LIST_DELETE_ALL = 3010,
    ID_VIEW_THUMBNAIL = 3020,
    ID_LIST_DELETE = 3030,
    ID_LIST_COMMENTS = 3050,
    ID_BOARD_PROPERTIES = 4000,
    ID_INDEX_SEARCH = 4500,
    ID_DECK_CONTROL = 6600,
    // The wheel's keys: a step toward the user and away, jog on or off,
    // play or pause.
    ID_JOG_STEP_TOWARD = 32786,
    ID_JOG_STEP_AWAY = 32787,
    ID_JOG_TOGGLE = 32788,
    ID_JOG_PLAY_PAUSE = 32789,
};

enum NaviPane : int {
    ID_PANE_SELECTION = 3500,
    ID_PANE_TIMECODE = 8071,
};

} // namespace navi
