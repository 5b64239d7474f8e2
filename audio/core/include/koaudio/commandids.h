// KoAudio's own commands (menus, tool bars, accelerators and the view's
// buttons); the framework's standard commands are ui::StandardCommand and the
// deck's, shared with the editor, koedit::DeckCommand.
#pragma once

namespace koaudio {

enum AudioCommand : int {
    ID_LEVEL_RESET = 103, // the view's button that puts the recording level back to 100
    ID_SAMPLING_48KHZ_16BIT = 32761,
    ID_SAMPLING_44KHZ_16BIT = 32762,
    ID_SAMPLING_32KHZ_16BIT = 32763,
    ID_SAMPLING_32KHZ_12BIT = 32764,
    // Two inputs the board does not offer: listed, never enabled.
    ID_INPUT_UNUSED_1 = 32773,
    ID_INPUT_UNUSED_2 = 32774,
    ID_INPUT_DV1 = 32776,
    ID_INPUT_DV2 = 32777,
    ID_INPUT_1 = 32779,
    ID_INPUT_2 = 32780,
    ID_VIEW_CONTROL_BAR = 32781,
    ID_PLAY_REPEAT = 32782,
    ID_CAPTURE_LIMIT_TIME = 32784,
    ID_DECK_END_SEARCH = 32815,
    ID_CAPTURE_START = 32830,
    ID_CAPTURE_STORED_LIST = 32831, // records the list the editor handed over
    ID_PLAY_STOP = 32832,
    ID_PLAY_PAUSE = 32833,
    ID_PLAY_TOP_FRAME = 32834,
    ID_PLAY_PREV_FRAME = 32835,
    ID_PLAY_NEXT_FRAME = 32836,
    ID_PLAY_END_FRAME = 32837,
    ID_PLAY_SET_IN = 32838,
    ID_PLAY_SET_OUT = 32839,
    ID_PLAY_SEND_IN_OUT = 32840,
    ID_POSITION_SLIDER = 32841, // the tool bar's place for the position slider
    ID_CAPTURE_SYNC_START = 32845,
    ID_CAPTURE_TRACKS_3_4 = 32846,
    ID_VIEW_DECK_CONTROLLER = 32853,
    // DV 1 and DV 2 again, under second numbers.
    ID_INPUT_DV1_LINKED = 32857,
    ID_INPUT_DV2_LINKED = 32858,
    ID_FILE_PROPERTIES = 32860,
    ID_BOARD_PROPERTIES = 32861,
    ID_REC_LEVEL = 32865,
    ID_FILE_NEW_FROM_MENU = 32866, // the view's menu entry: the frame's File New
    ID_PLAY_FRAME_COUNTER = 32867,
    ID_CAPTURE_AUTO_NAMES = 32869,
    ID_REC_INFORMATION = 32871,
    ID_CAPTURE_CONFIRM_OVERWRITE = 32872,
};

} // namespace koaudio
