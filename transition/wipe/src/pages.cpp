// The wipe plug-in's option pages: each edits its variant's current block
// directly.
#include "wipeparams.h"

namespace {

struct IconButton {
    int id;
    int icon;
};

void SetIcons(LpxWnd dlg, const IconButton* buttons, int count)
{
    for (int i = 0; i < count; ++i)
        ZrItemSetIcon(dlg, buttons[i].id, &wipeModule, buttons[i].icon);
}

constexpr IconButton kBoxStyles[] = { { 1034, 129 }, { 1035, 130 }, { 1036, 131 },
                                      { 1037, 133 }, { 1038, 132 }, { 1039, 134 } };
constexpr IconButton kStripeDirections[] = { { 1009, 106 }, { 1010, 108 }, { 1011, 109 }, { 1012, 110 } };
constexpr IconButton kStripeStyles[] = { { 1013, 137 }, { 1014, 138 } };
constexpr IconButton kPatterns[] = { { 1017, 120 }, { 1018, 124 }, { 1019, 125 },
                                     { 1020, 122 }, { 1021, 123 }, { 1022, 121 } };
constexpr IconButton kStarts[] = { { 1023, 112 }, { 1024, 113 }, { 1025, 114 }, { 1026, 115 },
                                   { 1027, 116 }, { 1028, 117 }, { 1029, 118 }, { 1030, 119 } };
constexpr IconButton kModes[] = { { 1031, 127 }, { 1032, 126 }, { 1033, 128 } };

} // namespace

INT_PTR BoxPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    BoxParams& block = boxBlock;
    int value = 0;
    switch (message) {
    case WM_INITDIALOG:
        SetIcons(dlg, kBoxStyles, 6);
        ZrItemSetRadio(dlg, 1034, 1039, 1034 + LpxBound(block.style, 0, 5));
        ZrItemSetCheck(dlg, 1044, (block.flags & WIPE_COLOUR) != 0);
        ZrItemSetCheck(dlg, 1043, (block.flags & WIPE_SOFT) != 0);
        ZrItemSetCheck(dlg, 1045, (block.flags & WIPE_ROUND) != 0);
        ZrItemInitNumber(dlg, 1042, 1, 500, 1, 0, LpxBound(block.width, 1, 500));
        LpxInitColourButton(dlg, 1040, block.colour);
        LpxAddTilePanel(dlg, 1003, block.tiles, 20, 15);
        return TRUE;
    case WM_DESTROY:
        LpxFreeColourButton();
        return TRUE;
    default:
        break;
    }
    if (LpxClicked(message, wParam, 1034, 1039)) {
        block.style = static_cast<BYTE>(LpxControlId(wParam) - 1034);
        return TRUE;
    }
    if (LpxClicked(message, wParam, 1040, 1040)) {
        LpxChooseColour(dlg, 1040, block.colour);
        return TRUE;
    }
    if (LpxFlagClicked(dlg, message, wParam, 1044, WIPE_COLOUR, block.flags)
        || LpxFlagClicked(dlg, message, wParam, 1043, WIPE_SOFT, block.flags)
        || LpxFlagClicked(dlg, message, wParam, 1045, WIPE_ROUND, block.flags))
        return TRUE;
    if (LpxNumberChanged(dlg, 1042, 1041, message, wParam, lParam, value)) {
        block.width = static_cast<WORD>(value);
        return TRUE;
    }
    return FALSE;
}

