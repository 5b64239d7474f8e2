// The wipe plug-in's option pages: each edits its variant's current block
// directly.
#include "wipeparams.h"

namespace {

// Fills a page's controls from the current parameter block when the page opens, and writes later
// clicks and number changes straight back into that block. The box, stripe and block pages share
// one shape: set every control on WM_INITDIALOG, then offer any other message to a chain of
// helpers until one claims it. The blind page hands both steps to LpxBlindPage. Because the blocks
// are globals, an edit stands as soon as it is made, and undoing it on Cancel is left to the host.
void SetIcons(LpxWnd dlg, const LpxIconButton* buttons, int count)
{
    LpxSetIcons(dlg, &wipeModule, buttons, count);
}

// Each pair is a button id and its icon. The button ids must run without a gap, because the pages
// add an index to the first id; the icons need no order, as 133 before 132 shows.
constexpr LpxIconButton kBoxStyles[] = { { 1034, 129 }, { 1035, 130 }, { 1036, 131 },
                                         { 1037, 133 }, { 1038, 132 }, { 1039, 134 } };
constexpr LpxIconButton kStripeDirections[] = { { 1009, 106 }, { 1010, 108 }, { 1011, 109 }, { 1012, 110 } };
constexpr LpxIconButton kStripeStyles[] = { { 1013, 137 }, { 1014, 138 } };
constexpr LpxIconButton kPatterns[] = { { 1017, 120 }, { 1018, 124 }, { 1019, 125 },
                                        { 1020, 122 }, { 1021, 123 }, { 1022, 121 } };
constexpr LpxIconButton kStarts[] = { { 1023, 112 }, { 1024, 113 }, { 1025, 114 }, { 1026, 115 },
                                      { 1027, 116 }, { 1028, 117 }, { 1029, 118 }, { 1030, 119 } };
constexpr LpxIconButton kModes[] = { { 1031, 127 }, { 1032, 126 }, { 1033, 128 } };
// Blind Wipe's directions are the stripes' first two: sideways, and up and down.
const LpxBlindForm kBlindForm = { &wipeModule, kStripeDirections, 2, 40 };

} // namespace

INT_PTR BoxPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    BoxParams& block = boxBlock;
    const LpxBorderGroup border = { block.colour, block.flags, WIPE_COLOUR, block.width, 1, 500 };
    if (message == WM_INITDIALOG) {
        SetIcons(dlg, kBoxStyles, 6);
        // Style 3 checks button 1037. A stored block can hold any byte here, so the index is
        // bounded to keep the id inside the group; the block's own value is left alone.
        ZrItemSetRadio(dlg, 1034, 1039, 1034 + LpxBound(block.style, 0, 5));
        ZrItemSetCheck(dlg, 1043, (block.flags & WIPE_SOFT) != 0);
        ZrItemSetCheck(dlg, 1045, (block.flags & WIPE_ROUND) != 0);
        LpxInitBorderGroup(dlg, border);
        LpxAddTilePanel(dlg, 1003, block.tiles, 20, 15);
        return TRUE;
    }
    // The || stops at the first helper that takes the message, so the later ones never see it.
    if (LpxBorderGroupMessage(dlg, border, message, wParam, lParam)
        || LpxRadioClicked(message, wParam, 1034, 1039, block.style)
        || LpxFlagClicked(dlg, message, wParam, 1043, WIPE_SOFT, block.flags)
        || LpxFlagClicked(dlg, message, wParam, 1045, WIPE_ROUND, block.flags))
        return TRUE;
    // By the dialog procedure convention, FALSE leaves the message to the default handling.
    return FALSE;
}

