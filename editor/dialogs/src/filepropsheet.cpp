/*
 * Shows a clip's properties on pages of read-only text and fills in what can be read from its file
 * and frames. Most setters only store a string in the map of a TextPage; the text reaches its box
 * in showEvent, or through RefreshRecPage for the recording page of a sheet already on screen.
 * FillRecInformation reads three frames of a clip to feed that page, or removes the page if it
 * cannot. The reference page is built with the others but joins the sheet only through
 * AddReferencePage.
 */
#include "koedit/filepropsheet.h"

#include "koedit/capturesize.h"
#include "koedit/timecodetext.h"
#include "media/avithread.h"
#include "platform/ui/strings.h"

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

// Rows are 26 apart. The file page's last row, r = 10, has its box at y = 12 + 10 * 26 = 272 and
// ends at 294, just inside kPageHeight, so one more row needs a taller page.
constexpr int kLabelX = 12, kTextX = 120, kTextWidth = 330, kRowHeight = 26;

// A label and its read-only edit box on row r.
#define PROP_ROW(r, label, labelId, id)                                                                                \
    {UI_STATIC, labelId, kLabelX, 14 + (r) * kRowHeight, 104, 20, label, nullptr, 0, 0},                               \
    {                                                                                                                  \
        UI_EDIT, id, kTextX, 12 + (r) * kRowHeight, kTextWidth, 22, nullptr, nullptr, 0, 0                             \
    }

// A label has an id of its own only where showEvent must grey it together with its box; the others
// carry -1.
const UiControlTemplate kFileControls[] = {
    PROP_ROW(0, "File Name :", -1, S::IDC_NAME),
    PROP_ROW(1, "Location :", -1, S::IDC_LOCATION),
    PROP_ROW(2, "Size :", -1, S::IDC_SIZE),
    PROP_ROW(3, "Created :", -1, S::IDC_CREATED),
    PROP_ROW(4, "Modified :", -1, S::IDC_MODIFIED),
    PROP_ROW(5, "Audio  :", -1, S::IDC_AUDIO),
    PROP_ROW(6, "Play Time :", -1, S::IDC_PLAY_TIME),
    PROP_ROW(7, "in :", S::IDC_IN_LABEL, S::IDC_IN),
    PROP_ROW(8, "out :", S::IDC_OUT_LABEL, S::IDC_OUT),
    PROP_ROW(9, "duration :", S::IDC_DURATION_LABEL, S::IDC_DURATION),
    PROP_ROW(10, "Position :", -1, S::IDC_POSITION),
};
// These ids repeat those of the file page. That works because texts and boxes are looked up
// through one page at a time.
const UiControlTemplate kEditControls[] = {
    PROP_ROW(0, "Play Time :", -1, S::IDC_PLAY_TIME),
    PROP_ROW(1, "in :", S::IDC_IN_LABEL, S::IDC_IN),
    PROP_ROW(2, "out :", S::IDC_OUT_LABEL, S::IDC_OUT),
    PROP_ROW(3, "duration :", S::IDC_DURATION_LABEL, S::IDC_DURATION),
    PROP_ROW(4, "Position :", -1, S::IDC_POSITION),
};
const UiControlTemplate kRecControls[] = {
    PROP_ROW(0, "Date :", -1, S::IDC_REC_DATE),
    PROP_ROW(1, "Time :", -1, S::IDC_REC_TIME),
    PROP_ROW(2, "Position :", -1, S::IDC_REC_POSITION),
    PROP_ROW(3, "in :", S::IDC_REC_IN_LABEL, S::IDC_REC_IN),
    PROP_ROW(4, "out :", S::IDC_REC_OUT_LABEL, S::IDC_REC_OUT),
    PROP_ROW(5, "Source :", -1, S::IDC_REC_SOURCE),
};
const UiControlTemplate kReferenceControls[] = {
    PROP_ROW(0, "Reference File :", -1, S::IDC_REFERENCE_FILE),
    PROP_ROW(1, "Location :", -1, S::IDC_REFERENCE_LOCATION),
    PROP_ROW(2, "Position :", -1, S::IDC_REFERENCE_POSITION),
};
#undef PROP_ROW

