/*
 * Keeps the library's texts as constant data and gives them out by string id through Strings().
 */
#include "resources.h"

namespace kovaconf {

namespace {

// %1 and %2 are places the callers fill: the two message texts through arg, the Sync Rec
// explanations by replacing %1 with the magnitude. The three texts for no adjustment have no
// place, so the number drops out there. A text and its caller must agree on the places.
constexpr UiString kStrings[] = {
    {IDS_CAPTION, "KOVA Properties", nullptr},
    {IDS_NTSC, "NTSC", nullptr},
    {IDS_PAL, "PAL", nullptr},
    {IDS_FRAME, "FRAME", nullptr},
    {IDS_ODD, "ODD", nullptr},
    {IDS_EVEN, "EVEN", nullptr},
    {IDS_DV, "DV", nullptr},
    {IDS_DVCAM, "DVCAM", nullptr},
    {IDS_RESTART, "To update system, Windows will restart.", nullptr},
    {IDS_DVCPRO, "DVCPRO", nullptr},
    {IDS_START_EARLY, "File playback will start %1 frames early", nullptr},
    {IDS_START_LATE, "File playback will start %1 frames late", nullptr},
    {IDS_START_NONE, "No adjustments at playback start", nullptr},
    {IDS_END_EARLY, "Deck recording will stop %1 frames early", nullptr},
    {IDS_END_LATE, "Deck recording will stop %1 frames late", nullptr},
    {IDS_END_NONE, "No adjustments at recording stop", nullptr},
    {IDS_STEPS_BEFORE, "Start %1 steps before the paused frame", nullptr},
    {IDS_STEPS_AFTER, "Start %1 steps after the paused frame", nullptr},
    {IDS_STEPS_NONE, "No adjustments", nullptr},
    {IDS_SETTING_REFUSED, "The board did not take this setting (error 0x%1).", nullptr},
    {IDS_ENTER_INTEGER, "Please enter an integer between %1 and %2.", nullptr},
};

constexpr ui::StringTable kTable(kStrings);

} // namespace

const ui::StringTable& Strings() { return kTable; }

} // namespace kovaconf
