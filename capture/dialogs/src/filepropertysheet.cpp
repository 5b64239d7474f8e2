#include "kovideo/filepropertysheet.h"

#include "koedit/capturesize.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>

#include <cstdio>
#include <filesystem>

namespace kovideo {

namespace propertysheet {

constexpr int kSourcePackOffset = 448, kDatePackOffset = 458, kTimePackOffset = 463, kTimecodePackOffset = 110;
constexpr int kRowX = 96, kRowWidth = 300, kRowHeight = 22, kRowStep = 28;
constexpr int kInLabel = 1077, kOutLabel = 1078, kDurationLabel = 1079;
constexpr int kRecInLabel = 1082, kRecOutLabel = 1083;

using S = FilePropertySheet;

#define ROW(n, label, labelId, edit)                                                                                 \
    {UI_STATIC, labelId, 12, 14 + kRowStep * (n), 80, kRowHeight, label, nullptr, 0, 0},                             \
        {UI_EDIT, edit, kRowX, 12 + kRowStep * (n), kRowWidth, kRowHeight, nullptr, nullptr, 0, 0}

const UiControlTemplate kFileRows[] = {
    ROW(0, "File Name :", -1, S::IDC_FILE_NAME),   ROW(1, "Location :", -1, S::IDC_LOCATION),
    ROW(2, "Size :", -1, S::IDC_SIZE),             ROW(3, "Created :", -1, S::IDC_CREATED),
    ROW(4, "Modifyed :", -1, S::IDC_MODIFIED),     ROW(5, "Audio  :", -1, S::IDC_AUDIO),
    ROW(6, "Play Time :", -1, S::IDC_PLAY_TIME),   ROW(7, "in :", kInLabel, S::IDC_IN),
    ROW(8, "out :", kOutLabel, S::IDC_OUT),        ROW(9, "duration :", kDurationLabel, S::IDC_DURATION),
    ROW(10, "Position :", -1, S::IDC_POSITION),
};
const UiControlTemplate kEditRows[] = {
    ROW(0, "Play Time :", -1, S::IDC_PLAY_TIME), ROW(1, "in :", kInLabel, S::IDC_IN),
    ROW(2, "out :", kOutLabel, S::IDC_OUT),      ROW(3, "duration :", kDurationLabel, S::IDC_DURATION),
    ROW(4, "Position :", -1, S::IDC_POSITION),
};
const UiControlTemplate kRecRows[] = {
    ROW(0, "Date :", 1080, S::IDC_REC_DATE),         ROW(1, "Time :", 1081, S::IDC_REC_TIME),
    ROW(2, "in :", kRecInLabel, S::IDC_REC_IN),      ROW(3, "out :", kRecOutLabel, S::IDC_REC_OUT),
    ROW(4, "Position :", 1084, S::IDC_REC_POSITION), ROW(5, "Source :", 1085, S::IDC_REC_SOURCE),
};
const UiControlTemplate kReferenceRows[] = {
    ROW(0, "Reference File :", -1, S::IDC_REF_FILE),
    ROW(1, "Location :", -1, S::IDC_REF_LOCATION),
    ROW(2, "Position :", -1, S::IDC_REF_POSITION),
};
#undef ROW

const UiDialogTemplate kPages[] = {
    {336, 410, 330, "File Information", "ﾌｧｲﾙの情報", kFileRows, static_cast<int>(std::size(kFileRows))},
    {337, 410, 330, "Edit Information", "編集情報", kEditRows, static_cast<int>(std::size(kEditRows))},
    {338, 410, 330, "Rec Information", "録画情報", kRecRows, static_cast<int>(std::size(kRecRows))},
    {339, 410, 330, "Reference AVI Information", "参照情報", kReferenceRows,
     static_cast<int>(std::size(kReferenceRows))},
};

std::string FileTime(const QDateTime& time)
{
    return time.isValid() ? time.toString("yyyy/MM/dd HH:mm:ss").toStdString() : std::string();
}

} // namespace propertysheet

using namespace propertysheet;

koedit::RecInfoTexts FrameRecInfo(const BYTE* frame, bool dropFrame)
{
    return koedit::ReadRecInfoPacks({frame + kTimecodePackOffset, frame + kSourcePackOffset, frame + kDatePackOffset,
                                     frame + kTimePackOffset},
                                    dropFrame);
}

std::string FramePositionText(LONG frame, koedit::VideoFlags flags)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s   [ %08ld frame ]",
                  koedit::TimecodeText(static_cast<DWORD>(std::max<LONG>(frame, 0)), flags).c_str(),
                  static_cast<long>(frame));
    return text;
}

