// KOVACONF: the board's property sheet, as the applications import it by
// ordinal (LoadLibrary("KOVACONF"), then GetProcAddress by ordinal).
//
// A handle is what KDVConfigConstruct returned: the sheet's window handle,
// which exists only while KDVConfigDoModal runs, so 0 outside it; every
// other call finds the first sheet constructed with that handle.
// Applications call KDVConfigConstruct(nullptr, main window),
// KDVConfigDoModal and KDVConfigDestruct, and then read the adjustments they
// depend on again.
#pragma once

#include "platform/wintypes.h"

enum KovaConfOrdinal : WORD {
    KDVCONFIG_CONSTRUCT = 1,
    KDVCONFIG_DESTRUCT = 2,
    KDVCONFIG_DOMODAL = 3,
    KDVCONFIG_ADD_INPUT_PAGE = 4,
    KDVCONFIG_ADD_SYNCREC_PAGE = 5,
    KDVCONFIG_ADD_DETAIL_PAGE = 6,
    KDVCONFIG_SET_ACTIVE_PAGE = 7,
    KDVCONFIG_REMOVE_PAGE = 8,
    KDVCONFIG_GET_SEL_INPUT_CHANNEL = 9,
    KDVCONFIG_ADD_COMPRESS_PAGE = 10,
    KDVCONFIG_CREATE_SPLASH = 11,
    KDVCONFIG_DESTROY_SPLASH = 12,
};

extern "C" {

// caption null: "KOVA Properties"; parent: a window of this process, or 0.
// 0 also when the sheet could not be made.
HWND KDVConfigConstruct(const char* caption, HWND parent);
// 1 when a sheet was destroyed.
BOOL KDVConfigDestruct(HWND sheet);
// IDOK or IDCANCEL; 0 without a sheet.
int KDVConfigDoModal(HWND sheet);
// -1: the sheet has no input page.
int KDVConfigAddInputPage(HWND sheet, int input);
// The Sync Rec page's index, added at the end first when it was removed;
// -1 without a sheet.
int KDVConfigAddSyncRecPage(HWND sheet);
// -1: the sheet holds the detail page from its start (also ordinal 10,
// KDVConfigAddCompressPage).
int KDVConfigAddDetailPage(HWND sheet);
int KDVConfigAddCompressPage(HWND sheet);
// Selects the page (the start page before the sheet runs); 0 for an index
// that holds no page or without a sheet.
BOOL KDVConfigSetActivePage(HWND sheet, int page);
// 1 when a page stood at the index and was removed.
BOOL KDVConfigRemovePage(HWND sheet, int page);
// The sheet's selected input channel: -1.
SHORT KDVConfigGetSelInputChannel(HWND sheet);
// No splash screen: 0.
int KDVConfigCreateSplash();
int KDVConfigDestroySplash(DWORD unused);

} // extern "C"
