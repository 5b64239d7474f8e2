// The library's resources: its texts by string id, and the control ids of
// its two pages.
#pragma once

#include "platform/ui/strings.h"

namespace kovaconf {

enum StringId : int {
    IDS_CAPTION = 100, // "KOVA Properties"
    IDS_NTSC = 3201,
    IDS_PAL = 3202,
    IDS_FRAME = 3503,
    IDS_ODD = 3504,
    IDS_EVEN = 3505,
    IDS_DV = 3506,
    IDS_DVCAM = 3507,
    IDS_RESTART = 3508,
    IDS_DVCPRO = 3509,
    IDS_START_EARLY = 2131,
    IDS_START_LATE = 2132,
    IDS_START_NONE = 2133,
    IDS_END_EARLY = 2231,
    IDS_END_LATE = 2232,
    IDS_END_NONE = 2233,
    IDS_STEPS_BEFORE = 2331,
    IDS_STEPS_AFTER = 2332,
    IDS_STEPS_NONE = 2333,
    IDS_SETTING_REFUSED = 3600,
    IDS_ENTER_INTEGER = 3601,
};

// Detailed Settings (dialog 145).
enum DetailControl : int {
    IDC_DROP_FRAME = 1002,
    IDC_PAUSE_FIELD = 1003,
    IDC_DV_FORMAT = 1004,
    IDC_CODEC_RANGE = 1019,
    IDC_VIDEO_STANDARD = 3200,
};

// Sync Rec (dialog 2000).
enum SyncRecControl : int {
    IDC_START_SLIDER = 2100,
    IDC_START_EDIT = 2110,
    IDC_START_SPIN = 2120,
    IDC_START_TEXT = 2130,
    IDC_END_SLIDER = 2200,
    IDC_END_EDIT = 2210,
    IDC_END_SPIN = 2220,
    IDC_END_TEXT = 2230,
    IDC_STEPS_SLIDER = 1005,
    IDC_STEPS_EDIT = 1006,
    IDC_STEPS_SPIN = 1007,
    IDC_STEPS_TEXT = 2231,
};

// Both pages' "Return to default".
inline constexpr int IDC_DEFAULTS = 1800;
// Both pages' width: the sheet's.
inline constexpr int kPageWidth = 580;

const ui::StringTable& Strings();

} // namespace kovaconf
