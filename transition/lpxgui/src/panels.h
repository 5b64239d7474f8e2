// The panels that option pages embed, and the centre panel the settings
// dialog knows of (its point can be dragged on the preview).
#pragma once

#include "dialog.h"

namespace lpxgui {

INT_PTR TilePanelProc(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);

// The registered centre panel and its point (null when none).
struct CentrePanel {
    DialogWindow *panel = nullptr;
    WORD *point = nullptr;
};
CentrePanel &RegisteredCentrePanel();

} // namespace lpxgui