constexpr int kPageWidth = 470, kPageHeight = 300;

// Indexed by PageId: the constructor builds pages_[p] from entry p, so the order here must follow
// the enum's values. Swapped entries would give a page the wrong boxes, and the setters would
// store texts under ids it does not have.
const UiDialogTemplate kPageTemplates[] = {
    {S::IDD_FILE, kPageWidth, kPageHeight, "File Information", nullptr, kFileControls,
     static_cast<int>(std::size(kFileControls))},
    {S::IDD_EDIT, kPageWidth, kPageHeight, "Edit Information", nullptr, kEditControls,
     static_cast<int>(std::size(kEditControls))},
    {S::IDD_REC, kPageWidth, kPageHeight, "Rec Information", nullptr, kRecControls,
     static_cast<int>(std::size(kRecControls))},
    {S::IDD_REFERENCE, kPageWidth, kPageHeight, "Reference AVI Information", nullptr, kReferenceControls,
     static_cast<int>(std::size(kReferenceControls))},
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
                // Indexing creates an empty entry for the box, so Exchange also blanks a box that
                // no setter has filled.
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
    std::map<int, std::string> texts;
};

// The cast holds because the constructor puts nothing but TextPage objects into pages_.
TextPage* AsText(ui::PropertyPage* page) { return static_cast<TextPage*>(page); }

// "%1 Properties" with the name.
QString Caption(const std::string& name) { return QString::fromStdString(name + " Properties"); }

// Gives the time in the machine's own time zone, to the second; the nanoseconds are dropped.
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

CFilePropertySheet::CFilePropertySheet(QWidget* parent) : ui::PropertySheet(parent, Caption(""))
{
    // Every page is created whether or not it will be shown, so the setters and showEvent can use
    // any entry of pages_ without a null check.
    for (int p = 0; p < kPageCount; ++p)
        pages_[p] = new TextPage(kPageTemplates[p]);
    // The range is by enum value, so kReferencePage must stay outside it or it would be shown from
    // the start.
    for (int p = kFilePage; p <= kRecPage; ++p)
        AddPage(pages_[p], kPageTemplates[p].caption);
    // The reference page is the sheet's even while it is not shown.
    pages_[kReferencePage]->setParent(this);
    pages_[kReferencePage]->hide();
}

ui::PropertyPage* CFilePropertySheet::PageOf(PageId page) const { return pages_[page]; }

// Looks up with find instead of indexing, so asking for an unknown id gives an empty string and
// adds no entry to the map.
std::string CFilePropertySheet::Text(PageId page, int id) const
{
    const auto& texts = AsText(pages_[page])->texts;
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

void CFilePropertySheet::SetText(PageId page, int id, const std::string& text) { AsText(pages_[page])->texts[id] = text; }

void CFilePropertySheet::SetCaptionName(const std::string& name) { setWindowTitle(Caption(name)); }

// Splits the path into name and folder and reads the size and times from the file system. For
// "/video/tape1.avi" the boxes get "tape1.avi" and "/video/"; a bare "tape1.avi" leaves the
// location empty. If the file cannot be queried, the size and time texts stay as they were and the
// caption carries no name.
void CFilePropertySheet::SetFileName(const std::string& path)
{
    const std::filesystem::path p(path);
    const std::string name = p.filename().string();
    std::string folder = p.parent_path().string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    SetText(kFilePage, IDC_NAME, name);
    SetText(kFilePage, IDC_LOCATION, folder);
    // The struct keyword is needed because statx is also the name of the function called below.
    struct statx st{};
    const bool found = statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) == 0;
    if (found) {
        SetText(kFilePage, IDC_SIZE, FormatByteSize(st.stx_size));
        // Without a birth time the file system's last status change stands in.
        const statx_timestamp born = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime;
        SetText(kFilePage, IDC_CREATED, LocalTimeText({born.tv_sec, born.tv_nsec}));
        SetText(kFilePage, IDC_MODIFIED, LocalTimeText({st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec}));
    }
    SetCaptionName(found ? name : std::string());
}

