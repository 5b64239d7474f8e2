/*
 * Builds the edit settings sheet with its two pages, the default values and the temporary drives.
 * Both pages write each accepted change directly into the sheet's settings, so there is no
 * separate apply step. The value page is driven by tables that tie control ids to members of
 * EditDefaults, and its handlers look up the table instead of naming fields. The drives page keeps
 * a TempDriveList, whose order and selection change first; Rebuild then refreshes the list box,
 * the total and the sheet's folders from it.
 */
#include "koedit/defsheet.h"

#include "koedit/editorprofile.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "suite/edge.h"
#include "suite/jumpdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace koedit {

// ---- Temporary drives ----

DWORD FramesOfFreeBytes(ULONGLONG freeBytes, bool pal)
{
    // Free space is first rounded down to a multiple of 65536, then a fixed 2056 bytes are taken
    // off. 1,000,000 bytes round to 983,040 and leave 980,984, which gives 6 frames for PAL or 8
    // otherwise. The cast to signed comes before the subtraction, so that a drive with less than
    // 65536 bytes gives a negative room and returns 0 instead of wrapping round.
    const long long room = static_cast<long long>(freeBytes & ~0xFFFFull) - 2056;
    if (room < 0)
        return 0;
    return static_cast<DWORD>(room / (pal ? 144008 : 120008));
}

// The folder is fixed by the letter alone, so a list of letters is enough to rebuild the paths.
std::string TempDriveFolder(char letter) { return std::string(1, letter) + ":\\Kova_Tmp\\"; }

std::string TempDriveEntryText(char letter, DWORD frames, VideoFlags flags)
{
    return TempDriveFolder(letter) + "     .....     " + TimecodeText(frames, flags) + " Free";
}

// Keeps the upper-case drive letter of each folder and drops the rest of the path, so Folders()
// returns the standard folder on that drive whatever path came in. Empty entries are skipped. The
// first drive starts selected, or -1 when there is none.
TempDriveList::TempDriveList(const std::vector<std::string>& folders, FreeBytes freeBytes)
    : freeBytes_(std::move(freeBytes))
{
    for (const std::string& folder : folders)
        if (!folder.empty())
            letters_ += static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0])));
    selected_ = letters_.empty() ? -1 : 0;
}

// Inserts the drive before the selected one, or at the end without a selection, and selects it.
// With "CD" and D selected, adding e gives "CED" with E selected. A letter already in the list is
// refused, which the page answers with a beep.
bool TempDriveList::Add(char letter)
{
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letters_.find(letter) != std::string::npos)
        return false;
    const std::size_t at = selected_ < 0 ? letters_.size() : static_cast<std::size_t>(selected_);
    letters_.insert(at, 1, letter);
    selected_ = static_cast<int>(at);
    return true;
}

bool TempDriveList::Delete()
{
    if (selected_ < 0 || static_cast<std::size_t>(selected_) >= letters_.size())
        return false;
    letters_.erase(static_cast<std::size_t>(selected_), 1);
    // The selection stays at the same index and so moves to the following drive. After the last
    // entry it steps back, and after the sole entry it becomes -1: "CDE" with index 2 becomes "CD"
    // with index 1.
    selected_ = std::min(selected_, static_cast<int>(letters_.size()) - 1);
    return true;
}

// Swaps the selected drive with the one before it and lets the selection follow, so repeated calls
// carry the same drive further up. Returns false at the top or without a selection.
bool TempDriveList::Up()
{
    if (selected_ <= 0 || static_cast<std::size_t>(selected_) >= letters_.size())
        return false;
    std::swap(letters_[selected_], letters_[selected_ - 1]);
    --selected_;
    return true;
}

bool TempDriveList::Down()
{
    // The + 1 on the unsigned side refuses the last entry, which has nothing below it to swap
    // with.
    if (selected_ < 0 || static_cast<std::size_t>(selected_) + 1 >= letters_.size())
        return false;
    std::swap(letters_[selected_], letters_[selected_ + 1]);
    ++selected_;
    return true;
}

DWORD TempDriveList::Frames(int index, bool pal) const
{
    // Without a free space callback a drive counts as 0 frames. The callback is asked again on
    // each call, as nothing is cached here.
    return FramesOfFreeBytes(freeBytes_ ? freeBytes_(letters_.at(static_cast<std::size_t>(index))) : 0, pal);
}

