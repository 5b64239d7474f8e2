// Pieces the option pages of both plug-ins share.
#include "lpxshell.h"

namespace {

// One swatch bitmap serves whichever page is open: LpxInitColourButton replaces it,
// LpxChooseColour repaints it and LpxFreeColourButton releases it. Two pages with a colour button
// therefore can't be live at once.
LpxBitmap* swatch = nullptr;

} // namespace

void LpxInitColourButton(LpxWnd page, int id, COLORREF colour)
{
    // A swatch left by an earlier page goes first, or overwriting the pointer would leak it.
    LpxFreeColourButton();
    swatch = LpxGetBorderBitmap();
    if (!swatch)
        return;
    LpxFillBitmap(swatch, colour);
    ZrItemSetBitmap(page, id, swatch, -1);
}

void LpxChooseColour(LpxWnd page, int id, COLORREF& colour)
{
    // The colour is stored before the swatch is tested, so the choice is kept even when there is
    // no bitmap to repaint.
    colour = LpxSelectColor(page, colour);
    if (!swatch)
        return;
    LpxFillBitmap(swatch, colour);
    ZrItemSetBitmap(page, id, swatch, -1);
    ZrItemRedraw(page, id);
}

void LpxFreeColourButton()
{
    if (swatch)
        LpxDeleteBitmap(swatch);
    swatch = nullptr;
}

int LpxControlId(WPARAM wParam)
{
    return LOWORD(static_cast<DWORD>(wParam));
}

// The low word of wParam is the control and the high word its notification. Both ends of the range
// count, so passing the same id twice tests a single control.
bool LpxClicked(UINT message, WPARAM wParam, int first, int last)
{
    const int id = LpxControlId(wParam);
    return message == WM_COMMAND && HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && id >= first && id <= last;
}

bool LpxFlagClicked(LpxWnd page, UINT message, WPARAM wParam, int id, BYTE bit, BYTE& flags)
{
    if (!LpxClicked(message, wParam, id, id))
        return false;
    // The new state is read back from the check box rather than toggled, so the flag can't drift
    // from what the page shows. The other bits stay: with bit 2 and flags 5, checked gives 7 and
    // unchecked gives 5.
    flags = static_cast<BYTE>(ZrItemGetCheck(page, id) ? flags | bit : flags & ~bit);
    return true;
}

bool LpxColourClicked(LpxWnd page, UINT message, WPARAM wParam, int id, COLORREF& colour)
{
    if (!LpxClicked(message, wParam, id, id))
        return false;
    LpxChooseColour(page, id, colour);
    return true;
}

void LpxSetIcons(LpxWnd page, const LpxModule* module, const LpxIconButton* buttons, int count)
{
    for (int i = 0; i < count; ++i)
        ZrItemSetIcon(page, buttons[i].id, module, buttons[i].icon);
}

bool LpxNumberChanged(LpxWnd page, int spinId, int editId, UINT message, WPARAM wParam, LPARAM lParam, WORD& field)
{
    if (message == WM_VSCROLL) {
        // The spin rewrites its edit; the edit's text is the value.
        auto* spin = reinterpret_cast<LpxWnd>(lParam);
        if (spin != ZrItemGetHandle(page, spinId) || !ZrItemSpinNumber(page, spin))
            return false;
        // ZrItemEditNumber takes the wParam of an edit's command. A scroll has none, so one is
        // built with the edit's id in the low word and EN_CHANGE in the high word.
        field = static_cast<WORD>(ZrItemEditNumber(page, MAKELONG(static_cast<WORD>(editId), EN_CHANGE)));
        return true;
    }
    if (message == WM_COMMAND && LpxControlId(wParam) == editId) {
        WORD code = HIWORD(static_cast<DWORD>(wParam));
        if (code != EN_CHANGE && code != EN_KILLFOCUS)
            return false;
        field = static_cast<WORD>(ZrItemEditNumber(page, wParam));
        return true;
    }
    return false;
}

void LpxInitBlindPage(LpxWnd page, const LpxBlindForm& form, int choice, int stripes, WORD* tiles)
{
    const int first = form.buttons[0].id;
    LpxSetIcons(page, form.module, form.buttons, form.count);
    // The ids in form.buttons must be consecutive, since a choice is an offset from the first:
    // with the first at 1023, choice 2 checks 1025.
    ZrItemSetRadio(page, first, first + form.count - 1, first + LpxBound(choice, 0, form.count - 1));
    ZrItemInitNumber(page, 1008, 1, form.maxStripes, 1, 0, LpxBound(stripes, 1, form.maxStripes));
    LpxAddTilePanel(page, 1003, tiles, 16, 12);
}

void LpxInitBorderGroup(LpxWnd page, const LpxBorderGroup& group)
{
    ZrItemSetCheck(page, 1044, (group.flags & group.colourBit) != 0);
    ZrItemInitNumber(page, 1042, group.minWidth, group.maxWidth, 1, 0,
                     LpxBound(group.width, group.minWidth, group.maxWidth));
    LpxInitColourButton(page, 1040, group.colour);
}

bool LpxBorderGroupMessage(LpxWnd page, const LpxBorderGroup& group, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The swatch lives as long as the page, so a page with a border group must pass its WM_DESTROY
    // on to here.
    if (message == WM_DESTROY) {
        LpxFreeColourButton();
        return true;
    }
    // Each helper reacts only to its own control and the chain stops at the first that does, so
    // one message changes at most one field.
    return LpxColourClicked(page, message, wParam, 1040, group.colour) ||
           LpxFlagClicked(page, message, wParam, 1044, group.colourBit, group.flags) ||
           LpxNumberChanged(page, 1042, 1041, message, wParam, lParam, group.width);
}
