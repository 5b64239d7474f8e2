// Pieces the option pages of both plug-ins share.
#include "lpxshell.h"

namespace {

LpxBitmap* swatch = nullptr;

} // namespace

void LpxInitColourButton(LpxWnd page, int id, COLORREF colour)
{
    LpxFreeColourButton();
    swatch = LpxGetBorderBitmap();
    if (!swatch)
        return;
    LpxFillBitmap(swatch, colour);
    ZrItemSetBitmap(page, id, swatch, -1);
}

void LpxChooseColour(LpxWnd page, int id, COLORREF& colour)
{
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

bool LpxClicked(UINT message, WPARAM wParam, int first, int last)
{
    const int id = LpxControlId(wParam);
    return message == WM_COMMAND && HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && id >= first && id <= last;
}

bool LpxFlagClicked(LpxWnd page, UINT message, WPARAM wParam, int id, BYTE bit, BYTE& flags)
{
    if (!LpxClicked(message, wParam, id, id))
        return false;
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
