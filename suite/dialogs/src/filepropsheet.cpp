/*
 * Shows read-only information about a media file or clip on up to four pages: file, edit,
 * recording and an optional reference file. The text setters store strings in a page's map and
 * leave the boxes alone; showEvent copies the maps into the boxes and then greys rows without a
 * value. FillRecInformation reads the recording texts out of a clip's frames and can push them
 * into a sheet already on screen through RefreshRecPage. Once the recording page has been removed,
 * those two do nothing.
 */
#include "suite/filepropsheet.h"

#include "media/avithread.h"
#include "platform/ui/strings.h"
#include "suite/capturesize.h"
#include "suite/timecodetext.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <sys/stat.h>

#include <fcntl.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

namespace koedit {

namespace {

using S = CFilePropertySheet;

constexpr PropertyRowLayout kRowLayout = {12, 104, 20, 120, 330, 22, 26};

// A label id of -1 marks a label that is not addressed later. The in, out and duration labels have
// ids of their own because ShowRangeRow greys them together with their boxes.
constexpr PropertyRow kFileRows[] = {
    {"File Name :", -1, S::IDC_NAME},
    {"Location :", -1, S::IDC_LOCATION},
    {"Size :", -1, S::IDC_SIZE},
    {"Created :", -1, S::IDC_CREATED},
    {"Modified :", -1, S::IDC_MODIFIED},
    {"Audio  :", -1, S::IDC_AUDIO},
    {"Play Time :", -1, S::IDC_PLAY_TIME},
    {"in :", S::IDC_IN_LABEL, S::IDC_IN},
    {"out :", S::IDC_OUT_LABEL, S::IDC_OUT},
    {"duration :", S::IDC_DURATION_LABEL, S::IDC_DURATION},
    {"Position :", -1, S::IDC_POSITION},
};
// The ids are the same as on the file page. They do not clash because a lookup names the page as
// well, and each page keeps its own text map.
constexpr PropertyRow kEditRows[] = {
    {"Play Time :", -1, S::IDC_PLAY_TIME},
    {"in :", S::IDC_IN_LABEL, S::IDC_IN},
    {"out :", S::IDC_OUT_LABEL, S::IDC_OUT},
    {"duration :", S::IDC_DURATION_LABEL, S::IDC_DURATION},
    {"Position :", -1, S::IDC_POSITION},
};
constexpr PropertyRow kRecRows[] = {
    {"Date :", -1, S::IDC_REC_DATE},
    {"Time :", -1, S::IDC_REC_TIME},
    {"Position :", -1, S::IDC_REC_POSITION},
    {"in :", S::IDC_REC_IN_LABEL, S::IDC_REC_IN},
    {"out :", S::IDC_REC_OUT_LABEL, S::IDC_REC_OUT},
    {"Source :", -1, S::IDC_REC_SOURCE},
};
constexpr PropertyRow kReferenceRows[] = {
    {"Reference File :", -1, S::IDC_REFERENCE_FILE},
    {"Location :", -1, S::IDC_REFERENCE_LOCATION},
    {"Position :", -1, S::IDC_REFERENCE_POSITION},
};
constexpr auto kFileControls = PropertyRowControls(kFileRows, kRowLayout);
constexpr auto kEditControls = PropertyRowControls(kEditRows, kRowLayout);
constexpr auto kRecControls = PropertyRowControls(kRecRows, kRowLayout);
constexpr auto kReferenceControls = PropertyRowControls(kReferenceRows, kRowLayout);

constexpr int kPageWidth = 470, kPageHeight = 300;

// Indexed by PageId: the constructor pairs pages_[p] with entry p, and AddReferencePage takes its
// caption by the same index, so the order here must follow the enum.
const UiDialogTemplate kPageTemplates[] = {
    {S::IDD_FILE, kPageWidth, kPageHeight, "File Information", nullptr, kFileControls.data(),
     static_cast<int>(kFileControls.size())},
    {S::IDD_EDIT, kPageWidth, kPageHeight, "Edit Information", nullptr, kEditControls.data(),
     static_cast<int>(kEditControls.size())},
    {S::IDD_REC, kPageWidth, kPageHeight, "Rec Information", nullptr, kRecControls.data(),
     static_cast<int>(kRecControls.size())},
    {S::IDD_REFERENCE, kPageWidth, kPageHeight, "Reference AVI Information", nullptr, kReferenceControls.data(),
     static_cast<int>(kReferenceControls.size())},
};

// A page of texts, each the member text of one read-only edit box, written
// into its box when the page is shown.
class TextPage : public ui::PropertyPage {
public:
    explicit TextPage(const UiDialogTemplate& t) : PropertyPage(t)
    {
        setMinimumSize(t.width, t.height);
        for (int i = 0; i < t.controlCount; ++i)
            if (t.controls[i].kind == UI_EDIT) {
                // Indexing creates an empty entry, so Exchange also writes boxes that were never
                // given a text, and blanks them.
                texts[t.controls[i].id];
                if (auto* edit = ItemAs<QLineEdit>(t.controls[i].id)) {
                    edit->setReadOnly(true);
                    edit->setFrame(false);
                }
            }
    }
    void Exchange()
    {
        for (const auto& [id, text] : texts)
            SetItemText(id, QString::fromStdString(text));
    }
    // Keyed by control id. This is what Text returns, and it can be newer than the box until the
    // next Exchange or RefreshRecPage.
    std::map<int, std::string> texts;
};

TextPage* AsText(ui::PropertyPage* page) { return static_cast<TextPage*>(page); }

// Formats whole seconds in local time; the nanoseconds are dropped. Both layouts lean on the C
// locale: %c entirely, and %X for the time of day after the Japanese date.
std::string LocalTimeText(const timespec& t)
{
    std::tm local{};
    const time_t seconds = t.tv_sec;
    localtime_r(&seconds, &local);
    char text[128];
    std::strftime(text, sizeof text, ui::JapaneseTexts() ? "%Y年%m月%d日 %X" : "%c", &local);
    return text;
}

} // namespace

CFilePropertySheet::CFilePropertySheet(QWidget* parent) : ui::PropertySheet(parent, PropertiesCaption(""))
{
    // Every page is made up front, the reference page included, so its texts can be set before
    // AddReferencePage puts it in the sheet.
    for (int p = 0; p < kPageCount; ++p)
        pages_[p] = new TextPage(kPageTemplates[p]);
    for (int p = kFilePage; p <= kRecPage; ++p)
        AddPage(pages_[p], kPageTemplates[p].caption);
    // The reference page is the sheet's even while it is not shown.
    pages_[kReferencePage]->setParent(this);
    pages_[kReferencePage]->hide();
}

ui::PropertyPage* CFilePropertySheet::PageOf(PageId page) const { return pages_[page]; }

// Returns the stored text, not what the box shows. Using find keeps a lookup of an unknown id from
// adding an entry to the map; such an id gives an empty string.
std::string CFilePropertySheet::Text(PageId page, int id) const
{
    const auto& texts = AsText(pages_[page])->texts;
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

// Changes the map alone. A visible box keeps its old text until the sheet is shown again or, on
// the recording page, until RefreshRecPage.
void CFilePropertySheet::SetText(PageId page, int id, const std::string& text) { AsText(pages_[page])->texts[id] = text; }

void CFilePropertySheet::SetCaptionName(const std::string& name) { setWindowTitle(PropertiesCaption(name)); }

// Name and location come from the path itself, so they are set even for a file that cannot be
// found. Size and dates are then left as they were, and the caption has no name in front of "
// Properties".
void CFilePropertySheet::SetFileName(const std::string& path)
{
    const FilePathTexts texts = ReadFilePathTexts(path);
    SetText(kFilePage, IDC_NAME, texts.name);
    SetText(kFilePage, IDC_LOCATION, texts.location);
    if (texts.found) {
        SetText(kFilePage, IDC_SIZE, texts.size);
        SetText(kFilePage, IDC_CREATED, texts.created);
        SetText(kFilePage, IDC_MODIFIED, texts.modified);
    }
    SetCaptionName(texts.found ? texts.name : std::string());
}

void CFilePropertySheet::SetAudioFormat(DWORD sampleRate, int bits) { SetAudioText(AudioFormatText(sampleRate, bits)); }

void CFilePropertySheet::SetAudioText(const std::string& text) { SetText(kFilePage, IDC_AUDIO, text); }

void CFilePropertySheet::SetPlayTimeText(const std::string& text) { SetText(kFilePage, IDC_PLAY_TIME, text); }
void CFilePropertySheet::SetInPointText(const std::string& text) { SetText(kFilePage, IDC_IN, text); }
void CFilePropertySheet::SetOutPointText(const std::string& text) { SetText(kFilePage, IDC_OUT, text); }
void CFilePropertySheet::SetDurationText(const std::string& text) { SetText(kFilePage, IDC_DURATION, text); }
void CFilePropertySheet::SetPositionText(const std::string& text) { SetText(kFilePage, IDC_POSITION, text); }
void CFilePropertySheet::SetEditPlayTimeText(const std::string& text) { SetText(kEditPage, IDC_PLAY_TIME, text); }
void CFilePropertySheet::SetEditInPointText(const std::string& text) { SetText(kEditPage, IDC_IN, text); }
void CFilePropertySheet::SetEditOutPointText(const std::string& text) { SetText(kEditPage, IDC_OUT, text); }
void CFilePropertySheet::SetEditDurationText(const std::string& text) { SetText(kEditPage, IDC_DURATION, text); }
void CFilePropertySheet::SetEditPositionText(const std::string& text) { SetText(kEditPage, IDC_POSITION, text); }
void CFilePropertySheet::SetRecDate(const std::string& text) { SetText(kRecPage, IDC_REC_DATE, text); }
void CFilePropertySheet::SetRecTime(const std::string& text) { SetText(kRecPage, IDC_REC_TIME, text); }
void CFilePropertySheet::SetRecPosition(const std::string& text) { SetText(kRecPage, IDC_REC_POSITION, text); }
void CFilePropertySheet::SetRecInText(const std::string& text) { SetText(kRecPage, IDC_REC_IN, text); }
void CFilePropertySheet::SetRecOutText(const std::string& text) { SetText(kRecPage, IDC_REC_OUT, text); }
void CFilePropertySheet::SetRecSource(const std::string& text) { SetText(kRecPage, IDC_REC_SOURCE, text); }

void CFilePropertySheet::SetReferenceFile(const std::string& path)
{
    const FilePathTexts texts = ReadFilePathTexts(path);
    SetText(kReferencePage, IDC_REFERENCE_FILE, texts.name);
    SetText(kReferencePage, IDC_REFERENCE_LOCATION, texts.location);
}

void CFilePropertySheet::SetReferencePosition(const std::string& text)
{
    SetText(kReferencePage, IDC_REFERENCE_POSITION, text);
}

// Looks the page up by pointer because tab indexes move when pages are added or removed. A page
// that is not in the sheet changes nothing, and pages_ keeps its pointer afterwards.
void CFilePropertySheet::RemoveSheetPage(PageId page)
{
    for (int i = 0; i < PageCount(); ++i)
        if (Page(i) == pages_[page])
            RemovePage(i);
}

void CFilePropertySheet::RemoveRecPage()
{
    RemoveSheetPage(kRecPage);
    // Setters still store texts after this, but RefreshRecPage and FillRecInformation check the
    // flag and return early.
    recPageRemoved_ = true;
}

void CFilePropertySheet::AddReferencePage()
{
    if (referenceAdded_)
        return;
    referenceAdded_ = true;
    AddPage(pages_[kReferencePage], kPageTemplates[kReferencePage].caption);
}

void CFilePropertySheet::RefreshRecPage()
{
    if (recPageRemoved_)
        return;
    auto* page = AsText(pages_[kRecPage]);
    std::vector<int> ids = {IDC_REC_DATE, IDC_REC_TIME};
    // Without an in point these two boxes hold the placeholder that showEvent wrote; copying the
    // empty map texts over it would blank them.
    if (!page->texts[IDC_REC_IN].empty())
        ids.insert(ids.end(), {IDC_REC_IN, IDC_REC_OUT});
    ids.insert(ids.end(), {IDC_REC_POSITION, IDC_REC_SOURCE});
    // Only a box that differs is written, so the running sheet does not flicker.
    for (const int id : ids) {
        const QString text = QString::fromStdString(page->texts[id]);
        if (page->ItemText(id) != text)
            page->SetItemText(id, text);
    }
}

void CFilePropertySheet::showEvent(QShowEvent* event)
{
    ui::PropertySheet::showEvent(event);
    // The order matters: Exchange writes the raw texts, empty ones included, and the ShowRangeRow
    // calls after it put the placeholders in and set the enabled state.
    for (auto* page : pages_)
        AsText(page)->Exchange();
    // Fields without a value are shown disabled with their labels.
    for (PageId p : {kFilePage, kEditPage})
        for (const auto& [id, label] : {std::pair{int(IDC_IN), int(IDC_IN_LABEL)},
                                        std::pair{int(IDC_OUT), int(IDC_OUT_LABEL)},
                                        std::pair{int(IDC_DURATION), int(IDC_DURATION_LABEL)}})
            ShowRangeRow(pages_[p], id, label, Text(p, id));
    for (const auto& [id, label] : {std::pair{int(IDC_REC_IN), int(IDC_REC_IN_LABEL)},
                                    std::pair{int(IDC_REC_OUT), int(IDC_REC_OUT_LABEL)}})
        ShowRangeRow(pages_[kRecPage], id, label, Text(kRecPage, id), kNoInformation);
    // A single Close button where Apply stood.
    if (auto* box = findChild<QDialogButtonBox*>()) {
        box->button(QDialogButtonBox::Ok)->hide();
        box->button(QDialogButtonBox::Apply)->hide();
        // Close is the Cancel button under a new label; with read-only boxes there is nothing to
        // apply.
        QPushButton* close = box->button(QDialogButtonBox::Cancel);
        close->setText("&Close");
        close->setDefault(true);
    }
}

std::string PropertyFrameText(LONG frame) { return PropertyFrameText(frame, FormatFrameTimecode(static_cast<DWORD>(frame))); }

std::string PropertyFrameText(LONG frame, const std::string& timecode)
{
    char text[96];
    // Frame 59 with timecode 00:00:01:29 gives "00:00:01:29   [ 00000059 frame ]". A longer text
    // is cut at the buffer's end.
    std::snprintf(text, sizeof text, "%s   [ %08ld frame ]", timecode.c_str(), static_cast<long>(frame));
    return text;
}

// The bit depth is looked at for 32000 Hz alone: 12 selects the four channel text, any other value
// the 16 bit one. A rate outside the three listed, such as 22050, gives "None".
std::string AudioFormatText(DWORD sampleRate, int bits)
{
    if (sampleRate == 32000)
        return bits == 12 ? "32kHz, 12bit, 4ch" : "32kHz, 16bit";
    if (sampleRate == 44100)
        return "44.1kHz, 16bit";
    if (sampleRate == 48000)
        return "48kHz, 16bit";
    return "None";
}

QString PropertiesCaption(const std::string& name) { return QString::fromStdString(name + " Properties"); }

FilePathTexts ReadFilePathTexts(const std::string& path)
{
    const std::filesystem::path p(path);
    FilePathTexts texts;
    texts.name = p.filename().string();
    texts.location = p.parent_path().string();
    // "/clips/a.avi" gives the location "/clips/". The root already ends in a slash, and a bare
    // file name has no parent, so its location stays empty rather than turning into the root.
    if (!texts.location.empty() && texts.location.back() != '/')
        texts.location += '/';
    struct statx st{};
    // A path that cannot be queried leaves found false, and size and dates empty. With flags of 0
    // a symbolic link is followed, so the values are those of its target.
    texts.found = statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) == 0;
    if (texts.found) {
        texts.size = FormatByteSize(st.stx_size);
        // Without a birth time the file system's last status change stands in.
        const statx_timestamp born = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime;
        texts.created = LocalTimeText({born.tv_sec, born.tv_nsec});
        texts.modified = LocalTimeText({st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec});
    }
    return texts;
}

// Shows a value, or emptyText when there is none, and enables or greys the box and its label
// together. The comparison spares an unchanged box a rewrite.
void ShowRangeRow(ui::PropertyPage* page, int id, int labelId, const std::string& text, const char* emptyText)
{
    const bool on = !text.empty();
    const QString shown = QString::fromStdString(on ? text : std::string(emptyText));
    if (page->ItemText(id) != shown)
        page->SetItemText(id, shown);
    page->EnableItem(id, on);
    page->EnableItem(labelId, on);
}

// Fills the recording page from three frames: the one at position gives date, time and position,
// while in and out give their timecodes. With no clip, or with a job running, the page is removed
// instead and later calls return at the first check.
void FillRecInformation(CFilePropertySheet* sheet, CAVIThread* clip, LONG in, LONG out, LONG position, bool refresh,
                        bool jobRunning, bool dropFrame)
{
    if (!sheet || sheet->RecPageRemoved())
        return;
    if (!clip || jobRunning) {
        sheet->RemoveRecPage();
        return;
    }
    // Each read takes only the packs' bytes, asked for with the read itself.
    std::vector<BYTE> frame(kRecInfoBytes);
    const auto read = [&](LONG n) {
        // The buffer is shared by the three reads. Without clearing it, a failed read could show
        // the previous frame's packs; zeroed bytes match none of the pack headers and come out as
        // kNoInformation.
        std::fill(frame.begin(), frame.end(), 0);
        (void)clip->ReadFramePart(n, 0, kRecInfoBytes, frame.data()); // a frame that cannot be read shows no date
        return ReadFrameRecInfo(frame.data(), dropFrame);
    };
    const RecInfoTexts at = read(position);
    sheet->SetRecDate(at.date);
    sheet->SetRecTime(at.time);
    sheet->SetRecPosition(at.position);
    sheet->SetRecInText(read(in).position);
    // The source is the last frame read's.
    const RecInfoTexts last = read(out);
    sheet->SetRecOutText(last.position);
    sheet->SetRecSource(last.source);
    if (refresh)
        sheet->RefreshRecPage();
}

} // namespace koedit