// Adds up whole frames per drive instead of dividing the summed bytes, since the rounding and the
// fixed deduction apply to each drive. Two drives with 1,000,000 free bytes each give 6 + 6 = 12
// PAL frames, where a single drive with 2,000,000 would give 13.
DWORD TempDriveList::TotalFrames(bool pal) const
{
    DWORD total = 0;
    for (int i = 0; i < static_cast<int>(letters_.size()); ++i)
        total += Frames(i, pal);
    return total;
}

std::vector<std::string> TempDriveList::Folders() const
{
    std::vector<std::string> folders;
    for (char letter : letters_)
        folders.push_back(TempDriveFolder(letter));
    return folders;
}

// ---- Durations ----

LONG TypedDuration(const std::string& text, VideoFlags flags, bool zeroAllowed)
{
    const LONG value = static_cast<LONG>(ParseTimecodeText(text, flags));
    // Zero becomes one frame for the fields that need a length; the title fields pass zeroAllowed
    // and keep it.
    return value == 0 && !zeroAllowed ? 1 : value;
}

// Applies one spin step, whose size depends on the standard and on the Shift and Control keys. The
// sum is limited to 0..0x7FFFFFFF before narrowing, then follows the same zero rule as typed text:
// 3 with a step of -10 ends at 0 where zero is allowed, at 1 elsewhere.
LONG SpunDuration(LONG value, int position, bool pal, bool shift, bool control, bool zeroAllowed)
{
    const long long next = std::clamp<long long>(value + SpinStep(position, pal, shift, control), 0, 0x7FFFFFFF);
    return next == 0 && !zeroAllowed ? 1 : static_cast<LONG>(next);
}

namespace {

// Each duration edit with its spin, its value and whether 0 stays.
struct DurationField {
    int edit, spin;
    // A pointer to member, so that one row serves whichever EditDefaults object it is applied to
    // with .* later.
    LONG EditDefaults::*value;
    bool zeroAllowed;
};

// A new duration field needs a row here and its two controls in kValueControls; set-up, typing and
// spinning then work without further code.
constexpr DurationField kDurations[] = {
    {CDefValuePage::IDC_TRANSITION_DURATION, CDefValuePage::IDC_TRANSITION_SPIN, &EditDefaults::transitionDuration,
     false},
    {CDefValuePage::IDC_FADE_IN, CDefValuePage::IDC_FADE_IN_SPIN, &EditDefaults::fadeInDuration, false},
    {CDefValuePage::IDC_FADE_OUT, CDefValuePage::IDC_FADE_OUT_SPIN, &EditDefaults::fadeOutDuration, false},
    {CDefValuePage::IDC_STILL, CDefValuePage::IDC_STILL_SPIN, &EditDefaults::stillImageDuration, false},
    {CDefValuePage::IDC_TITLE_IN, CDefValuePage::IDC_TITLE_IN_SPIN, &EditDefaults::titleInDuration, true},
    {CDefValuePage::IDC_TITLE_HOLD, CDefValuePage::IDC_TITLE_HOLD_SPIN, &EditDefaults::titleDuration, true},
    {CDefValuePage::IDC_TITLE_OUT, CDefValuePage::IDC_TITLE_OUT_SPIN, &EditDefaults::titleOutDuration, true},
};

// Finds the row by either of its ids, so a caller that means only the edit or only the spin must
// still compare the id. Returns null for other controls.
const DurationField* FieldOf(int id)
{
    for (const DurationField& f : kDurations)
        if (f.edit == id || f.spin == id)
            return &f;
    return nullptr;
}

// Check boxes are stored as LONG: any value but 0 shows as checked, and a click stores exactly 1
// or 0.
struct CheckField {
    int id;
    LONG EditDefaults::*value;
};

constexpr CheckField kChecks[] = {
    {CDefValuePage::IDC_FADE_A, &EditDefaults::audioFadeOutFromA},
    {CDefValuePage::IDC_FADE_B, &EditDefaults::audioFadeInToB},
    {CDefValuePage::IDC_FADE_IN_AUDIO, &EditDefaults::audioFadeIn},
    {CDefValuePage::IDC_FADE_OUT_AUDIO, &EditDefaults::audioFadeOut},
};

struct SwatchField {
    int id;
    LONG EditDefaults::*value;
};

constexpr SwatchField kSwatches[] = {
    {CDefValuePage::IDC_FADE_IN_COLOR, &EditDefaults::fadeInColor},
    {CDefValuePage::IDC_FADE_OUT_COLOR, &EditDefaults::fadeOutColor},
};

// COLORREF is 0x00BBGGRR.
QColor ColorOf(LONG colorref) { return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF); }

