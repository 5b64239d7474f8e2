// The slide plug-in's option pages: each edits its variant's current block
// directly.
#include "slideparams.h"

namespace {

void SetIcons(LpxWnd dlg, const LpxIconButton* buttons, int count)
{
    LpxSetIcons(dlg, &slideModule, buttons, count);
}

// Left, top, right, bottom, top-left, top-right, bottom-right, bottom-left,
// centre.
constexpr LpxIconButton kDirectionButtons[] = {
    { 1023, 110 }, { 1024, 112 }, { 1025, 111 }, { 1026, 113 }, { 1027, 114 },
    { 1028, 115 }, { 1029, 117 }, { 1030, 116 }, { 1031, 130 },
};
// The ids run without gaps because the pages treat a group as a first and last id, and show a
// stored value as the first id plus that value.
constexpr LpxIconButton kArrangementButtons[] = {
    { 1017, 118 }, { 1018, 119 }, { 1019, 120 }, { 1020, 121 }, { 1021, 122 },
};
// A style's value is its position here, not its icon number: style 0 is button 1023 with icon 124,
// style 1 is button 1024 with icon 123.
constexpr LpxIconButton kStyleButtons[] = { { 1023, 124 }, { 1024, 123 }, { 1025, 126 }, { 1026, 127 } };
constexpr LpxIconButton kOrientationButtons[] = { { 1023, 119 }, { 1024, 120 } };
constexpr LpxIconButton kOpeningButtons[] = { { 1015, 137 }, { 1016, 136 } };

// Blind Slide and Blind Push share their page; only the style's width differs.
const LpxBlindForm kBlindForm = { &slideModule, kStyleButtons, 4, 240 };

// Slide (Under Scan) and Stretch (Under Scan) share their page; Stretch has
// the centre button and a width from 1.
INT_PTR UnderScanPage(UnderScanParams& block, int directions, int minWidth, LpxWnd dlg, UINT message, WPARAM wParam,
                      LPARAM lParam)
{
    // Eight directions end at 1030; nine end at 1031, which takes in the centre button.
    const int lastDirection = 1023 + directions - 1;
    // Built afresh for each message, the group refers to the block's own colour, flags and width,
    // so what the shared helpers change lands directly in the block.
    const LpxBorderGroup border = { block.colour, block.flags, UNDERSCAN_COLOUR, block.width, minWidth, 80 };
    if (message == WM_INITDIALOG) {
        SetIcons(dlg, kDirectionButtons, directions);
        ZrItemSetRadio(dlg, 1023, lastDirection, 1023 + LpxBound(block.direction, 0, directions - 1));
        // The round flag shares its byte with the colour flag of the border group. Each check box
        // changes only its own bit, so the two don't disturb each other.
        ZrItemSetCheck(dlg, 1045, (block.flags & UNDERSCAN_ROUND) != 0);
        LpxInitBorderGroup(dlg, border);
        return TRUE;
    }
    // WM_DESTROY must reach the border group, which frees the swatch, so this call handles every
    // message but WM_INITDIALOG.
    if (LpxBorderGroupMessage(dlg, border, message, wParam, lParam)
        || LpxRadioClicked(message, wParam, 1023, lastDirection, block.direction)
        || LpxFlagClicked(dlg, message, wParam, 1045, UNDERSCAN_ROUND, block.flags))
        return TRUE;
    return FALSE;
}

} // namespace

INT_PTR SlidePage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM)
{
    SlideParams& block = slideBlock;
    if (message == WM_INITDIALOG) {
        SetIcons(dlg, kArrangementButtons, 5);
        SetIcons(dlg, kDirectionButtons, 8);
        // Arrangement is stored as the button's offset, so it is bounded before it becomes an id;
        // a value outside 0 to 4 would otherwise name a control of another group.
        ZrItemSetRadio(dlg, 1017, 1021, 1017 + LpxBound(block.arrangement, 0, 4));
        // Direction is not stored as a button offset but as the table's entry for that button, so
        // the button is found by searching. A direction that is not in the table leaves this loop
        // without checking any button.
        for (int i = 0; i < 8; ++i) {
            if (kSlideButtonDirections[i] == block.direction)
                ZrItemSetRadio(dlg, 1023, 1030, 1023 + i);
        }
        // The panel is handed the block's own tile array, and the messages handled below don't
        // touch the tiles.
        LpxAddTilePanel(dlg, 1003, block.tiles, 16, 12);
        return TRUE;
    }
    if (LpxRadioClicked(message, wParam, 1017, 1021, block.arrangement))
        return TRUE;
    if (LpxClicked(message, wParam, 1023, 1030)) {
        // The reverse of the search above: button 1025 stores entry 2. The range test keeps the
        // index within 0 to 7.
        block.direction = kSlideButtonDirections[LpxControlId(wParam) - 1023];
        return TRUE;
    }
    return FALSE;
}

// The shared page gets the style, stripes and tiles separately, so it needs no knowledge of which
// variant's block they belong to.
INT_PTR BlindSlidePage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    return LpxBlindPage(kBlindForm, blindSlideBlock.style, blindSlideBlock.stripes, blindSlideBlock.tiles, dlg, message,
                        wParam, lParam);
}

INT_PTR BlindPushPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    return LpxBlindPage(kBlindForm, blindPushBlock.style, blindPushBlock.stripes, blindPushBlock.tiles, dlg, message,
                        wParam, lParam);
}

INT_PTR StretchPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM)
{
    StretchParams& block = stretchBlock;
    if (message == WM_INITDIALOG) {
        SetIcons(dlg, kDirectionButtons, 9);
        // Here the direction is the button's offset itself, with no table between: 8 checks 1031,
        // the centre.
        ZrItemSetRadio(dlg, 1023, 1031, 1023 + LpxBound(block.direction, 0, 8));
        LpxAddTilePanel(dlg, 1003, block.tiles, 8, 6);
        return TRUE;
    }
    if (LpxRadioClicked(message, wParam, 1023, 1031, block.direction))
        return TRUE;
    return FALSE;
}

INT_PTR SlideUnderScanPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Eight directions leave out the centre button, and the border width may go down to 0.
    return UnderScanPage(slideUnderScanBlock, 8, 0, dlg, message, wParam, lParam);
}

INT_PTR StretchUnderScanPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    return UnderScanPage(stretchUnderScanBlock, 9, 1, dlg, message, wParam, lParam);
}

INT_PTR PushStretchPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    PushStretchParams& block = pushStretchBlock;
    // The border check box uses the same flag bit as the under-scan pages, though the block is of
    // another type.
    const LpxBorderGroup border = { block.colour, block.flags, UNDERSCAN_COLOUR, block.width, 1, 80 };
    if (message == WM_INITDIALOG) {
        SetIcons(dlg, kOrientationButtons, 2);
        SetIcons(dlg, kOpeningButtons, 2);
        ZrItemSetRadio(dlg, 1023, 1024, 1023 + LpxBound(block.orientation, 0, 1));
        ZrItemSetRadio(dlg, 1015, 1016, 1015 + LpxBound(block.opening, 0, 1));
        LpxInitBorderGroup(dlg, border);
        return TRUE;
    }
    // The two radio groups have separate id ranges, so a click changes either the orientation or
    // the opening, not both.
    if (LpxBorderGroupMessage(dlg, border, message, wParam, lParam)
        || LpxRadioClicked(message, wParam, 1023, 1024, block.orientation)
        || LpxRadioClicked(message, wParam, 1015, 1016, block.opening))
        return TRUE;
    return FALSE;
}