INT_PTR StripePage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    StripeParams& block = stripeBlock;
    const LpxBorderGroup border = { block.colour, block.flags, WIPE_COLOUR, block.width, 1, 720 };
    if (message == WM_INITDIALOG) {
        SetIcons(dlg, kStripeDirections, 4);
        SetIcons(dlg, kStripeStyles, 2);
        ZrItemSetRadio(dlg, 1009, 1012, 1009 + LpxBound(block.direction, 0, 3));
        ZrItemSetRadio(dlg, 1013, 1014, 1013 + LpxBound(block.style, 0, 1));
        ZrItemSetCheck(dlg, 1043, (block.flags & WIPE_SOFT) != 0);
        ZrItemSetCheck(dlg, 1045, (block.flags & WIPE_BOTH_SIDES) != 0);
        ZrItemSetCheck(dlg, 1002, (block.flags & WIPE_REVERSE) != 0);
        ZrItemEnable(dlg, 1045, block.style == 1);
        // Number fields are set up through the spin, 1008; LpxNumberChanged below gets the spin
        // and its edit field, 1007.
        ZrItemInitNumber(dlg, 1008, 1, 40, 1, 0, LpxBound(block.stripes, 1, 40));
        LpxInitBorderGroup(dlg, border);
        LpxAddTilePanel(dlg, 1003, block.tiles, 16, 12);
        return TRUE;
    }
    if (LpxBorderGroupMessage(dlg, border, message, wParam, lParam)
        || LpxRadioClicked(message, wParam, 1009, 1012, block.direction))
        return TRUE;
    // This click stands apart from the two chains because it has a second effect. The new style is
    // already in the block when it is compared, so a click on 1013 disables 1045 at once.
    // WIPE_BOTH_SIDES stays set in the flags meanwhile; the renderer does not use it while the
    // bands open from their middles.
    if (LpxRadioClicked(message, wParam, 1013, 1014, block.style)) {
        // Both sides only for the sweep.
        ZrItemEnable(dlg, 1045, block.style == 1);
        return TRUE;
    }
    if (LpxFlagClicked(dlg, message, wParam, 1043, WIPE_SOFT, block.flags)
        || LpxFlagClicked(dlg, message, wParam, 1045, WIPE_BOTH_SIDES, block.flags)
        || LpxFlagClicked(dlg, message, wParam, 1002, WIPE_REVERSE, block.flags)
        || LpxNumberChanged(dlg, 1008, 1007, message, wParam, lParam, block.stripes))
        return TRUE;
    return FALSE;
}

INT_PTR BlindWipePage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    BlindWipeParams& block = blindWipeBlock;
    return LpxBlindPage(kBlindForm, block.direction, block.stripes, block.tiles, dlg, message, wParam, lParam);
}

INT_PTR BlockPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    BlockParams& block = blockBlock;
    if (message == WM_INITDIALOG) {
        SetIcons(dlg, kPatterns, 6);
        SetIcons(dlg, kStarts, 8);
        SetIcons(dlg, kModes, 3);
        ZrItemSetRadio(dlg, 1017, 1022, 1017 + LpxBound(block.pattern, 0, 5));
        ZrItemSetRadio(dlg, 1023, 1030, 1023 + LpxBound(block.start, 0, 7));
        ZrItemSetRadio(dlg, 1031, 1033, 1031 + LpxBound(block.mode, 0, 2));
        // Here 1013 and 1014 are an edit field and its spin, while on the stripe page they are the
        // style buttons: control ids are unique only within a page.
        ZrItemInitNumber(dlg, 1014, 2, 20, 1, 0, LpxBound(block.blocks[0], 2, 20));
        ZrItemInitNumber(dlg, 1016, 2, 20, 1, 0, LpxBound(block.blocks[1], 2, 20));
        LpxAddTilePanel(dlg, 1003, block.tiles, 12, 9);
        return TRUE;
    }
    if (LpxRadioClicked(message, wParam, 1017, 1022, block.pattern)
        || LpxRadioClicked(message, wParam, 1023, 1030, block.start)
        || LpxRadioClicked(message, wParam, 1031, 1033, block.mode)
        || LpxNumberChanged(dlg, 1014, 1013, message, wParam, lParam, block.blocks[0])
        || LpxNumberChanged(dlg, 1016, 1015, message, wParam, lParam, block.blocks[1]))
        return TRUE;
    return FALSE;
}
