// The wipe plug-in's resources: names and option page templates (the icons
// are in icons.cpp).
#include "lpxtemplates.h"
#include "wipeparams.h"

#include <iterator>

namespace {

// Gathers the module's strings, page layouts and icons into wipeModule, the object through which
// the rest of the plug-in reaches them. A page is a flat array of controls, with captions in
// English and Japanese; PAGE joins such an array to its id and length, and kDialogs lists the
// results. Plain numbers tie these tables to other code: the variant table picks names and pages
// by id, and the page procedures address controls by the ids given here, so an id has to change in
// both places.
const LpxStringResource kStrings[] = {
    { 1, "Blind Wipe", "ﾌﾞﾗｲﾝﾄﾞ･ﾜｲﾌﾟ" },
    { 2, "Block", "ﾌﾞﾛｯｸ" },
    { 3, "Box", "ﾎﾞｯｸｽ" },
    { 4, "Stripe", "ｽﾄﾗｲﾌﾟ" },
    { 5, "Options", "ｵﾌﾟｼｮﾝ" },
};

// Icon buttons in a row, this far apart.
constexpr int kStep = 42;

// The style ids are consecutive and in index order, which BoxPage relies on when it adds the style
// to 1034. The sixth button stands at 16 + 5 * 42 = 226. The spin 1042 names the edit field it
// serves, 1041.
const LpxControlTemplate kBoxPage[] = {
    LpxGroupBox(8, 4, 344, 60, "Style", "スタイル"),
    LpxIconChoice(1034, 16, 22, LPX_GROUPSTART), LpxIconChoice(1035, 16 + kStep, 22),
    LpxIconChoice(1036, 16 + 2 * kStep, 22), LpxIconChoice(1037, 16 + 3 * kStep, 22),
    LpxIconChoice(1038, 16 + 4 * kStep, 22), LpxIconChoice(1039, 16 + 5 * kStep, 22),
    LpxGroupBox(8, 70, 344, 124, "Border", "ボーダー"),
    LpxColourButton(20, 90),
    LpxText(20, 140, 48, "Width", "幅"), LpxNumberEdit(1041, 70, 138), LpxNumberSpin(1042, 1041, 126, 138),
    LpxCheckBox(1044, 160, 88, 180, "Use Border &Color", "ボーダーカラーを使う(&C)"),
    LpxCheckBox(1043, 160, 112, 180, "&Soft Border", "ソフトボーダー(&S)"),
    LpxCheckBox(1045, 160, 136, 180, "&Round Corner", "角を丸く(&R)"),
    LpxTilePlaceholder(8, 202),
};

// Id 1045 is the both-sides box here but the round-corner box on the box page; each page procedure
// maps it to its own flag.
const LpxControlTemplate kStripePage[] = {
    LpxGroupBox(8, 4, 184, 60, "Direction", "方向"),
    LpxIconChoice(1009, 16, 22, LPX_GROUPSTART), LpxIconChoice(1010, 16 + kStep, 22),
    LpxIconChoice(1011, 16 + 2 * kStep, 22), LpxIconChoice(1012, 16 + 3 * kStep, 22),
    LpxGroupBox(200, 4, 152, 60, "Style", "スタイル"),
    LpxIconChoice(1013, 212, 22, LPX_GROUPSTART), LpxIconChoice(1014, 212 + kStep, 22),
    LpxGroupBox(8, 70, 344, 124, "Border", "ボーダー"),
    LpxColourButton(20, 90),
    LpxText(20, 140, 48, "Width", "幅"), LpxNumberEdit(1041, 70, 138), LpxNumberSpin(1042, 1041, 126, 138),
    LpxCheckBox(1044, 160, 88, 180, "Use Border &Color", "ボーダーカラーを使う(&C)"),
    LpxCheckBox(1043, 160, 112, 180, "&Soft Border", "ソフトボーダー(&S)"),
    LpxCheckBox(1045, 160, 136, 180, "&Both Side", "両側(&B)"),
    LpxText(8, 206, 60, "Stripes", "ストライプ"), LpxNumberEdit(1007, 70, 204), LpxNumberSpin(1008, 1007, 126, 204),
    LpxCheckBox(1002, 8, 236, 160, "&Reverse", "逆方向(&R)"),
    LpxTilePlaceholder(180, 202),
};

// Only 1009 and 1010 are offered as directions, in step with the count of 2 in kBlindForm.
const LpxControlTemplate kBlindWipePage[] = {
    LpxGroupBox(8, 4, 104, 60, "Direction", "方向"),
    LpxIconChoice(1009, 20, 22, LPX_GROUPSTART), LpxIconChoice(1010, 20 + kStep, 22),
    LpxText(8, 84, 60, "Stripes", "ストライプ"), LpxNumberEdit(1007, 70, 82), LpxNumberSpin(1008, 1007, 126, 82),
    LpxTilePlaceholder(176, 14),
};

// The eight start buttons follow the index stored in the block, so 1027 stands for start 4.
const LpxControlTemplate kBlockPage[] = {
    LpxGroupBox(8, 4, 344, 60, "Pattern", "パターン"),
    LpxIconChoice(1017, 16, 22, LPX_GROUPSTART), LpxIconChoice(1018, 16 + kStep, 22),
    LpxIconChoice(1019, 16 + 2 * kStep, 22), LpxIconChoice(1020, 16 + 3 * kStep, 22),
    LpxIconChoice(1021, 16 + 4 * kStep, 22), LpxIconChoice(1022, 16 + 5 * kStep, 22),
    LpxGroupBox(8, 68, 344, 60, "Start", "開始位置"),
    LpxIconChoice(1023, 16, 86, LPX_GROUPSTART), LpxIconChoice(1024, 16 + kStep, 86),
    LpxIconChoice(1025, 16 + 2 * kStep, 86), LpxIconChoice(1026, 16 + 3 * kStep, 86),
    LpxIconChoice(1027, 16 + 4 * kStep, 86), LpxIconChoice(1028, 16 + 5 * kStep, 86),
    LpxIconChoice(1029, 16 + 6 * kStep, 86), LpxIconChoice(1030, 16 + 7 * kStep, 86),
    LpxGroupBox(8, 132, 146, 60, "Progress", "進行"),
    LpxIconChoice(1031, 16, 150, LPX_GROUPSTART), LpxIconChoice(1032, 16 + kStep, 150),
    LpxIconChoice(1033, 16 + 2 * kStep, 150),
    LpxText(164, 142, 60, "Across", "横"), LpxNumberEdit(1013, 228, 140), LpxNumberSpin(1014, 1013, 284, 140),
    LpxText(164, 170, 60, "Down", "縦"), LpxNumberEdit(1015, 228, 168), LpxNumberSpin(1016, 1015, 284, 168),
    LpxTilePlaceholder(8, 202),
};

// Takes the length from the array itself, so a control can be added without touching a count. It
// needs a real array: std::size does not compile for a pointer.
#define PAGE(id, controls) LpxPage(id, controls, static_cast<int>(std::size(controls)))

// These ids are the ones kWipeVariants names just before each page procedure; Blind Wipe's is 135,
// out of line with the others.
const LpxDialogTemplate kDialogs[] = {
    PAGE(101, kBoxPage),
    PAGE(102, kStripePage),
    PAGE(103, kBlockPage),
    PAGE(135, kBlindWipePage),
};

} // namespace

// The initialiser makes this a definition in spite of the extern. Each table goes in with its
// length, and the closing null and 0 are an empty one.
extern const LpxModule wipeModule = {
    "wipe",
    kStrings, static_cast<int>(std::size(kStrings)),
    kDialogs, static_cast<int>(std::size(kDialogs)),
    kWipeIcons, kWipeIconsCount,
    nullptr, 0,
};
