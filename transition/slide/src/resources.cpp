// The slide plug-in's resources: names and option page templates (the icons
// are in icons.cpp).
#include "lpxtemplates.h"
#include "slideparams.h"

#include <iterator>

namespace {

// Gathers the plug-in's names, option page layouts and icons into slideModule, which kPlugin in
// slide.cpp points to. The pages are constant arrays of controls, partly built from macros that
// expand to several elements; PAGE ties an array to a dialog id, and kSlideVariants names its page
// by the same id. Button ids matter beyond the layout: older blocks stored them, and the
// converters in slide.cpp turn them into indexes by arithmetic, so their runs must stay
// consecutive.
const LpxStringResource kStrings[] = {
    { 1, "Blind Push", "ﾌﾞﾗｲﾝﾄﾞ･ﾌﾟｯｼｭ" },
    { 2, "Blind Slide", "ﾌﾞﾗｲﾝﾄﾞ･ｽﾗｲﾄﾞ" },
    { 3, "Slide", "ｽﾗｲﾄﾞ" },
    { 4, "Stretch", "ｽﾄﾚｯﾁ" },
    { 5, "Slide (Under Scan)", "ｽﾗｲﾄﾞ（ｱﾝﾀﾞｰｽｷｬﾝ）" },
    { 6, "Stretch (Under Scan)", "ｽﾄﾚｯﾁ（ｱﾝﾀﾞｰｽｷｬﾝ）" },
    { 7, "Push Stretch (Under Scan)", "ﾌﾟｯｼｭ･ｽﾄﾚｯﾁ（ｱﾝﾀﾞｰｽｷｬﾝ）" },
    { 9, "Options", "ｵﾌﾟｼｮﾝ" },
};

// A compass of direction buttons in a group at (x, y): left, top, right,
// bottom, top-left, top-right, bottom-right, bottom-left.
#define COMPASS(x, y)                                                                                          \
    LpxGroupBox(x, y, 152, 140, "Direction", "方向"), LpxIconChoice(1023, (x) + 16, (y) + 58, LPX_GROUPSTART),  \
        LpxIconChoice(1024, (x) + 58, (y) + 20), LpxIconChoice(1025, (x) + 100, (y) + 58),                     \
        LpxIconChoice(1026, (x) + 58, (y) + 96), LpxIconChoice(1027, (x) + 16, (y) + 20),                      \
        LpxIconChoice(1028, (x) + 100, (y) + 20), LpxIconChoice(1029, (x) + 100, (y) + 96),                    \
        LpxIconChoice(1030, (x) + 16, (y) + 96)

// The centre button in the compass's middle.
#define COMPASS_CENTRE(x, y) LpxIconChoice(1031, (x) + 58, (y) + 58)

// The border's colour, its use and its width, in a group at (x, y).
#define BORDER(x, y)                                                                                           \
    LpxGroupBox(x, y, 184, 140, "Border", "ボーダー"), LpxColourButton((x) + 12, (y) + 20),                      \
        LpxCheckBox(1044, (x) + 12, (y) + 64, 166, "Use Border &Color", "ボーダーカラーを使う(&C)"),               \
        LpxText((x) + 12, (y) + 110, 48, "Width", "幅"), LpxNumberEdit(1041, (x) + 62, (y) + 108),               \
        LpxNumberSpin(1042, 1041, (x) + 118, (y) + 108)

// Buttons 1017 to 1021 become arrangements 0 to 4. ConvertSlide adds 7 to the low byte, so 1018
// (low byte 250) gives 257, which wraps to 1.
const LpxControlTemplate kSlidePage[] = {
    LpxGroupBox(8, 4, 344, 60, "Arrangement", "配置"),
    LpxIconChoice(1017, 24, 22, LPX_GROUPSTART), LpxIconChoice(1018, 66, 22), LpxIconChoice(1019, 108, 22),
    LpxIconChoice(1020, 150, 22), LpxIconChoice(1021, 192, 22),
    COMPASS(8, 72),
    LpxTilePlaceholder(176, 86),
};

// Serves both Blind Slide and Blind Push, so a change here shows in both. Ids 1023 to 1026 are
// styles 0 to 3 here, while COMPASS uses them for directions; no page holds both.
const LpxControlTemplate kBlindPage[] = {
    LpxGroupBox(8, 4, 344, 60, "Style", "スタイル"),
    LpxIconChoice(1023, 24, 22, LPX_GROUPSTART), LpxIconChoice(1024, 66, 22), LpxIconChoice(1025, 108, 22),
    LpxIconChoice(1026, 150, 22),
    LpxText(16, 84, 64, "Stripes", "ストライプ"), LpxNumberEdit(1007, 84, 82), LpxNumberSpin(1008, 1007, 140, 82),
    LpxTilePlaceholder(176, 76),
};

// The centre button's id follows the compass's last one, 1030, which makes it direction 8 in
// RenderStretch.
const LpxControlTemplate kStretchPage[] = {
    COMPASS(8, 4), COMPASS_CENTRE(8, 4),
    LpxTilePlaceholder(176, 18),
};

// Has no centre button, since RenderSlideUnderScan bounds the direction to 0-7. The check box sits
// in the gap BORDER leaves between its own check box and the width row.
const LpxControlTemplate kSlideUnderScanPage[] = {
    COMPASS(8, 4),
    BORDER(168, 4),
    LpxCheckBox(1045, 180, 88, 166, "&Round Shape", "丸い形(&R)"),
};

const LpxControlTemplate kStretchUnderScanPage[] = {
    COMPASS(8, 4), COMPASS_CENTRE(8, 4),
    BORDER(168, 4),
    LpxCheckBox(1045, 180, 88, 166, "&Round Shape", "丸い形(&R)"),
};

// Has no round check box, because RenderPushStretch does not read UNDERSCAN_ROUND.
const LpxControlTemplate kPushStretchPage[] = {
    LpxGroupBox(8, 4, 104, 60, "Orientation", "向き"),
    LpxIconChoice(1023, 20, 22, LPX_GROUPSTART), LpxIconChoice(1024, 62, 22),
    LpxGroupBox(8, 72, 104, 60, "Opening", "開き方"),
    LpxIconChoice(1015, 20, 90, LPX_GROUPSTART), LpxIconChoice(1016, 62, 90),
    BORDER(120, 4),
};

// Needs the array itself, not a pointer, for std::size to count the controls.
#define PAGE(id, controls) LpxPage(id, controls, static_cast<int>(std::size(controls)))

// The ids must match those in kSlideVariants; the order differs from the variants' order.
const LpxDialogTemplate kDialogs[] = {
    PAGE(105, kSlidePage),
    PAGE(106, kBlindPage),
    PAGE(128, kBlindPage),
    PAGE(129, kStretchPage),
    PAGE(133, kPushStretchPage),
    PAGE(134, kStretchUnderScanPage),
    PAGE(135, kSlideUnderScanPage),
};

} // namespace

// The icon count comes from a variable because icons.cpp defines the array and its size is not
// known here.
extern const LpxModule slideModule = {
    "slide",
    kStrings, static_cast<int>(std::size(kStrings)),
    kDialogs, static_cast<int>(std::size(kDialogs)),
    kSlideIcons, kSlideIconsCount,
    nullptr, 0,
};