// The bit depth decides only at 32 kHz, where 12 bits means the four-channel mode. At 44.1 and 48
// kHz it is ignored, and any other rate, 0 included, reads "None".
void CFilePropertySheet::SetAudioFormat(DWORD sampleRate, int bits)
{
    const char* text = "None";
    if (sampleRate == 32000)
        text = bits == 12 ? "32kHz, 12bit, 4ch" : "32kHz, 16bit";
    else if (sampleRate == 44100)
        text = "44.1kHz, 16bit";
    else if (sampleRate == 48000)
        text = "48kHz, 16bit";
    SetText(kFilePage, IDC_AUDIO, text);
}

// From here on the setters just store. A call made while the sheet is visible shows at the next
// showEvent, or at RefreshRecPage for the recording page.
void CFilePropertySheet::SetPlayTimeText(const std::string& text) { SetText(kFilePage, IDC_PLAY_TIME, text); }
void CFilePropertySheet::SetInPointText(const std::string& text) { SetText(kFilePage, IDC_IN, text); }
void CFilePropertySheet::SetOutPointText(const std::string& text) { SetText(kFilePage, IDC_OUT, text); }
void CFilePropertySheet::SetDurationText(const std::string& text) { SetText(kFilePage, IDC_DURATION, text); }
void CFilePropertySheet::SetPositionText(const std::string& text) { SetText(kFilePage, IDC_POSITION, text); }
// The edit page shares its control ids with the file page, so the page argument alone keeps the
// two sets of texts apart.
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

// Splits the path as SetFileName does but never looks at the file, and does not add the page; that
// takes AddReferencePage.
void CFilePropertySheet::SetReferenceFile(const std::string& path)
{
    const std::filesystem::path p(path);
    std::string folder = p.parent_path().string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    SetText(kReferencePage, IDC_REFERENCE_FILE, p.filename().string());
    SetText(kReferencePage, IDC_REFERENCE_LOCATION, folder);
}

void CFilePropertySheet::SetReferencePosition(const std::string& text)
{
    SetText(kReferencePage, IDC_REFERENCE_POSITION, text);
}

// Searches by pointer because positions shift as pages go: once the second of three pages is
// removed, the third is at index 1. A page that is not in the sheet is left alone.
void CFilePropertySheet::RemoveSheetPage(PageId page)
{
    for (int i = 0; i < PageCount(); ++i)
        if (Page(i) == pages_[page])
            RemovePage(i);
}

// The flag outlasts the call and nothing here clears it, so later refreshes do nothing.
void CFilePropertySheet::RemoveRecPage()
{
    RemoveSheetPage(kRecPage);
    recPageRemoved_ = true;
}

// Repeated calls are harmless: the flag lets the page in only once.
void CFilePropertySheet::AddReferencePage()
{
    if (referenceAdded_)
        return;
    referenceAdded_ = true;
    AddPage(pages_[kReferencePage], kPageTemplates[kReferencePage].caption);
}