// The inverse of ColorOf; alpha is dropped and the top byte stays 0. Red 255, green 128, blue 0
// becomes 0x0080FF.
LONG ColorrefOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// Positions are fixed within the 420 by 416 page, so moving or adding a row may also need a larger
// template and group box.
const UiControlTemplate kValueControls[] = {
    {UI_GROUP, -1, 8, 6, 404, 104, "&Transition", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 28, 50, 20, "Type:", nullptr, 0, 0},
    {UI_STATIC, CDefValuePage::IDC_TRANSITION_NAME, 74, 28, 220, 20, nullptr, nullptr, 0, 0},
    {UI_BUTTON, CDefValuePage::IDC_TRANSITION_SETTINGS, 310, 24, 90, 26, "&Settings", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 56, 80, 20, "Duration :", nullptr, 0, 0},
    {UI_EDIT, CDefValuePage::IDC_TRANSITION_DURATION, 104, 54, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, CDefValuePage::IDC_TRANSITION_SPIN, 214, 54, 16, 24, nullptr, nullptr,
     CDefValuePage::IDC_TRANSITION_DURATION, 0},
    {UI_CHECK, CDefValuePage::IDC_FADE_A, 20, 84, 180, 20, "Fade out audio on A", nullptr, 0, 0},
    {UI_CHECK, CDefValuePage::IDC_FADE_B, 210, 84, 180, 20, "Fade in audio on B", nullptr, 0, 0},
    {UI_GROUP, -1, 8, 116, 404, 96, "&Fade in / out", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 140, 40, 20, "In :", nullptr, 0, 0},
    {UI_EDIT, CDefValuePage::IDC_FADE_IN, 64, 138, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, CDefValuePage::IDC_FADE_IN_SPIN, 174, 138, 16, 24, nullptr, nullptr, CDefValuePage::IDC_FADE_IN, 0},
    {UI_OWNERDRAW, CDefValuePage::IDC_FADE_IN_COLOR, 200, 138, 40, 24, nullptr, nullptr, 0, 0},
    {UI_CHECK, CDefValuePage::IDC_FADE_IN_AUDIO, 252, 140, 150, 20, "Fade in audio", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 176, 40, 20, "Out :", nullptr, 0, 0},
    {UI_EDIT, CDefValuePage::IDC_FADE_OUT, 64, 174, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, CDefValuePage::IDC_FADE_OUT_SPIN, 174, 174, 16, 24, nullptr, nullptr, CDefValuePage::IDC_FADE_OUT, 0},
    {UI_OWNERDRAW, CDefValuePage::IDC_FADE_OUT_COLOR, 200, 174, 40, 24, nullptr, nullptr, 0, 0},
    {UI_CHECK, CDefValuePage::IDC_FADE_OUT_AUDIO, 252, 176, 150, 20, "Fade out audio", nullptr, 0, 0},
    {UI_GROUP, -1, 8, 218, 404, 56, "&Still image", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 242, 80, 20, "Duration :", nullptr, 0, 0},
    {UI_EDIT, CDefValuePage::IDC_STILL, 104, 240, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, CDefValuePage::IDC_STILL_SPIN, 214, 240, 16, 24, nullptr, nullptr, CDefValuePage::IDC_STILL, 0},
    {UI_GROUP, -1, 8, 280, 404, 128, "&Title", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 304, 60, 20, "In :", nullptr, 0, 0},
    {UI_EDIT, CDefValuePage::IDC_TITLE_IN, 104, 302, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, CDefValuePage::IDC_TITLE_IN_SPIN, 214, 302, 16, 24, nullptr, nullptr, CDefValuePage::IDC_TITLE_IN, 0},
    {UI_STATIC, -1, 20, 338, 60, 20, "Hold :", nullptr, 0, 0},
    {UI_EDIT, CDefValuePage::IDC_TITLE_HOLD, 104, 336, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, CDefValuePage::IDC_TITLE_HOLD_SPIN, 214, 336, 16, 24, nullptr, nullptr, CDefValuePage::IDC_TITLE_HOLD, 0},
    {UI_STATIC, -1, 20, 372, 60, 20, "Out :", nullptr, 0, 0},
    {UI_EDIT, CDefValuePage::IDC_TITLE_OUT, 104, 370, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, CDefValuePage::IDC_TITLE_OUT_SPIN, 214, 370, 16, 24, nullptr, nullptr, CDefValuePage::IDC_TITLE_OUT, 0},
};
const UiDialogTemplate kValueTemplate = {CDefValuePage::IDD,
                                         420,
                                         416,
                                         "Default Settings",
                                         nullptr,
                                         kValueControls,
                                         static_cast<int>(std::size(kValueControls))};

