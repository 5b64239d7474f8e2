// The record module's settings dialog: whether captures write a reference
// AVI ([KOVA.rm-Kova] "SeparateCapture").
#pragma once

#include "platform/ui/dialog.h"

class RecordSettingsDialog : public ui::Dialog {
public:
    enum { IDD = 129, IDC_REFERENCE = 1001 };
    explicit RecordSettingsDialog(QWidget* parent);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnOK() override;

private:
    bool reference_ = false;
};

// Runs the dialog over the host's window; false when the window is no
// window of this process (the dialog is then skipped).
bool RunRecordSettingsDialog(HWND parent);
