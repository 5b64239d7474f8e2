#include "settingsdialog.h"

#include "recordapp.h"

#include "platform/profile.h"
#include "platform/qtwindow.h"

#include <QCheckBox>

namespace {

const UiControlTemplate kControls[] = {
    {UI_GROUP, -1, 10, 8, 280, 60, "Capture AVI type", "キャプチャ AVI タイプ", 0, 0},
    {UI_CHECK, RecordSettingsDialog::IDC_REFERENCE, 22, 32, 256, 24, "Capture as &reference AVI file",
     "リファレンス AVI ファイルとしてキャプチャ(&R)", 0, 0},
    {UI_DEFBUTTON, IDOK, 110, 80, 86, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 204, 80, 86, 26, "Cancel", "キャンセル", 0, 0},
};
const UiDialogTemplate kTemplate = {RecordSettingsDialog::IDD, 300, 116, "KOVA Record Settings", nullptr, kControls, 4};

} // namespace

RecordSettingsDialog::RecordSettingsDialog(QWidget* parent) : Dialog(parent, kTemplate) {}

bool RecordSettingsDialog::OnInitDialog()
{
    reference_ = GetPrivateProfileInt(kRecordSection, "SeparateCapture", 0, kTirvaneIni) != 0;
    ItemAs<QCheckBox>(IDC_REFERENCE)->setChecked(reference_);
    return true;
}

bool RecordSettingsDialog::OnCommand(int id, int)
{
    if (id != IDC_REFERENCE)
        return false;
    reference_ = ItemAs<QCheckBox>(IDC_REFERENCE)->isChecked();
    return true;
}

void RecordSettingsDialog::OnOK()
{
    WritePrivateProfileString(kRecordSection, "SeparateCapture", reference_ ? "1" : "0", kTirvaneIni);
    Dialog::OnOK();
}

bool RunRecordSettingsDialog(HWND parent)
{
    QWidget* owner = QtWindowBinding::WidgetOf(parent);
    if (!owner)
        return false;
    RecordSettingsDialog dialog(owner);
    dialog.DoModal();
    return true;
}
