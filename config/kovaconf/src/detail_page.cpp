/*
 * Shows the board's detailed settings as lists and check boxes and writes a choice at once through
 * DetailSettings. A notification reaches OnCommand, which finds the control in kLists or kChecks,
 * stores its value and calls WriteSetting; that updates the board and ends in Refresh, which sets
 * the controls from the settings again. Init must run before the lists are filled, because the DV
 * formats offered depend on the standard read there. Refresh also passes the restart flag to the
 * sheet, so a path that may change the standard has to end in it.
 */
#include "detail_page.h"

#include "config_sheet.h"
#include "page_messages.h"
#include "resources.h"

#include "kovacore/kovaapi.h"

#include <QCheckBox>
#include <QComboBox>

namespace kovaconf {

namespace {

// The video standard's list has no visible style: only the default button
// and Cancel change the standard.
// clang-format off
constexpr UiControlTemplate kControls145[] = {
    {UI_GROUP, -1, 10, 6, kPageWidth - 20, 130, "Video", nullptr, 0, 0},
    {UI_CHECK, IDC_DROP_FRAME, 20, 28, kPageWidth - 40, 22, "Count Dropped &Frames in Time Display", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 62, 150, 22, "Field during &pause:", nullptr, 0, 0},
    {UI_COMBO, IDC_PAUSE_FIELD, 180, 60, 140, 26, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 20, 96, 150, 22, "DV Fo&rmat:", nullptr, 0, 0},
    {UI_COMBO, IDC_DV_FORMAT, 180, 94, 140, 26, nullptr, nullptr, 0, 0},
    {UI_COMBO, IDC_VIDEO_STANDARD, 180, 94, 140, 26, nullptr, nullptr, 0, 0},
    {UI_GROUP, -1, 10, 146, kPageWidth - 20, 64, "YUV and RGB Conversions", nullptr, 0, 0},
    {UI_CHECK, IDC_CODEC_RANGE, 20, 170, kPageWidth - 40, 22, "&Expand RGB range to 150%", nullptr, 0, 0},
    {UI_BUTTON, IDC_DEFAULTS, kPageWidth - 170, 306, 160, 26, "Return to &default", nullptr, 0, 0},
};
// clang-format on

constexpr UiDialogTemplate kDialog145 = {
    145, kPageWidth, 342, "Detailed Settings", nullptr, kControls145, static_cast<int>(std::size(kControls145))};

// A control and the setting it shows.
struct SettingControl {
    int id;
    DetailSettings::Setting setting;
};

// Fill, Refresh and OnCommand walk this table. A setting added here also needs its entries in
// DetailSettings::Entries, which returns an empty list for a setting it does not name.
constexpr SettingControl kLists[] = {
    {IDC_VIDEO_STANDARD, DetailSettings::VideoStandard},
    {IDC_PAUSE_FIELD, DetailSettings::PauseField},
    {IDC_DV_FORMAT, DetailSettings::DvFormat},
};

constexpr SettingControl kChecks[] = {
    {IDC_DROP_FRAME, DetailSettings::DropFrame},
    {IDC_CODEC_RANGE, DetailSettings::CodecRange},
};

} // namespace

CKestrelDetailConfigPropertyPage::CKestrelDetailConfigPropertyPage() : ui::PropertyPage(kDialog145)
{
    // The sheet is as large as its pages.
    setMinimumSize(size());
    // This list has the same rectangle as the DV format's (180, 94, 140 by 26), so the two would
    // overlap if both were shown.
    Item(IDC_VIDEO_STANDARD)->hide();
    BYTE serial[8] = {};
    KdvGetHardwareSerial(serial);
    std::function<void()> notify;
    // The function stays empty without the codec, and CodecPresent takes that as its answer. It
    // captures this, which holds because settings_ is declared after codec_ and so is destroyed
    // before it.
    if (codec_.Present())
        notify = [this] { codec_.NotifyInstall(); };
    settings_ = std::make_unique<DetailSettings>(serial, std::move(notify));
}

CKestrelDetailConfigPropertyPage::~CKestrelDetailConfigPropertyPage() = default;

void CKestrelDetailConfigPropertyPage::Fill(int id, DetailSettings::Setting setting)
{
    auto* list = ItemAs<QComboBox>(id);
    list->clear();
    // Each item carries the setting's value as its data, so choosing DVCAM gives back 257 and not
    // its position 1.
    for (const ListEntry& entry : settings_->Entries(setting))
        list->addItem(Strings().Load(entry.textId), entry.value);
}

bool CKestrelDetailConfigPropertyPage::OnInitDialog()
{
    const KovaResult result = settings_->Init();
    for (const SettingControl& l : kLists)
        Fill(l.id, l.setting);
    EnableItem(IDC_VIDEO_STANDARD, !settings_->StandardLocked());
    if (!Succeeded(result)) {
        ShowBoardError(this, result);
        return false;
    }
    Refresh();
    return true;
}

void CKestrelDetailConfigPropertyPage::Refresh()
{
    // EntryIndex gives -1 for a standard or pause field without an entry, which leaves that list
    // with nothing selected.
    for (const SettingControl& l : kLists)
        ItemAs<QComboBox>(l.id)->setCurrentIndex(settings_->EntryIndex(l.setting));
    for (const SettingControl& c : kChecks)
        ItemAs<QCheckBox>(c.id)->setChecked(settings_->Value(c.setting) != 0);
    EnableItem(IDC_DROP_FRAME, !settings_->Pal());
    // Without the codec there is nothing the range could change.
    EnableItem(IDC_CODEC_RANGE, settings_->CodecPresent());
    if (auto* sheet = dynamic_cast<CConfigPropertySheet*>(window()))
        sheet->SetRestart(settings_->RestartNeeded());
}

void CKestrelDetailConfigPropertyPage::Report(KovaResult result)
{
    if (!Succeeded(result))
        ShowBoardError(this, result);
}

void CKestrelDetailConfigPropertyPage::WriteSetting(DetailSettings::Setting setting)
{
    const KovaResult result = settings_->Update(setting, Change::Write);
    // Update leaves a refused value in the settings, so the stored one is read back before
    // Refresh; a second failure brings a second message.
    if (!Succeeded(result)) {
        ShowBoardError(this, result);
        Report(settings_->Update(setting, Change::Read));
    }
    Refresh();
}

bool CKestrelDetailConfigPropertyPage::OnCommand(int id, int code)
{
    if (id == IDC_DEFAULTS && code == BN_CLICKED) {
        const KovaResult result = settings_->ResetAll();
        if (!Succeeded(result)) {
            ShowBoardError(this, result);
            Report(settings_->Init());
        }
        Refresh();
        return true;
    }
    for (const SettingControl& l : kLists) {
        if (l.id == id && code == CBN_SELCHANGE) {
            settings_->SetValue(l.setting, ItemAs<QComboBox>(id)->currentData().toInt());
            WriteSetting(l.setting);
            return true;
        }
    }
    for (const SettingControl& c : kChecks) {
        if (c.id == id && code == BN_CLICKED) {
            settings_->SetValue(c.setting, ItemAs<QCheckBox>(id)->isChecked() ? 1 : 0);
            WriteSetting(c.setting);
            return true;
        }
    }
    return false;
}

void CKestrelDetailConfigPropertyPage::OnSetActive() { Refresh(); }

void CKestrelDetailConfigPropertyPage::OnApply()
{
    Report(settings_->Apply());
    Refresh();
}

void CKestrelDetailConfigPropertyPage::OnReset()
{
    Report(settings_->Cancel());
    // Once an unapplied switch from 0 to 1 is cancelled, the standard is 0 again and this clears
    // the restart flag. After an Apply the kept standard is 1 and the flag stays set.
    Refresh();
}

} // namespace kovaconf
