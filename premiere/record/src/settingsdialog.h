// The record module's settings dialog: whether captures write a reference
// AVI ([KOVA.rm-Kova] "SeparateCapture").
#pragma once

#include "platform/ui/dialog.h"

class QLocale;

// The dialog's texts in one of the languages the module carries.
struct RecordSettingsTexts {
    const char* group;
    const char* reference;
    const char* cancel;
};
// Traditional and Simplified Chinese, German, Japanese and Dutch as the
// user's language asks; English for every other language.
const RecordSettingsTexts& RecordSettingsTextsFor(const QLocale& locale);

class RecordSettingsDialog : public ui::Dialog {
public:
    enum { IDD = 129, IDC_REFERENCE = 1001, IDC_TYPE_GROUP = 1002 };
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
