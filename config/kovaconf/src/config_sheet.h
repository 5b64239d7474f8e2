// The board's property sheet: the Sync Rec page and the detailed settings
// page. The pages write every change to the board at once; Cancel puts the
// earlier values back. After a change of the video standard the sheet saves
// the configuration and has the board service start again with it.
#pragma once

#include "platform/ui/dialog.h"

#include <QString>

namespace kovaconf {

class CSyncRecConfigPropertyPage;
class CKestrelDetailConfigPropertyPage;

class CConfigPropertySheet : public ui::PropertySheet {
public:
    // caption empty: "KOVA Properties". Starts on the page the last sheet
    // was closed on.
    CConfigPropertySheet(QWidget* parent, const QString& caption);
    // Keeps the page shown last; after a change of the standard, says so,
    // saves the configuration and restarts the board service.
    ~CConfigPropertySheet() override;

    // The handle of the sheet's window: 0 except while DoModal runs.
    HWND Handle() const { return handle_; }
    int DoModal();

    // Set by the detailed settings page whenever the standard changes.
    void SetRestart(bool on) { restart_ = on; }
    bool Restart() const { return restart_; }
    SHORT SelectedInputChannel() const { return selectedInputChannel_; }

    // The Sync Rec page's index; added at the end first when it was removed.
    int AddSyncRecPage();

private:
    CSyncRecConfigPropertyPage* syncRec_;
    CKestrelDetailConfigPropertyPage* detail_;
    HWND handle_ = 0;
    bool restart_ = false;
    SHORT selectedInputChannel_ = -1;
    int defaultPage_;
};

} // namespace kovaconf
