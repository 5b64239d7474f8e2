/*
 * Shows a modal dialog with one check box and keeps its state in the settings file. Opening it
 * picks the texts for the default locale and loads the stored value; clicks change only
 * reference_, and OK writes that back. The application object holds its own copy of the setting,
 * so a change reaches it only when ReadSeparateCapture runs again.
 */
#include "settingsdialog.h"

#include "recordapp.h"

#include "platform/profile.h"
#include "platform/qtwindow.h"

#include <QCheckBox>
#include <QLocale>

namespace {

const UiControlTemplate kControls[] = {
    {UI_GROUP, RecordSettingsDialog::IDC_TYPE_GROUP, 10, 8, 280, 60, "Capture AVI type", nullptr, 0, 0},
    {UI_CHECK, RecordSettingsDialog::IDC_REFERENCE, 22, 32, 256, 24, "Capture as &reference AVI file", nullptr, 0, 0},
    {UI_DEFBUTTON, IDOK, 110, 80, 86, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 204, 80, 86, 26, "Cancel", nullptr, 0, 0},
};
// The closing 4 is the number of entries in kControls and must change with them.
const UiDialogTemplate kTemplate = {RecordSettingsDialog::IDD, 300, 116, "KOVA Record Settings", nullptr, kControls, 4};

const RecordSettingsTexts kEnglish = {"Capture AVI type", "Capture as &reference AVI file", "Cancel"};
// The shortcut letter stands in brackets because the Japanese and Chinese labels have no R of
// their own to mark.
const RecordSettingsTexts kJapanese = {"キャプチャ AVI タイプ", "リファレンス AVI ファイルとしてキャプチャ(&R)",
                                       "キャンセル"};
const RecordSettingsTexts kGerman = {"AVI-Typ der Aufnahme", "Als &Referenz-AVI-Datei aufnehmen", "Abbrechen"};
const RecordSettingsTexts kDutch = {"Type AVI-opname", "Opnemen als &referentie-AVI-bestand", "Annuleren"};
const RecordSettingsTexts kSimplifiedChinese = {"捕获 AVI 类型", "捕获为参考 AVI 文件(&R)", "取消"};
const RecordSettingsTexts kTraditionalChinese = {"擷取 AVI 類型", "擷取為參考 AVI 檔案(&R)", "取消"};

// The script decides first and the territory only when the script is neither of the two:
// Simplified script in Hong Kong gives false.
bool TraditionalChinese(const QLocale& locale)
{
    if (locale.script() == QLocale::TraditionalChineseScript)
        return true;
    if (locale.script() == QLocale::SimplifiedChineseScript)
        return false;
    const QLocale::Territory t = locale.territory();
    return t == QLocale::Taiwan || t == QLocale::HongKong || t == QLocale::Macao;
}

} // namespace

const RecordSettingsTexts& RecordSettingsTextsFor(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Japanese: return kJapanese;
    case QLocale::German: return kGerman;
    case QLocale::Dutch: return kDutch;
    case QLocale::Chinese: return TraditionalChinese(locale) ? kTraditionalChinese : kSimplifiedChinese;
    default: return kEnglish;
    }
}

RecordSettingsDialog::RecordSettingsDialog(QWidget* parent) : Dialog(parent, kTemplate) {}

bool RecordSettingsDialog::OnInitDialog()
{
    // The title and the OK button have no entry in the texts and keep the template's English.
    const RecordSettingsTexts& texts = RecordSettingsTextsFor(QLocale());
    SetItemText(IDC_TYPE_GROUP, QString::fromUtf8(texts.group));
    SetItemText(IDC_REFERENCE, QString::fromUtf8(texts.reference));
    SetItemText(IDCANCEL, QString::fromUtf8(texts.cancel));
    reference_ = GetPrivateProfileInt(kRecordSection, "SeparateCapture", 0, kTirvaneIni) != 0;
    ItemAs<QCheckBox>(IDC_REFERENCE)->setChecked(reference_);
    return true;
}

// Takes the check box alone; false for other ids, the buttons included, marks them as not handled
// here.
bool RecordSettingsDialog::OnCommand(int id, int)
{
    if (id != IDC_REFERENCE)
        return false;
    reference_ = ItemAs<QCheckBox>(IDC_REFERENCE)->isChecked();
    return true;
}

// The value is stored before the base class handles OK. This is the dialog's only write, so
// changes not confirmed with OK never reach the file.
void RecordSettingsDialog::OnOK()
{
    WritePrivateProfileString(kRecordSection, "SeparateCapture", reference_ ? "1" : "0", kTirvaneIni);
    Dialog::OnOK();
}

// True means the dialog was shown, not that the user accepted: DoModal's result is dropped, so
// Cancel returns true as well.
bool RunRecordSettingsDialog(HWND parent)
{
    QWidget* owner = QtWindowBinding::WidgetOf(parent);
    if (!owner)
        return false;
    RecordSettingsDialog dialog(owner);
    dialog.DoModal();
    return true;
}