INT_PTR StripePage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    StripeParams& block = stripeBlock;
    int value = 0;
    switch (message) {
    case WM_INITDIALOG:
        SetIcons(dlg, kStripeDirections, 4);
        SetIcons(dlg, kStripeStyles, 2);
        ZrItemSetRadio(dlg, 1009, 1012, 1009 + LpxBound(block.direction, 0, 3));
        ZrItemSetRadio(dlg, 1013, 1014, 1013 + LpxBound(block.style, 0, 1));
        ZrItemSetCheck(dlg, 1044, (block.flags & WIPE_COLOUR) != 0);
        ZrItemSetCheck(dlg, 1043, (block.flags & WIPE_SOFT) != 0);
        ZrItemSetCheck(dlg, 1045, (block.flags & WIPE_BOTH_SIDES) != 0);
        ZrItemSetCheck(dlg, 1002, (block.flags & WIPE_REVERSE) != 0);
        ZrItemEnable(dlg, 1045, block.style == 1);
        ZrItemInitNumber(dlg, 1008, 1, 40, 1, 0, LpxBound(block.stripes, 1, 40));
        ZrItemInitNumber(dlg, 1042, 1, 720, 1, 0, LpxBound(block.width, 1, 720));
        LpxInitColourButton(dlg, 1040, block.colour);
        LpxAddTilePanel(dlg, 1003, block.tiles, 16, 12);
        return TRUE;
    case WM_DESTROY:
        LpxFreeColourButton();
        return TRUE;
    default:
        break;
    }
    if (LpxClicked(message, wParam, 1009, 1012)) {
        block.direction = static_cast<BYTE>(LpxControlId(wParam) - 1009);
        return TRUE;
    }
    if (LpxClicked(message, wParam, 1013, 1014)) {
        block.style = static_cast<BYTE>(LpxControlId(wParam) - 1013);
        // Both sides only for the sweep.
        ZrItemEnable(dlg, 1045, block.style == 1);
        return TRUE;
    }
    if (LpxClicked(message, wParam, 1040, 1040)) {
        LpxChooseColour(dlg, 1040, block.colour);
        return TRUE;
    }
    if (LpxFlagClicked(dlg, message, wParam, 1044, WIPE_COLOUR, block.flags)
        || LpxFlagClicked(dlg, message, wParam, 1043, WIPE_SOFT, block.flags)
        || LpxFlagClicked(dlg, message, wParam, 1045, WIPE_BOTH_SIDES, block.flags)
        || LpxFlagClicked(dlg, message, wParam, 1002, WIPE_REVERSE, block.flags))
        return TRUE;
    if (LpxNumberChanged(dlg, 1008, 1007, message, wParam, lParam, value)) {
        block.stripes = static_cast<WORD>(value);
        return TRUE;
    }
    if (LpxNumberChanged(dlg, 1042, 1041, message, wParam, lParam, value)) {
        block.width = static_cast<WORD>(value);
        return TRUE;
    }
    return FALSE;
}

INT_PTR BlindWipePage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    BlindWipeParams& block = blindWipeBlock;
    int value = 0;
    if (message == WM_INITDIALOG) {
        SetIcons(dlg, kStripeDirections, 2);
        ZrItemSetRadio(dlg, 1009, 1010, 1009 + LpxBound(block.direction, 0, 1));
        ZrItemInitNumber(dlg, 1008, 1, 40, 1, 0, LpxBound(block.stripes, 1, 40));
        LpxAddTilePanel(dlg, 1003, block.tiles, 16, 12);
        return TRUE;
    }
    if (LpxClicked(message, wParam, 1009, 1010)) {
        block.direction = static_cast<WORD>(LpxControlId(wParam) - 1009);
        return TRUE;
    }
    if (LpxNumberChanged(dlg, 1008, 1007, message, wParam, lParam, value)) {
        block.stripes = static_cast<WORD>(value);
        return TRUE;
    }
    return FALSE;
}

INT_PTR BlockPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    BlockParams& block = blockBlock;
    int value = 0;
    if (message == WM_INITDIALOG) {
        SetIcons(dlg, kPatterns, 6);
        SetIcons(dlg, kStarts, 8);
        SetIcons(dlg, kModes, 3);
        ZrItemSetRadio(dlg, 1017, 1022, 1017 + LpxBound(block.pattern, 0, 5));
        ZrItemSetRadio(dlg, 1023, 1030, 1023 + LpxBound(block.start, 0, 7));
        ZrItemSetRadio(dlg, 1031, 1033, 1031 + LpxBound(block.mode, 0, 2));
        ZrItemInitNumber(dlg, 1014, 2, 20, 1, 0, LpxBound(block.blocks[0], 2, 20));
        ZrItemInitNumber(dlg, 1016, 2, 20, 1, 0, LpxBound(block.blocks[1], 2, 20));
        LpxAddTilePanel(dlg, 1003, block.tiles, 12, 9);
        return TRUE;
    }
    if (LpxClicked(message, wParam, 1017, 1022)) {
        block.pattern = static_cast<BYTE>(LpxControlId(wParam) - 1017);
        return TRUE;
    }
    if (LpxClicked(message, wParam, 1023, 1030)) {
        block.start = static_cast<BYTE>(LpxControlId(wParam) - 1023);
        return TRUE;
    }
    if (LpxClicked(message, wParam, 1031, 1033)) {
        block.mode = static_cast<BYTE>(LpxControlId(wParam) - 1031);
        return TRUE;
    }
    if (LpxNumberChanged(dlg, 1014, 1013, message, wParam, lParam, value)) {
        block.blocks[0] = static_cast<WORD>(value);
        return TRUE;
    }
    if (LpxNumberChanged(dlg, 1016, 1015, message, wParam, lParam, value)) {
        block.blocks[1] = static_cast<WORD>(value);
        return TRUE;
    }
    return FALSE;
}
