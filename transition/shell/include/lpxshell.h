// The shell shared by the slide and wipe plug-ins: FunctionControl over a
// table of variants, their parameter blocks (with the older layouts), the
// settings dialog with an options page and the key-frame page, and the render
// template that splits an interlaced frame into two field jobs, one on worker
// 1 of zrthread and one on the calling thread.
#pragma once

#include "lpxgui.h"
#include "transitionplugin.h"

// A render run: from code 30 (or a preview's begin) to code 32 (or its end).
struct LpxRun {
    int width = 0;  // output picture
    int height = 0;
    float sx = 0, sy = 0, sw = 0, sh = 0; // safe area in output pixels
    float sr = 0, sb = 0;                 // its right and bottom
    int nominalWidth = 0;                 // border widths are given in its pixels
    int nominalHeight = 0;
    ZrBmp* power = nullptr;
    ZrBmp* work = nullptr;   // the work picture (LPX_RUN_WORK)
    ZrBmp* border = nullptr; // the border power map (LPX_RUN_BORDER)
};

// One job: the whole frame or one field of it.
struct LpxJob {
    MyBmp* first;  // A (B when the curve plays reversed)
    MyBmp* second;
    MyBmp* output;
    int position;
    int total;
    DWORD field; // 0 progressive, ZRBMP_FIELD | parity
    double p;    // the curve's progress at position of total
};

// Bitmaps a variant's run needs besides the power map.
constexpr DWORD LPX_RUN_WORK = 0x1;
constexpr DWORD LPX_RUN_BORDER = 0x2;

struct LpxVariant {
    int nameId;           // display name and dialog caption
    const char* category; // code 3
    int constant;         // code 0
    TransitionParams* block; // the current block, of `size` bytes
    WORD size;
    int pageId;           // options page
    LpxDlgProc page;
    DWORD runBitmaps;     // LPX_RUN_*
    // Takes the variant's fields over from an older block (the header and
    // the curve are converted already).
    void (*convert)(TransitionParams* block, const void* old);
    // Draws one job into job.output.
    void (*render)(const LpxRun& run, const LpxJob& job);
};

struct LpxPlugin {
    const LpxModule* module;
    int optionsTitleId; // the options tab's title
    const LpxVariant* variants;
    int count;
};

// FunctionControl of a plug-in (codes of transitionplugin.h).
int LpxFunctionControl(const LpxPlugin& plugin, int variant, int code, void* data);

// The curve at the end of the variant's current block.
KeyFrameCurve* LpxCurve(const LpxVariant& variant);

// A stored value bounded to its range: blocks come from files.
inline int LpxBound(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// Border widths: (bx, by) = width in nominal pixels scaled to the output.
void LpxBorderSize(const LpxRun& run, int width, float& bx, float& by);

// The state of a run for an output picture: the safe area scaled to it and
// the bitmaps the variant needs. False when memory is short. LpxFreeRun
// destroys the bitmaps.
bool LpxMakeRun(const LpxVariant& variant, const TransitionFrame& frame, const MyBmp* output, LpxRun& run);
void LpxFreeRun(LpxRun& run);

// The plug-in's one render run (render.cpp), used by the dispatcher and the
// dialog's preview.
int LpxBeginRun(const LpxVariant& variant, const TransitionFrame& frame, MyBmp* output);
int LpxRenderFrame(const LpxVariant& variant, MyBmp* a, MyBmp* b, MyBmp* output, int current, int total);
void LpxEndRun();

// The border-colour button of an option page (one live at a time): a swatch
// of the colour, and the colour chooser on a click.
void LpxInitColourButton(LpxWnd page, int id, COLORREF colour);
void LpxChooseColour(LpxWnd page, int id, COLORREF& colour);
void LpxFreeColourButton();

// The control id of a WM_COMMAND's wParam.
int LpxControlId(WPARAM wParam);
// A click on one of the buttons first..last.
bool LpxClicked(UINT message, WPARAM wParam, int first, int last);
// A click on check box `id`: sets or clears `bit` of the flags as it shows.
bool LpxFlagClicked(LpxWnd page, UINT message, WPARAM wParam, int id, BYTE bit, BYTE& flags);
// A click on the colour button `id`: the colour chooser sets the colour.
bool LpxColourClicked(LpxWnd page, UINT message, WPARAM wParam, int id, COLORREF& colour);
// A click on one of the radio buttons first..last: the field becomes the
// button's place in the group.
template <typename Field>
bool LpxRadioClicked(UINT message, WPARAM wParam, int first, int last, Field& field)
{
    if (!LpxClicked(message, wParam, first, last))
        return false;
    field = static_cast<Field>(LpxControlId(wParam) - first);
    return true;
}

// A button of an option page that shows one of the plug-in's icons.
struct LpxIconButton {
    int id;
    int icon;
};
void LpxSetIcons(LpxWnd page, const LpxModule* module, const LpxIconButton* buttons, int count);

// The field takes the value of a numeric edit after its edit's notification
// or its spin's scroll; false when the message is neither.
bool LpxNumberChanged(LpxWnd page, int spinId, int editId, UINT message, WPARAM wParam, LPARAM lParam, WORD& field);

// The border group several pages share: the colour check 1044 (colourBit
// of the flags), the width (spin 1042 with edit 1041, minWidth to maxWidth)
// and the colour button 1040, whose swatch goes with the page.
struct LpxBorderGroup {
    COLORREF& colour;
    BYTE& flags;
    BYTE colourBit;
    WORD& width;
    int minWidth;
    int maxWidth;
};
void LpxInitBorderGroup(LpxWnd page, const LpxBorderGroup& group);
// True when the message was the group's: a click, a width change, or the
// page's WM_DESTROY.
bool LpxBorderGroupMessage(LpxWnd page, const LpxBorderGroup& group, UINT message, WPARAM wParam, LPARAM lParam);

// The blind pages of both plug-ins: a group of `count` icon radio buttons
// (ids in a row from the first button's) choosing one value, the stripes per
// tile (spin 1008 with edit 1007, 1 to maxStripes) and the tile panel (up to
// 16 x 12).
struct LpxBlindForm {
    const LpxModule* module;
    const LpxIconButton* buttons;
    int count;
    int maxStripes;
};
void LpxInitBlindPage(LpxWnd page, const LpxBlindForm& form, int choice, int stripes, WORD* tiles);
template <typename Choice>
INT_PTR LpxBlindPage(const LpxBlindForm& form, Choice& choice, WORD& stripes, WORD* tiles, LpxWnd page, UINT message,
                     WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        LpxInitBlindPage(page, form, choice, stripes, tiles);
        return TRUE;
    }
    const int first = form.buttons[0].id;
    return LpxRadioClicked(message, wParam, first, first + form.count - 1, choice) ||
                   LpxNumberChanged(page, 1008, 1007, message, wParam, lParam, stripes)
               ? TRUE
               : FALSE;
}