// The total is disabled because it is purely a result: Rebuild computes it from the listed drives.
const UiControlTemplate kTempDirControls[] = {
    {UI_STATIC, -1, 12, 14, 90, 20, "Total time :", nullptr, 0, 0},
    {UI_EDIT, CDefTempDirPage::IDC_TOTAL, 106, 12, 130, 24, nullptr, nullptr, 0, UI_DISABLED},
    {UI_LIST, CDefTempDirPage::IDC_LIST, 12, 46, 320, 200, nullptr, nullptr, 0, 0},
    {UI_COMBO, CDefTempDirPage::IDC_DRIVES, 344, 46, 116, 26, nullptr, nullptr, 0, 0},
    {UI_BUTTON, CDefTempDirPage::IDC_ADD, 344, 82, 116, 26, "&Add", nullptr, 0, 0},
    {UI_BUTTON, CDefTempDirPage::IDC_UP, 344, 118, 116, 26, "&Up position", nullptr, 0, 0},
    {UI_BUTTON, CDefTempDirPage::IDC_DOWN, 344, 154, 116, 26, "&Down position", nullptr, 0, 0},
    {UI_BUTTON, CDefTempDirPage::IDC_DELETE, 344, 190, 116, 26, "&Delete", nullptr, 0, 0},
};
const UiDialogTemplate kTempDirTemplate = {CDefTempDirPage::IDD,
                                           472,
                                           260,
                                           "Temporary Drives",
                                           nullptr,
                                           kTempDirControls,
                                           static_cast<int>(std::size(kTempDirControls))};

// The top bit of GetAsyncKeyState tells whether the key is down now; the other bits are not a held
// state.
bool KeyHeld(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

} // namespace

// ---- The sheet ----

CDefSheet::CDefSheet(QWidget* parent, const EditSettings& s, VideoFlags f, TransitionDialog dialog,
                     TempDriveList::FreeBytes free)
    : ui::PropertySheet(parent, "Edit Setting"), settings(s), flags(f), transitionDialog(std::move(dialog)),
      freeBytes(std::move(free))
{
    // Read from the same UsedColor keys that the colour clip dialog saves, with white for absent
    // ones.
    for (int i = 0; i < 16; ++i)
        customColors.push_back(ColorOf(static_cast<LONG>(
            GetPrivateProfileInt("Config", ("UsedColor" + std::to_string(i)).c_str(), 0xFFFFFF, kEditorProfile))));
    // The custom colours the dialog changes are not kept.
    chooseColor = [this](QColor current) {
        // Reloaded before each run, since Qt's slots are shared by the process and may hold
        // another dialog's colours or those of the previous run.
        for (int i = 0; i < static_cast<int>(customColors.size()); ++i)
            QColorDialog::setCustomColor(i, customColors[static_cast<std::size_t>(i)]);
        return QColorDialog::getColor(current, this);
    };
    // The pages come last because their constructors already use the sheet: the drives page reads
    // settings.tempFolders and freeBytes. The order also matters, as ValuePage and TempDirPage
    // cast Page(0) and Page(1) without a check.
    AddPage(new CDefValuePage(this), "Default Settings");
    AddPage(new CDefTempDirPage(this), "Temporary Drives");
    if (auto* buttons = findChild<QDialogButtonBox*>())
        buttons->button(QDialogButtonBox::Apply)->hide();
}

CDefValuePage* CDefSheet::ValuePage() const { return static_cast<CDefValuePage*>(Page(0)); }

CDefTempDirPage* CDefSheet::TempDirPage() const { return static_cast<CDefTempDirPage*>(Page(1)); }

// ---- Default Settings ----

