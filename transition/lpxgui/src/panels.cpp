// The tile panel (tiles across and down) and the centre panel (a point in per
// mille of the picture).
#include "panels.h"

#include "resourceids.h"

namespace lpxgui {

namespace {

// One tile panel is live at a time.
LpxTileRecord tileRecord;
// Null until a panel has been initialised, which TilePanelProc tests before it writes a count.
LpxTileRecord *liveTiles = nullptr;

void InitTiles(LpxWnd dlg)
{
    ZrItemInitNumber(dlg, kIdTilesAcrossSpin, 1, liveTiles->maxX, 1, 0, liveTiles->counts[0]);
    ZrItemInitNumber(dlg, kIdTilesDownSpin, 1, liveTiles->maxY, 1, 0, liveTiles->counts[1]);
}

// Edits are taken over both while typing and when the field loses the focus.
bool EditNotification(WPARAM wParam)
{
    const WORD code = HIWORD(static_cast<DWORD>(wParam));
    return code == EN_CHANGE || code == EN_KILLFOCUS;
}

INT_PTR CentrePanelProc(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    CentrePanel &centre = RegisteredCentrePanel();
    switch (message) {
    case WM_INITDIALOG:
        centre.panel = DialogWindow::From(dlg);
        // The caller's two words are edited in place, x first, so they have to stay valid as long
        // as the panel exists.
        centre.point = reinterpret_cast<WORD *>(lParam);
        ZrItemInitNumber(dlg, kIdCentreXSpin, 0, 1000, 1, -1, centre.point[0]);
        ZrItemInitNumber(dlg, kIdCentreYSpin, 0, 1000, 1, -1, centre.point[1]);
        return TRUE;
    case WM_VSCROLL:
        return ZrItemSpinNumber(dlg, reinterpret_cast<LpxWnd>(lParam));
    // Shows the point again after it was changed from outside the panel.
    case kCentreShowPoint:
        if (centre.point) {
            ZrItemSetNumber(dlg, kIdCentreXEdit, centre.point[0]);
            ZrItemSetNumber(dlg, kIdCentreYEdit, centre.point[1]);
        }
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(static_cast<DWORD>(wParam));
        // Turns away commands that arrive before initialisation, or from a panel that is no longer
        // the registered one.
        if (!centre.point || centre.panel != DialogWindow::From(dlg))
            return FALSE;
        if (id == kIdCentreReset && HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
            // The middle of the 0 to 1000 range on both axes. The point is set directly and the
            // edits are then brought into line with it.
            centre.point[0] = centre.point[1] = 500;
            ZrItemSetNumber(dlg, kIdCentreXEdit, 500);
            ZrItemSetNumber(dlg, kIdCentreYEdit, 500);
            return TRUE;
        }
        if ((id == kIdCentreXEdit || id == kIdCentreYEdit) && EditNotification(wParam)) {
            centre.point[id == kIdCentreXEdit ? 0 : 1] = static_cast<WORD>(ZrItemEditNumber(dlg, wParam));
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY:
        // A newer panel may have registered itself before this one is destroyed; its registration
        // must survive.
        if (centre.panel == DialogWindow::From(dlg))
            centre = CentrePanel{};
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// The single shared record of the current centre panel, handed out by reference so that changes
// are seen by every user.
CentrePanel &RegisteredCentrePanel()
{
    static CentrePanel centre;
    return centre;
}

INT_PTR TilePanelProc(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        liveTiles = reinterpret_cast<LpxTileRecord *>(lParam);
        // A null record leaves the panel without ranges, and its edits are then ignored.
        if (liveTiles)
            InitTiles(dlg);
        return TRUE;
    case WM_VSCROLL:
        return ZrItemSpinNumber(dlg, reinterpret_cast<LpxWnd>(lParam));
    case WM_COMMAND: {
        const int id = LOWORD(static_cast<DWORD>(wParam));
        if (!liveTiles || !EditNotification(wParam) || (id != kIdTilesAcrossEdit && id != kIdTilesDownEdit))
            return FALSE;
        // The number goes straight into the caller's array: index 0 is across, 1 is down.
        liveTiles->counts[id == kIdTilesAcrossEdit ? 0 : 1] = static_cast<WORD>(ZrItemEditNumber(dlg, wParam));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace lpxgui

using namespace lpxgui;

extern "C" {

LpxWnd LpxAddTilePanel(LpxWnd page, int placeholderId, WORD *counts, int maxX, int maxY)
{
    // The record is static because the panel keeps using its address after this function returns.
    // A second call overwrites it, so an earlier panel would then edit the new caller's counts.
    tileRecord = LpxTileRecord{counts, maxX, maxY};
    return ZrItemAddChild(page, placeholderId, &LpxGuiModule(), kTilePanel, TilePanelProc,
                          reinterpret_cast<LPARAM>(&tileRecord));
}

LpxWnd LpxAddCenterPanel(LpxWnd page, int placeholderId, WORD *point)
{
    // The point itself is the parameter; no record is needed since the range is fixed at 0 to
    // 1000.
    return ZrItemAddChild(page, placeholderId, &LpxGuiModule(), kCentrePanel, CentrePanelProc,
                          reinterpret_cast<LPARAM>(point));
}

} // extern "C"
