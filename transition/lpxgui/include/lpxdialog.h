// LpxGui's dialogs: the resource tables a module carries (dialog templates,
// strings, icons, bitmaps), the window messages a dialog procedure receives,
// and the records that travel with them.
//
// A dialog is a Qt widget built from a template; its controls are found by
// their ids. Every control signal reaches the dialog's procedure as the
// window message the control would send (a click as WM_COMMAND with
// BN_CLICKED, a text change as EN_CHANGE, a spin as WM_VSCROLL, ...), on the
// GUI thread. Texts are UTF-8; a module's Japanese texts are used when the
// user's locale is Japanese.
#pragma once

#include <cstdint>

#include "platform/dialogs.h" // IDOK, IDCANCEL, MB_*
#include "platform/ui/dialog.h"
#include "platform/window.h"

class QWidget;
class QPainter;

// A dialog or control window.
using LpxWnd = QWidget *;

// Answers TRUE when it handled the message. WM_INITDIALOG gets the creation
// parameter in lParam.
using LpxDlgProc = INT_PTR (*)(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);

// Messages and notifications a dialog procedure receives: platform/winmsg.h.
// Mouse messages of LPX_OWNERDRAW controls: wParam the control id, lParam the
// point in the control's client area, x in the low and y in the high word
// (each signed 16-bit). WM_DRAWITEM's lParam is a const LpxDrawItem*,
// WM_NOTIFY's a const LpxNotifyHeader*; spins send WM_VSCROLL, sliders
// WM_HSCROLL, with the control in lParam and the new position in the high word.

using LpxNotifyHeader = UiNotifyHeader;

// WM_DRAWITEM for an LPX_OWNERDRAW control: paint width x height with painter.
using LpxDrawItem = UiDrawItem;

// Control kinds of a template: the framework's own.
enum LpxControlKind : int {
    LPX_STATIC = UI_STATIC,       // a text
    LPX_FRAME = UI_FRAME,         // a sunken frame: previews and placeholders
    LPX_GROUP = UI_GROUP,         // a group box with its title
    LPX_BUTTON = UI_BUTTON,       // a push button
    LPX_DEFBUTTON = UI_DEFBUTTON, // the default push button
    LPX_CHECK = UI_CHECK,         // a check box, toggled by a click
    LPX_RADIO = UI_RADIO,         // a radio button; one of its group is checked by a click
    LPX_PUSHRADIO = UI_PUSHRADIO, // a radio button drawn as a push button that shows an icon or bitmap
    LPX_EDIT = UI_EDIT,           // a one-line edit
    LPX_SPIN = UI_SPIN,           // up and down arrows beside the edit named by buddy
    LPX_COMBO = UI_COMBO,         // a drop-down list
    LPX_LIST = UI_LIST,           // a list box
    LPX_TAB = UI_TAB,             // a tab control
    LPX_SLIDER = UI_SLIDER,       // a horizontal slider
    LPX_PROGRESS = UI_PROGRESS,   // a progress bar
    LPX_OWNERDRAW = UI_OWNERDRAW, // drawn by the dialog (WM_DRAWITEM), which also gets its mouse messages
};

// Template flags of a control.
inline constexpr DWORD LPX_GROUPSTART = UI_GROUPSTART; // a radio button that starts a new group
inline constexpr DWORD LPX_DISABLED = UI_DISABLED;     // starts disabled

using LpxControlTemplate = UiControlTemplate;
using LpxDialogTemplate = UiDialogTemplate;

struct LpxStringResource {
    int id;
    const char *text;
    const char *textJa; // NULL: text
};

// An image as XPM text (colour "None" is transparent).
struct LpxImageResource {
    int id;
    const char *const *xpm;
};

// A module's resources: what a Windows module carries in its resource
// section. A module is passed by the address of its table.
struct LpxModule {
    const char *name;
    const LpxStringResource *strings;
    int stringCount;
    const LpxDialogTemplate *dialogs;
    int dialogCount;
    const LpxImageResource *icons;
    int iconCount;
    const LpxImageResource *bitmaps;
    int bitmapCount;
};

// A picture for buttons (the GDI bitmap of the original); the one who made it
// frees it with LpxDeleteBitmap.
struct LpxBitmap;