CDefValuePage::CDefValuePage(CDefSheet* sheet) : ui::PropertyPage(kValueTemplate), sheet_(sheet)
{
    // The controls sit at fixed positions, so a page smaller than its template would cut some off.
    setMinimumSize(kValueTemplate.width, kValueTemplate.height);
}

bool CDefValuePage::OnInitDialog()
{
    // settings.transition is dereferenced here without a test, so the caller must supply a
    // transition record before the page is initialised.
    SetItemText(IDC_TRANSITION_NAME, QString::fromStdString(sheet_->settings.transition->GetName()));
    for (const DurationField& f : kDurations) {
        auto* spin = ItemAs<ui::SpinControl>(f.spin);
        // As each spin rests at 0 and reports a signed step, the range is the same on both sides
        // and says nothing about the duration's limits.
        spin->SetRange(-32767, 32767);
        spin->SetAcceleration(TimecodeSpinAcceleration(sheet_->flags.pal));
        spin->SetPosition(0);
        ShowDuration(f.edit);
    }
    for (const CheckField& c : kChecks)
        ItemAs<QCheckBox>(c.id)->setChecked(sheet_->settings.values.*c.value != 0);
    return true;
}

// Takes the id of a duration edit or spin from kDurations; another id would make FieldOf return
// null, which is not tested here.
void CDefValuePage::ShowDuration(int editId)
{
    const DurationField* f = FieldOf(editId);
    SetItemText(editId, QString::fromStdString(
                            TimecodeText(static_cast<DWORD>(sheet_->settings.values.*f->value), sheet_->flags)));
}

bool CDefValuePage::OnCommand(int id, int code)
{
    // FieldOf also matches spin ids, hence the second comparison. The text is applied when the
    // focus leaves the edit, not at each key.
    if (const DurationField* f = FieldOf(id); f && f->edit == id && code == EN_KILLFOCUS) {
        const LONG value = TypedDuration(ItemText(id).toStdString(), sheet_->flags, f->zeroAllowed);
        if (value != sheet_->settings.values.*f->value) {
            sheet_->settings.values.*f->value = value;
            ShowDuration(id);
        }
        return true;
    }
    for (const CheckField& c : kChecks)
        if (c.id == id && code == BN_CLICKED) {
            sheet_->settings.values.*c.value = ItemAs<QCheckBox>(id)->isChecked() ? 1 : 0;
            return true;
        }
    if (id == IDC_TRANSITION_SETTINGS && code == BN_CLICKED && sheet_->transitionDialog) {
        // The transition dialog works on a copy of the record and of the duration. Both are taken
        // over only when the callback returns true, so a cancelled dialog leaves the settings as
        // they were. The name is refreshed too, since another transition may have been chosen.
        CEffectParam record;
        record.CopyFrom(*sheet_->settings.transition);
        LONG duration = sheet_->settings.values.transitionDuration;
        if (sheet_->transitionDialog(record, duration)) {
            sheet_->settings.transition->CopyFrom(record);
            sheet_->settings.values.transitionDuration = duration;
            ShowDuration(IDC_TRANSITION_DURATION);
            SetItemText(IDC_TRANSITION_NAME, QString::fromStdString(record.GetName()));
        }
        return true;
    }
    return false;
}

void CDefValuePage::OnSpin(int id, int position)
{
    const DurationField* f = FieldOf(id);
    // Ignores other controls, the edit id that FieldOf would also match, and position 0, which
    // holds no step.
    if (!f || f->spin != id || position == 0)
        return;
    // A reference into the sheet's settings, so the spun value is stored before it is shown.
    LONG& value = sheet_->settings.values.*f->value;
    value = SpunDuration(value, position, sheet_->flags.pal, KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL), f->zeroAllowed);
    ShowDuration(f->edit);
    // Back to rest, so the next position again counts as a step from 0.
    ItemAs<ui::SpinControl>(id)->SetPosition(0);
}

// Called for a press on any control, so an id that is not a swatch simply matches no row.
// QColorDialog::getColor returns an invalid colour when cancelled, and the old colour then stays.
void CDefValuePage::PickColor(int swatchId)
{
    for (const SwatchField& s : kSwatches)
        if (s.id == swatchId && sheet_->chooseColor) {
            const QColor chosen = sheet_->chooseColor(ColorOf(sheet_->settings.values.*s.value));
            if (chosen.isValid()) {
                sheet_->settings.values.*s.value = ColorrefOf(chosen);
                Item(swatchId)->update();
            }
        }
}