// Brings the recording page up to date without a new showEvent. It changes texts only; whether the
// in and out boxes are enabled stays as showEvent decided.
void CFilePropertySheet::RefreshRecPage()
{
    if (recPageRemoved_)
        return;
    auto* page = AsText(pages_[kRecPage]);
    std::vector<int> ids = {IDC_REC_DATE, IDC_REC_TIME};
    // With no in text, both in and out are skipped, which keeps the kNoInformation text that
    // showEvent put there instead of blanking it.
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

// The stored texts go into the boxes first, and the adjustments for missing values follow. In the
// other order Exchange would overwrite the kNoInformation text with an empty one.
void CFilePropertySheet::showEvent(QShowEvent* event)
{
    ui::PropertySheet::showEvent(event);
    for (auto* page : pages_)
        AsText(page)->Exchange();
    // Fields without a value are shown disabled with their labels.
    for (PageId p : {kFilePage, kEditPage}) {
        const std::pair<int, int> fields[] = {
            {IDC_IN, IDC_IN_LABEL}, {IDC_OUT, IDC_OUT_LABEL}, {IDC_DURATION, IDC_DURATION_LABEL}};
        for (const auto& [id, label] : fields) {
            const bool on = !Text(p, id).empty();
            pages_[p]->EnableItem(id, on);
            pages_[p]->EnableItem(label, on);
        }
    }
    // The recording page differs from the two above: its empty boxes also get a placeholder text.
    // That text goes to the box alone, so the stored string stays empty and still counts as
    // missing next time.
    for (const auto& [id, label] : {std::pair{int(IDC_REC_IN), int(IDC_REC_IN_LABEL)},
                                    std::pair{int(IDC_REC_OUT), int(IDC_REC_OUT_LABEL)}}) {
        const bool on = !Text(kRecPage, id).empty();
        if (!on)
            pages_[kRecPage]->SetItemText(id, kNoInformation);
        pages_[kRecPage]->EnableItem(id, on);
        pages_[kRecPage]->EnableItem(label, on);
    }
    // A single Close button where Apply stood.
    if (auto* box = findChild<QDialogButtonBox*>()) {
        box->button(QDialogButtonBox::Ok)->hide();
        box->button(QDialogButtonBox::Apply)->hide();
        // The Cancel button is kept and relabelled, so it still closes the sheet by rejecting it.
        QPushButton* close = box->button(QDialogButtonBox::Cancel);
        close->setText("&Close");
        close->setDefault(true);
    }
}

// The frame number is padded to eight digits, so frame 1500 ends in "[ 00001500 frame ]" after its
// time code.
std::string PropertyFrameText(LONG frame)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s   [ %08ld frame ]", FormatFrameTimecode(static_cast<DWORD>(frame)).c_str(),
                  static_cast<long>(frame));
    return text;
}

// Reads the frames at position, in and out. The position frame gives date, time and position; the
// other two give their own position texts. Pass refresh for a sheet already on screen, since the
// setters alone change nothing visible.
void FillRecInformation(CFilePropertySheet* sheet, CAVIThread* clip, LONG in, LONG out, LONG position, bool refresh,
                        bool jobRunning, bool dropFrame)
{
    if (!sheet || sheet->RecPageRemoved())
        return;
    // Without a clip, or during a job, no frame is read and the page goes. Later calls then return
    // at the check above, even if a clip has become available.
    if (!clip || jobRunning) {
        sheet->RemoveRecPage();
        return;
    }
    // Each read takes only the packs' bytes, asked for with the read itself.
    std::vector<BYTE> frame(kRecInfoBytes);
    const auto read = [&](LONG n) {
        // The buffer is shared by all three reads. Clearing it first means that a read which
        // delivers nothing is parsed as zeros, not as the previous frame's data.
        std::fill(frame.begin(), frame.end(), 0);
        clip->ReadFramePart(n, 0, kRecInfoBytes, frame.data());
        return ReadFrameRecInfo(frame.data(), dropFrame);
    };
    const RecInfoTexts at = read(position);
    sheet->SetRecDate(at.date);
    sheet->SetRecTime(at.time);
    sheet->SetRecPosition(at.position);
    // An empty text here is what makes showEvent grey the in box.
    sheet->SetRecInText(read(in).position);
    // The source is the last frame read's.
    const RecInfoTexts last = read(out);
    sheet->SetRecOutText(last.position);
    sheet->SetRecSource(last.source);
    if (refresh)
        sheet->RefreshRecPage();
}

} // namespace koedit
