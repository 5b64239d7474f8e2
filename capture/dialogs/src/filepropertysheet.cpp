/*
 * Builds the four pages of the file property sheet from row tables and fills their read-only edits
 * with texts. The constructor creates every page once and pages_ keeps them, so a page can be
 * filled while it is off the sheet. The setters turn paths and ready-made texts into rows, and
 * ShowPage puts a page on the sheet or takes it off. PageKind indexes both pages_ and kPages, so
 * their orders must agree.
 */
#include "kovideo/filepropertysheet.h"

#include <QLineEdit>

#include <algorithm>

namespace kovideo {

namespace propertysheet {

constexpr koedit::PropertyRowLayout kRowLayout = {12, 80, 22, 96, 300, 22, 28};
// Only labels that are switched together with their edit need a name here. Ids are unique within a
// page, not across pages: 1082 is the "in" label on the recording page and the location edit on
// the file page.
constexpr int kInLabel = 1077, kOutLabel = 1078, kDurationLabel = 1079;
constexpr int kRecInLabel = 1082, kRecOutLabel = 1083;

using S = FilePropertySheet;

constexpr koedit::PropertyRow kFileRows[] = {
    {"File Name :", -1, S::IDC_FILE_NAME},   {"Location :", -1, S::IDC_LOCATION},
    {"Size :", -1, S::IDC_SIZE},             {"Created :", -1, S::IDC_CREATED},
    {"Modifyed :", -1, S::IDC_MODIFIED},     {"Audio  :", -1, S::IDC_AUDIO},
    {"Play Time :", -1, S::IDC_PLAY_TIME},   {"in :", kInLabel, S::IDC_IN},
    {"out :", kOutLabel, S::IDC_OUT},        {"duration :", kDurationLabel, S::IDC_DURATION},
    {"Position :", -1, S::IDC_POSITION},
};
constexpr koedit::PropertyRow kEditRows[] = {
    {"Play Time :", -1, S::IDC_PLAY_TIME}, {"in :", kInLabel, S::IDC_IN},
    {"out :", kOutLabel, S::IDC_OUT},      {"duration :", kDurationLabel, S::IDC_DURATION},
    {"Position :", -1, S::IDC_POSITION},
};
constexpr koedit::PropertyRow kRecRows[] = {
    {"Date :", 1080, S::IDC_REC_DATE},         {"Time :", 1081, S::IDC_REC_TIME},
    {"in :", kRecInLabel, S::IDC_REC_IN},      {"out :", kRecOutLabel, S::IDC_REC_OUT},
    {"Position :", 1084, S::IDC_REC_POSITION}, {"Source :", 1085, S::IDC_REC_SOURCE},
};
constexpr koedit::PropertyRow kReferenceRows[] = {
    {"Reference File :", -1, S::IDC_REF_FILE},
    {"Location :", -1, S::IDC_REF_LOCATION},
    {"Position :", -1, S::IDC_REF_POSITION},
};
// The control arrays have static storage because kPages keeps pointers into them.
constexpr auto kFileControls = koedit::PropertyRowControls(kFileRows, kRowLayout);
constexpr auto kEditControls = koedit::PropertyRowControls(kEditRows, kRowLayout);
constexpr auto kRecControls = koedit::PropertyRowControls(kRecRows, kRowLayout);
constexpr auto kReferenceControls = koedit::PropertyRowControls(kReferenceRows, kRowLayout);

// In the order of PageKind; a page moved here alone would get another page's controls and caption.
const UiDialogTemplate kPages[] = {
    {336, 410, 330, "File Information", "ﾌｧｲﾙの情報", kFileControls.data(), static_cast<int>(kFileControls.size())},
    {337, 410, 330, "Edit Information", "編集情報", kEditControls.data(), static_cast<int>(kEditControls.size())},
    {338, 410, 330, "Rec Information", "録画情報", kRecControls.data(), static_cast<int>(kRecControls.size())},
    {339, 410, 330, "Reference AVI Information", "参照情報", kReferenceControls.data(),
     static_cast<int>(kReferenceControls.size())},
};

} // namespace propertysheet

using namespace propertysheet;

// A negative frame gets the time code of frame 0, since the cast to DWORD would make it a huge
// number. The frame number itself is passed on unchanged.
std::string FramePositionText(LONG frame, koedit::VideoFlags flags)
{
    return koedit::PropertyFrameText(frame, koedit::TimecodeText(static_cast<DWORD>(std::max<LONG>(frame, 0)), flags));
}

std::string AudioFormatText(LONG rate, int bits)
{
    // Only 16 bits, or 12 at 32 kHz, are sound this program plays.
    if (bits != 16 && !(rate == 32000 && bits == 12))
        return "None";
    // 48000 with 16 bits and 32000 with 12 get here, while 48000 with 12 has already returned
    // "None". A negative rate becomes 0 before the unsigned cast.
    return koedit::AudioFormatText(static_cast<DWORD>(std::max<LONG>(rate, 0)), bits);
}

void FilePropertyPage::SetText(int id, const std::string& text)
{
    // An unchanged text is not set again, because setText clears the selection and moves the
    // cursor, which would disturb someone copying from the row. An id that is not on the page is
    // ignored.
    if (auto* edit = ItemAs<QLineEdit>(id); edit && edit->text().toStdString() != text)
        edit->setText(QString::fromStdString(text));
}

std::string FilePropertyPage::Text(int id) const
{
    const auto* edit = ItemAs<QLineEdit>(id);
    return edit ? edit->text().toStdString() : std::string();
}

FilePropertySheet::FilePropertySheet(QWidget* parent) : PropertySheet(parent, "Properties")
{
    for (int i = 0; i < 4; ++i) {
        pages_[i] = new FilePropertyPage(kPages[i]);
        pages_[i]->Start();
        pages_[i]->setMinimumSize(kPages[i].width, kPages[i].height);
        // Read-only and not disabled, so the texts can still be selected and copied.
        for (QLineEdit* edit : pages_[i]->findChildren<QLineEdit*>())
            edit->setReadOnly(true);
    }
    // The reference page, index 3, is left out here and joins only through ShowPage.
    for (int i = 0; i < 3; ++i)
        AddPage(pages_[i], kPages[i].caption);
    // Off the sheet until shown, owned by it as a removed page is.
    pages_[ReferenceInfo]->hide();
    pages_[ReferenceInfo]->setParent(this);
}

void FilePropertySheet::SetFileName(const std::string& path)
{
    const koedit::FilePathTexts texts = koedit::ReadFilePathTexts(path);
    FilePropertyPage* page = pages_[FileInfo];
    page->SetText(IDC_FILE_NAME, texts.name);
    page->SetText(IDC_LOCATION, texts.location);
    page->SetText(IDC_SIZE, texts.size);
    page->SetText(IDC_CREATED, texts.created);
    page->SetText(IDC_MODIFIED, texts.modified);
    setWindowTitle(koedit::PropertiesCaption(texts.name));
}

// Meant for FileInfo and EditInfo, which share these ids. On the recording page the same numbers
// are other rows: 1087 is the play time here and the recording time there.
void FilePropertySheet::SetTimes(PageKind which, const std::string& playTime, const std::string& in,
                                 const std::string& out, const std::string& duration, const std::string& position)
{
    FilePropertyPage* page = pages_[which];
    page->SetText(IDC_PLAY_TIME, playTime);
    page->SetText(IDC_POSITION, position);
    // The label's id goes along so that the whole row, not just its edit, follows an empty text.
    koedit::ShowRangeRow(page, IDC_IN, kInLabel, in);
    koedit::ShowRangeRow(page, IDC_OUT, kOutLabel, out);
    koedit::ShowRangeRow(page, IDC_DURATION, kDurationLabel, duration);
}

void FilePropertySheet::SetRecInfo(const koedit::RecInfoTexts& texts, const std::string& in, const std::string& out)
{
    FilePropertyPage* page = pages_[RecInfo];
    page->SetText(IDC_REC_DATE, texts.date);
    page->SetText(IDC_REC_TIME, texts.time);
    page->SetText(IDC_REC_POSITION, texts.position);
    page->SetText(IDC_REC_SOURCE, texts.source);
    koedit::ShowRangeRow(page, IDC_REC_IN, kRecInLabel, in, kNoInformationText);
    koedit::ShowRangeRow(page, IDC_REC_OUT, kRecOutLabel, out, kNoInformationText);
}

// Works whether or not the page is on the sheet, since it writes through pages_.
void FilePropertySheet::SetReference(const std::string& path, const std::string& position)
{
    const koedit::FilePathTexts texts = koedit::ReadFilePathTexts(path);
    FilePropertyPage* page = pages_[ReferenceInfo];
    page->SetText(IDC_REF_FILE, texts.name);
    page->SetText(IDC_REF_LOCATION, texts.location);
    page->SetText(IDC_REF_POSITION, position);
}

// Asking for the state a page already has changes nothing, so callers need not keep track of it.
void FilePropertySheet::ShowPage(PageKind which, bool shown)
{
    // Looks for the page by its pointer, as its place on the sheet shifts when others leave:
    // without the edit page, the recording page moves from 2 to 1.
    for (int i = 0; i < PageCount(); ++i)
        if (PropertySheet::Page(i) == pages_[which]) {
            if (!shown)
                RemovePage(i);
            // Leaves at once, because a removal makes the remaining indexes and the count stale. A
            // page already on the sheet also ends here and is not added twice.
            return;
        }
    if (shown)
        AddPage(pages_[which], kPages[which].caption);
}

} // namespace kovideo
