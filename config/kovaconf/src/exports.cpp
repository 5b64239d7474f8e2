// The library's exports and the sheets they made, by handle.
#include "kovaconf/kovaconf.h"

#include "config_sheet.h"

#include "platform/module.h"
#include "platform/qtwindow.h"

#include <QString>

#include <algorithm>
#include <new>
#include <vector>

namespace {

using kovaconf::CConfigPropertySheet;

// In order of construction; null where a construction failed. Sheets still
// listed when the library unloads are left as they are.
std::vector<CConfigPropertySheet*> g_sheets;

// Skips the null entries. Handle 0 matches the first listed sheet whose window does not exist,
// which is how a sheet is reached between its construction and DoModal.
CConfigPropertySheet* Find(HWND handle)
{
    const auto it = std::find_if(g_sheets.begin(), g_sheets.end(),
                                 [handle](CConfigPropertySheet* s) { return s && s->Handle() == handle; });
    return it == g_sheets.end() ? nullptr : *it;
}

} // namespace

extern "C" {

// Each call that returns has added an entry, null included. The result is the sheet's handle at
// this moment, so it is 0 while the window does not exist.
HWND KDVConfigConstruct(const char* caption, HWND parent)
{
    auto* sheet = new (std::nothrow) CConfigPropertySheet(parent ? QtWindowBinding::WidgetOf(parent) : nullptr,
                                                          caption ? QString::fromUtf8(caption) : QString());
    g_sheets.push_back(sheet);
    return sheet ? sheet->Handle() : 0;
}

BOOL KDVConfigDestruct(HWND handle)
{
    CConfigPropertySheet* sheet = Find(handle);
    if (!sheet)
        return FALSE;
    // The entry goes before the delete, because the sheet's destructor may save and restart the
    // service, and no lookup should meet the sheet meanwhile.
    g_sheets.erase(std::find(g_sheets.begin(), g_sheets.end(), sheet));
    delete sheet;
    return TRUE;
}

int KDVConfigDoModal(HWND handle)
{
    CConfigPropertySheet* sheet = Find(handle);
    return sheet ? sheet->DoModal() : 0;
}

// Neither an input page nor, further down, a detail page can be added: both calls ignore their
// arguments and give -1, as KDVConfigAddSyncRecPage does for an unknown handle.
int KDVConfigAddInputPage(HWND, int) { return -1; }

int KDVConfigAddSyncRecPage(HWND handle)
{
    CConfigPropertySheet* sheet = Find(handle);
    return sheet ? sheet->AddSyncRecPage() : -1;
}

int KDVConfigAddDetailPage(HWND) { return -1; }

// The same function under its second name.
int KDVConfigAddCompressPage(HWND) __attribute__((alias("KDVConfigAddDetailPage")));

BOOL KDVConfigSetActivePage(HWND handle, int page)
{
    CConfigPropertySheet* sheet = Find(handle);
    // Valid pages run from 0 to PageCount() - 1; with two pages, 2 is refused and the active page
    // stays.
    if (!sheet || page < 0 || page >= sheet->PageCount())
        return FALSE;
    sheet->SetActivePage(page);
    return TRUE;
}

BOOL KDVConfigRemovePage(HWND handle, int page)
{
    CConfigPropertySheet* sheet = Find(handle);
    return sheet && sheet->RemovePage(page) ? TRUE : FALSE;
}

SHORT KDVConfigGetSelInputChannel(HWND handle)
{
    CConfigPropertySheet* sheet = Find(handle);
    // The -1 for an unknown handle is also the value a sheet starts with, so the two look alike to
    // the caller.
    return sheet ? sheet->SelectedInputChannel() : -1;
}

int KDVConfigCreateSplash() { return 0; }

int KDVConfigDestroySplash(DWORD) { return 0; }

// extern gives the const table external linkage, which C++ would otherwise make internal. The
// compress page's row repeats the detail page's address, and the row with 0 and nullptr closes the
// table.
extern const KovaOrdinalEntry KovaOrdinalTable[] = {
    {KDVCONFIG_CONSTRUCT, reinterpret_cast<FARPROC>(&KDVConfigConstruct)},
    {KDVCONFIG_DESTRUCT, reinterpret_cast<FARPROC>(&KDVConfigDestruct)},
    {KDVCONFIG_DOMODAL, reinterpret_cast<FARPROC>(&KDVConfigDoModal)},
    {KDVCONFIG_ADD_INPUT_PAGE, reinterpret_cast<FARPROC>(&KDVConfigAddInputPage)},
    {KDVCONFIG_ADD_SYNCREC_PAGE, reinterpret_cast<FARPROC>(&KDVConfigAddSyncRecPage)},
    {KDVCONFIG_ADD_DETAIL_PAGE, reinterpret_cast<FARPROC>(&KDVConfigAddDetailPage)},
    {KDVCONFIG_SET_ACTIVE_PAGE, reinterpret_cast<FARPROC>(&KDVConfigSetActivePage)},
    {KDVCONFIG_REMOVE_PAGE, reinterpret_cast<FARPROC>(&KDVConfigRemovePage)},
    {KDVCONFIG_GET_SEL_INPUT_CHANNEL, reinterpret_cast<FARPROC>(&KDVConfigGetSelInputChannel)},
    {KDVCONFIG_ADD_COMPRESS_PAGE, reinterpret_cast<FARPROC>(&KDVConfigAddDetailPage)},
    {KDVCONFIG_CREATE_SPLASH, reinterpret_cast<FARPROC>(&KDVConfigCreateSplash)},
    {KDVCONFIG_DESTROY_SPLASH, reinterpret_cast<FARPROC>(&KDVConfigDestroySplash)},
    {0, nullptr},
};

} // extern "C"
