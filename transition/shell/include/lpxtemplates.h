// Building blocks of the option pages' templates, shared by the slide and
// wipe plug-ins so that their pages look alike.
#pragma once

#include "lpxgui.h"

constexpr int LPX_ICON_BUTTON_WIDTH = 36;
constexpr int LPX_ICON_BUTTON_HEIGHT = 32;

// A push button showing an icon, one of a group of choices.
constexpr LpxControlTemplate LpxIconChoice(int id, int x, int y, DWORD flags = 0)
{
    return { LPX_PUSHRADIO, id, x, y, LPX_ICON_BUTTON_WIDTH, LPX_ICON_BUTTON_HEIGHT, nullptr, nullptr, 0, flags };
}

constexpr LpxControlTemplate LpxGroupBox(int x, int y, int w, int h, const char* text, const char* textJa)
{
    return { LPX_GROUP, -1, x, y, w, h, text, textJa, 0, 0 };
}

constexpr LpxControlTemplate LpxText(int x, int y, int w, const char* text, const char* textJa)
{
    return { LPX_STATIC, -1, x, y, w, 20, text, textJa, 0, 0 };
}

constexpr LpxControlTemplate LpxCheckBox(int id, int x, int y, int w, const char* text, const char* textJa)
{
    return { LPX_CHECK, id, x, y, w, 20, text, textJa, 0, 0 };
}

constexpr LpxControlTemplate LpxNumberEdit(int id, int x, int y)
{
    return { LPX_EDIT, id, x, y, 56, 24, nullptr, nullptr, 0, 0 };
}

constexpr LpxControlTemplate LpxNumberSpin(int id, int buddy, int x, int y)
{
    return { LPX_SPIN, id, x, y, 20, 24, nullptr, nullptr, buddy, 0 };
}

// The border-colour button, which shows a swatch of the colour.
constexpr LpxControlTemplate LpxColourButton(int x, int y)
{
    return { LPX_BUTTON, 1040, x, y, 85, 38, nullptr, nullptr, 0, 0 };
}

// Where LpxAddTilePanel puts the tile panel.
constexpr LpxControlTemplate LpxTilePlaceholder(int x, int y)
{
    return { LPX_FRAME, 1003, x, y, LPX_TILE_PANEL_WIDTH, LPX_TILE_PANEL_HEIGHT, nullptr, nullptr, 0, 0 };
}

constexpr LpxDialogTemplate LpxPage(int id, const LpxControlTemplate* controls, int count)
{
    return { id, LPX_PAGE_WIDTH, LPX_PAGE_HEIGHT, nullptr, nullptr, controls, count };
}
