// KoVideo's own commands (menus, tool bar, accelerators, the view's buttons
// and the deck panel) and its status panes; the framework's standard
// commands are ui::StandardCommand.
#pragma once

namespace kovideo {

enum VideoCommand : int {
    // The File menu's own entries.
    ID_FILE_BATCH_CAPTURE = 32774,
    ID_FILE_SAVE_STILL = 32776,
    ID_FILE_PROPERTIES = 32790,
    ID_CAPTURE = 32813,

    // The play list: the File menu's entries, the view's list buttons and
    // the Edit menu's Delete.
    ID_PLAYLIST_NEW = 32777,
    ID_PLAYLIST_OPEN = 32778,
    ID_PLAYLIST_SAVE = 32779,
    ID_PLAYLIST_SAVE_AS = 32792,
    ID_PLAYLIST_CLEAR = 32799,
    ID_PLAYLIST_ADD_FILES = 32860,
    ID_PLAYLIST_PLAY = 32841,
    ID_LIST_MOVE_UP = 32836,
    ID_LIST_MOVE_DOWN = 32837,
    ID_LIST_ADD = 32838,
    ID_LIST_DELETE = 32839,
    ID_LIST_TRIM = 32840,
    ID_LIST_INSERT = 32842,

    // The Edit menu's own entries.
    ID_EDIT_SEPARATE = 32773,
    ID_EDIT_CREATE_AVI = 32855,
    ID_EDIT_CREATE_REF_AVI = 32856,
    ID_EDIT_DELETE_FILE = 32857,

    // The Play menu and the view's transport buttons and keys.
    ID_PLAY_PAUSE = 32814,
    ID_STOP = 32815,
    ID_SYNC_REC = 32825,
    ID_PLAY_REPEAT = 32800,
    ID_PLAY_TRIMMED = 32861,
    ID_PLAY_TOP_FRAME = 32827,
    ID_PLAY_PREV_CLIP = 32828,
    ID_PLAY_PREV_FRAME = 32829,
    ID_PLAY_NEXT_FRAME = 32830,
    ID_PLAY_NEXT_CLIP = 32831,
    ID_PLAY_END_FRAME = 32832,
    ID_PLAY_SET_IN = 32833,
    ID_PLAY_SET_OUT = 32834,
    ID_PLAY_SEND_IN_OUT = 32835,
    ID_PLAY_SECOND_BACK = 32849,
    ID_PLAY_SECOND_ON = 32850,
    // The playback sampling rate: the clip's own, or one of four.
    ID_PLAY_RATE_OF_CLIP = 32807,
    ID_PLAY_RATE_48KHZ_16BIT = 32808,
    ID_PLAY_RATE_44KHZ_16BIT = 32809,
    ID_PLAY_RATE_32KHZ_16BIT = 32810,
    ID_PLAY_RATE_32KHZ_12BIT = 32811,

    // The Search menu.
    ID_SEARCH_JUMP = 32793,
    ID_SEARCH_PREV_SCENE = 32794,
    ID_SEARCH_NEXT_SCENE = 32795,
    ID_SEARCH_PREV_INDEX = 32796,
    ID_SEARCH_NEXT_INDEX = 32797,

    // The Options menu.
    ID_OPTIONS_SQUARE_PIXEL = 32801,
    ID_OPTIONS_STILL_SETTINGS = 32802,
    ID_OPTIONS_LIMIT_CAPTURE_TIME = 32803,
    ID_OPTIONS_AUTO_NAMES = 32804,
    ID_OPTIONS_CONFIRM_OVERWRITE = 32805,
    ID_OPTIONS_CAPTURE_REF_AVI = 32806,
    ID_OPTIONS_BOARD_PROPERTIES = 32812,

    // The View menu's own entries.
    ID_VIEW_PLAYLIST = 32780,
    ID_VIEW_FULL_SIZE = 32862,

    // The deck panel and the deck's keys.
    ID_DECK_PLAY = 32817,
    ID_DECK_STOP = 32818,
    ID_DECK_PAUSE = 32819,
    ID_DECK_RECORD = 32820,
    ID_DECK_PREV_FRAME = 32821,
    ID_DECK_NEXT_FRAME = 32822,
    ID_DECK_REWIND = 32823,
    ID_DECK_FORWARD = 32824,
    ID_DECK_SHUTTLE = 32826,
    ID_DECK_SLOW_1_10 = 32844,
    ID_DECK_SLOW_1_5 = 32845,
    ID_DECK_SPEED_X1 = 32846,
    ID_DECK_FAST_X2 = 32847,
    ID_DECK_FAST_X20 = 32848,
    ID_DECK_STEP_BACK = 32864,
    ID_DECK_STEP_ON = 32865,
    ID_DECK_SHUTTLE_OR_JOG = 32866,
    ID_DECK_STOP_SHUTTLE = 32867,
    ID_DECK_PLAY_PAUSE = 32868,
};

enum VideoPane : int {
    ID_PANE_FILE = 32858,
    ID_PANE_FRAME = 32859,
};

} // namespace kovideo