std::string AudioFormatText(LONG rate, int bits)
{
    if (rate == 48000 && bits == 16)
        return "48kHz, 16bit";
    if (rate == 44100 && bits == 16)
        return "44.1kHz, 16bit";
    if (rate == 32000 && bits == 16)
        return "32kHz, 16bit";
    if (rate == 32000 && bits == 12)
        return "32kHz, 12bit, 4ch";
    return "None";
}

void FilePropertyPage::SetText(int id, const std::string& text)
{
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
        for (QLineEdit* edit : pages_[i]->findChildren<QLineEdit*>())
            edit->setReadOnly(true);
    }
    for (int i = 0; i < 3; ++i)
        AddPage(pages_[i], kPages[i].caption);
}

void FilePropertySheet::SetFileName(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    FilePropertyPage* page = pages_[FileInfo];
    const std::string name = std::filesystem::path(path).filename().string();
    page->SetText(IDC_FILE_NAME, name);
    page->SetText(IDC_LOCATION, std::filesystem::path(path).parent_path().string());
    page->SetText(IDC_SIZE, info.exists() ? koedit::FormatByteSize(static_cast<std::uint64_t>(info.size())) : "");
    page->SetText(IDC_CREATED, FileTime(info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime()));
    page->SetText(IDC_MODIFIED, FileTime(info.lastModified()));
    setWindowTitle(QString::fromStdString(name + " Properties"));
}

void FilePropertySheet::SetTimes(PageKind which, const std::string& playTime, const std::string& in,
                                 const std::string& out, const std::string& duration, const std::string& position)
{
    FilePropertyPage* page = pages_[which];
    page->SetText(IDC_PLAY_TIME, playTime);
    page->SetText(IDC_POSITION, position);
    const std::pair<int, int> rows[] = {{IDC_IN, kInLabel}, {IDC_OUT, kOutLabel}, {IDC_DURATION, kDurationLabel}};
    const std::string* texts[] = {&in, &out, &duration};
    for (int i = 0; i < 3; ++i) {
        page->SetText(rows[i].first, *texts[i]);
        page->EnableItem(rows[i].first, !texts[i]->empty());
        page->EnableItem(rows[i].second, !texts[i]->empty());
    }
}

void FilePropertySheet::SetRecInfo(const koedit::RecInfoTexts& texts, const std::string& in, const std::string& out)
{
    FilePropertyPage* page = pages_[RecInfo];
    page->SetText(IDC_REC_DATE, texts.date);
    page->SetText(IDC_REC_TIME, texts.time);
    page->SetText(IDC_REC_POSITION, texts.position);
    page->SetText(IDC_REC_SOURCE, texts.source);
    const std::pair<int, int> rows[] = {{IDC_REC_IN, kRecInLabel}, {IDC_REC_OUT, kRecOutLabel}};
    const std::string* values[] = {&in, &out};
    for (int i = 0; i < 2; ++i) {
        page->SetText(rows[i].first, values[i]->empty() ? kNoInformationText : *values[i]);
        page->EnableItem(rows[i].first, !values[i]->empty());
        page->EnableItem(rows[i].second, !values[i]->empty());
    }
}

void FilePropertySheet::SetReference(const std::string& path, const std::string& position)
{
    FilePropertyPage* page = pages_[ReferenceInfo];
    page->SetText(IDC_REF_FILE, std::filesystem::path(path).filename().string());
    page->SetText(IDC_REF_LOCATION, std::filesystem::path(path).parent_path().string());
    page->SetText(IDC_REF_POSITION, position);
}

void FilePropertySheet::ShowPage(PageKind which, bool shown)
{
    for (int i = 0; i < PageCount(); ++i)
        if (PropertySheet::Page(i) == pages_[which]) {
            if (!shown)
                RemovePage(i);
            return;
        }
    if (shown)
        AddPage(pages_[which], kPages[which].caption);
}

} // namespace kovideo