INT_PTR CDefValuePage::Message(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const UiDrawItem*>(lParam);
        for (const SwatchField& s : kSwatches)
            if (s.id == item->id) {
                QPainter& p = *item->painter;
                const QRect box(0, 0, item->width, item->height);
                p.fillRect(box, ColorOf(sheet_->settings.values.*s.value));
                // A two-line sunken frame.
                const QColor shadow = QApplication::palette().color(QPalette::Dark);
                const QColor light = QApplication::palette().color(QPalette::Light);
                for (int inset = 0; inset < 2; ++inset)
                    suite::DrawEdge(p, box.adjusted(inset, inset, -inset - 1, -inset - 1), shadow, light);
                return TRUE;
            }
    }
    if (message == WM_LBUTTONDOWN) {
        // For this message wParam holds the id of the pressed control.
        PickColor(static_cast<int>(wParam));
        return TRUE;
    }
    return ui::PropertyPage::Message(message, wParam, lParam);
}

// ---- Temporary Drives ----

CDefTempDirPage::CDefTempDirPage(CDefSheet* sheet)
    : ui::PropertyPage(kTempDirTemplate), sheet_(sheet), list_(sheet->settings.tempFolders, sheet->freeBytes)
{
    setMinimumSize(kTempDirTemplate.width, kTempDirTemplate.height);
}

bool CDefTempDirPage::OnInitDialog()
{
    auto* drives = ItemAs<QComboBox>(IDC_DRIVES);
    const DWORD present = GetLogicalDrives();
    // Bit 0 of GetLogicalDrives stands for A, bit 1 for B and so on: a mask of 0x0C lists C and D.
    for (int d = 0; d < 26; ++d)
        if (present & (1u << d))
            drives->addItem(QString(QChar('A' + d)));
    // With no drives the box has no current entry, its text is empty, and Add then beeps.
    drives->setCurrentIndex(drives->count() ? 0 : -1);
    Rebuild();
    return true;
}

// Brings everything shown and stored into line with list_, and so has to run after each change to
// its letters or order. It also runs when the page opens, so the sheet's folders take the standard
// form even if the user changes nothing. Free space is queried twice per drive, once for its line
// and once for the total.
void CDefTempDirPage::Rebuild()
{
    auto* list = ItemAs<ui::ListControl>(IDC_LIST);
    // Clearing and refilling moves the list box's current row, and the selection handler would
    // copy such a passing row into list_ before Selected() is read below. The flag is held over
    // that whole span.
    list->quiet = true;
    list->clear();
    for (int i = 0; i < static_cast<int>(list_.Letters().size()); ++i)
        list->addItem(QString::fromStdString(
            TempDriveEntryText(list_.Letters()[i], list_.Frames(i, sheet_->flags.pal), sheet_->flags)));
    list->setCurrentRow(list_.Selected());
    list->quiet = false;
    sheet_->settings.tempFolders = list_.Folders();
    SetItemText(IDC_TOTAL, QString::fromStdString(TimecodeText(list_.TotalFrames(sheet_->flags.pal), sheet_->flags)));
}

bool CDefTempDirPage::OnCommand(int id, int code)
{
    if (id == IDC_LIST && code == LBN_SELCHANGE) {
        // Only the selection is taken over; the letters stay the same, so no rebuild is needed.
        list_.Select(ItemAs<ui::ListControl>(IDC_LIST)->currentRow());
        return true;
    }
    if (code != BN_CLICKED)
        return false;
    // Each button reports whether it changed the list. On success the page is rebuilt; a refused
    // action, such as a duplicate drive or Up on the first entry, beeps and leaves the display
    // alone. Both count as handled.
    bool done = false;
    switch (id) {
    case IDC_ADD: {
        const QString drive = ItemAs<QComboBox>(IDC_DRIVES)->currentText();
        done = !drive.isEmpty() && list_.Add(drive.at(0).toLatin1());
        break;
    }
    case IDC_DELETE: done = list_.Delete(); break;
    case IDC_UP: done = list_.Up(); break;
    case IDC_DOWN: done = list_.Down(); break;
    default: return false;
    }
    if (done)
        Rebuild();
    else
        QApplication::beep();
    return true;
}

} // namespace koedit
