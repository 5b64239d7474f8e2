/*
 * Builds a sheet of two pages, runs it modally under a window handle and remembers the active page
 * in a profile. The constructor reads the stored index, DoModal replaces it with the page last
 * shown, and the destructor writes it back. When restart_ is set, the destructor also shows a
 * message, saves the board's configuration and then asks for a reboot.
 */
#include "config_sheet.h"

#include "detail_page.h"
#include "resources.h"
#include "syncrec_page.h"

#include "kovacore/kovaapi.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/qtwindow.h"
#include "platform/restart.h"

#include <cstdio>

namespace kovaconf {

namespace {

// The library's own profile, beside tirvane.ini.
constexpr char kProfile[] = "kovaconf.ini";
constexpr char kSection[] = "DVConfig";
constexpr char kDefaultPageKey[] = "DefaultPage";

} // namespace

CConfigPropertySheet::CConfigPropertySheet(QWidget* parent, const QString& caption)
    : ui::PropertySheet(parent, caption.isEmpty() ? Strings().Load(IDS_CAPTION) : caption),
      syncRec_(new CSyncRecConfigPropertyPage), detail_(new CKestrelDetailConfigPropertyPage),
      defaultPage_(static_cast<int>(GetPrivateProfileInt(kSection, kDefaultPageKey, 0, kProfile)))
{
    AddPage(syncRec_, syncRec_->windowTitle());
    AddPage(detail_, detail_->windowTitle());
    // A stored index that no longer fits is ignored; with two pages only 1 passes.
    if (defaultPage_ > 0 && defaultPage_ < PageCount())
        SetActivePage(defaultPage_);
}

CConfigPropertySheet::~CConfigPropertySheet()
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", defaultPage_);
    WritePrivateProfileString(kSection, kDefaultPageKey, text, kProfile);
    if (!restart_)
        return;
    MessageBox(0, Strings().Load(IDS_RESTART).toUtf8().constData(), windowTitle().toUtf8().constData(), MB_OK);
    KdvSaveConfiguration();
    ExitWindowsEx(EWX_REBOOT, 0);
}

int CConfigPropertySheet::DoModal()
{
    // The window and its handle live while the sheet runs.
    auto* binding = new QtWindowBinding(this, "#32770", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    // The handle is set only while the binding exists and is zeroed before the binding is deleted,
    // so no caller can match a dead window.
    handle_ = binding->hwnd();
    const int result = ui::PropertySheet::DoModal();
    handle_ = 0;
    delete binding;
    // Taken whatever the result, so a cancelled sheet also changes the remembered page.
    defaultPage_ = ActiveIndex();
    return result;
}

int CConfigPropertySheet::AddSyncRecPage()
{
    // Looking for the page first keeps it from being added twice. Once removed, it comes back at
    // the end: behind the detail page alone, at index 1.
    for (int i = 0; i < PageCount(); ++i) {
        if (Page(i) == syncRec_)
            return i;
    }
    AddPage(syncRec_, syncRec_->windowTitle());
    return PageCount() - 1;
}

} // namespace kovaconf
