#include "searchdialogs.h"

#include "navicontrols/dvframeinfo.h"
#include "navicontrols/naviprofile.h"
#include "navicontrols/navitexts.h"
#include "naviview.h"
#include "platform/dialogs.h"
#include "platform/qtwindow.h"
#include "suite/thumbcodec.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QThread>
#include <QTimer>

namespace navi {

namespace {

const SearchModeRow kModes[] = {
    {1007, false, false, false, false}, {1080, false, false, false, false}, {1006, false, true, false, false},
    {1024, true, false, true, false},   {1025, true, true, true, false},    {1081, false, true, false, true},
};

const UiControlTemplate kSettingsControls[] = {
    {UI_GROUP, 1011, 10, 8, 300, 176, "Search precision", nullptr, 0, 0},
    {UI_RADIO, 1007, 22, 28, 280, 22, "Fast search (&Low accuracy)", nullptr, 0, UI_GROUPSTART},
    {UI_RADIO, 1080, 22, 52, 280, 22, "S&tandard", nullptr, 0, 0},
    {UI_RADIO, 1006, 22, 76, 280, 22, "Slow search (&High accuracy)", nullptr, 0, 0},
    {UI_RADIO, 1024, 22, 100, 280, 22, "&Interval search", nullptr, 0, 0},
    {UI_RADIO, 1025, 22, 124, 280, 22, "&Slow search + interval search", nullptr, 0, 0},
    {UI_RADIO, 1081, 22, 148, 280, 22, "Slow search + sc&ene search", nullptr, 0, 0},
    {UI_GROUP, 1012, 10, 192, 145, 56, "Interval setting", nullptr, 0, 0},
    {UI_COMBO, IndexSearchSettingsDialog::IDC_INTERVAL, 20, 214, 125, 24, nullptr, nullptr, 0, 0},
    {UI_GROUP, 1083, 165, 192, 145, 56, "Scene search sensitivity", nullptr, 0, 0},
    {UI_COMBO, IndexSearchSettingsDialog::IDC_SENSITIVITY, 175, 214, 125, 24, nullptr, nullptr, 0, 0},
    {UI_DEFBUTTON, IDOK, 70, 262, 80, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 170, 262, 80, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kSettingsTemplate = {IndexSearchSettingsDialog::IDD, 320, 300, "Index Search Settings",
                                            nullptr, kSettingsControls, 13};

const UiControlTemplate kProgressControls[] = {
    {UI_STATIC, IndexSearchDialog::IDC_SEARCHING, 20, 18, 200, 20, "Searching...", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 80, 52, 80, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kProgressTemplate = {IndexSearchDialog::IDD, 240, 92, "Index Search", nullptr,
                                            kProgressControls, 2};

const NaviProfileKey<SearchChoice> kChoiceKeys[] = {
    {"InterbalCheck", &SearchChoice::interval, 0},
    {"RecDataCheck", &SearchChoice::slow, 1},
    {"AccurateRadio", &SearchChoice::mode, 2},
    {"ComboCurSelNum", &SearchChoice::intervalIndex, 2},
    {"SceneComboCurSelNum", &SearchChoice::sensitivityIndex, 1},
};

constexpr int kStripRepaintMs = 200;

// A wait on the user-interface thread lets its messages run.
void PumpWhile(const std::function<bool()>& condition)
{
    while (condition())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

SearchChoice LoadSearchChoice() { return LoadNaviProfileKeys("IndexSearch", kChoiceKeys); }

void SaveSearchChoice(const SearchChoice& choice) { SaveNaviProfileKeys("IndexSearch", kChoiceKeys, choice); }

const SearchModeRow* SearchMode(int mode) { return mode >= 0 && mode <= 5 ? &kModes[mode] : nullptr; }

IndexSearchSettingsDialog::IndexSearchSettingsDialog(QWidget* parent, int mode, int intervalIndex,
                                                     int sensitivityIndex)
    : Dialog(parent, kSettingsTemplate), mode(mode), intervalIndex(intervalIndex), sensitivityIndex(sensitivityIndex)
{
}

bool IndexSearchSettingsDialog::OnInitDialog()
{
    auto* interval = ItemAs<QComboBox>(IDC_INTERVAL);
    for (const char* item : {"1 Minutes", "2 Minutes", "3 Minutes", "4 Minutes", "5 Minutes"})
        interval->addItem(item);
    interval->setCurrentIndex(intervalIndex);
    auto* sensitivity = ItemAs<QComboBox>(IDC_SENSITIVITY);
    for (const char* item : {"High", "Medium", "Low"})
        sensitivity->addItem(item);
    sensitivity->setCurrentIndex(sensitivityIndex);
    if (const SearchModeRow* row = SearchMode(mode)) {
        ItemAs<QRadioButton>(row->radio)->setChecked(true);
        Choose(mode);
    }
    return true;
}

void IndexSearchSettingsDialog::Choose(int chosen)
{
    const SearchModeRow* row = SearchMode(chosen);
    if (!row)
        return;
    mode = chosen;
    interval = row->interval;
    slow = row->slow;
    EnableItem(1012, row->intervalControls);
    EnableItem(IDC_INTERVAL, row->intervalControls);
    EnableItem(1083, row->sceneControls);
    EnableItem(IDC_SENSITIVITY, row->sceneControls);
}

bool IndexSearchSettingsDialog::OnCommand(int id, int code)
{
    for (int m = 0; m <= 5; ++m)
        if (kModes[m].radio == id) {
            Choose(m);
            return true;
        }
    return false;
}

void IndexSearchSettingsDialog::OnOK()
{
    for (int m = 0; m <= 5; ++m)
        if (ItemAs<QRadioButton>(kModes[m].radio)->isChecked())
            Choose(m);
    intervalIndex = ItemAs<QComboBox>(IDC_INTERVAL)->currentIndex();
    sensitivityIndex = ItemAs<QComboBox>(IDC_SENSITIVITY)->currentIndex();
    Dialog::OnOK();
}

IndexSearchDialog::IndexSearchDialog(CTapeNaviView& view, CIndexSearchThread& search, CCreateJpegThread& jpeg, int job)
    : Dialog(nullptr, kProgressTemplate), view_(view), search_(search), jpeg_(jpeg), job_(job), strip_(new QTimer(this))
{
    connect(strip_, &QTimer::timeout, this, [this] { view_.RepaintStatus(); });
    binding_ = new QtWindowBinding(this, "IndexSearchDialog", [this](HWND, UINT message, WPARAM wParam,
                                                                     LPARAM lParam) {
        return Procedure(message, wParam, lParam);
    });
}

HWND IndexSearchDialog::Hwnd() const { return binding_->hwnd(); }

bool IndexSearchDialog::OnInitDialog()
{
    if (job_ != kJobIndexSearch)
        setWindowTitle(NaviStrings().Load(6100));
    rowsAtOpen_ = view_.List()->Model().Count();
    view_.Monitor().StopMonitor();
    strip_->start(kStripRepaintMs);
    search_.progressWindow = Hwnd();
    search_.jpegWindow = 0;
    if (job_ == kJobIndexSearch && search_.settings.mode == 5) {
        jpeg_.Start(Hwnd(), view_.Panel()->Pal(), NaviProfileInt("QualitySetting", "Quality", 50),
                    tapeindex::kStillCodecLibrary);
        PumpWhile([this] { return jpeg_.Busy() && jpeg_.Window() == 0; });
        search_.jpegWindow = jpeg_.Window();
    }
    if (!search_.StartJob(job_))
        PostMessage(Hwnd(), WM_COMMAND, kSearchEnded, 0);
    return true;
}

LRESULT IndexSearchDialog::Procedure(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND)
        return 0;
    switch (LOWORD(wParam)) {
    case kSearchFirstEntry: EntryHere(false); return 0;
    case kSearchNewEntry: EntryHere(true); return 0;
    case kSearchBlank: EndLastAt(search_.LastGood(), false); return 0;
    case kSearchStopped: EndLastAt(search_.StopPosition(), true); return 0;
    case kSearchCaptureEnded: EndLastAt(search_.LastSeen(), true); return 0;
    case kSearchHit: {
        std::unique_ptr<IndexSearchHit> hit(reinterpret_cast<IndexSearchHit*>(lParam));
        int made = 0;
        std::unique_ptr<tapeindex::IndexEntry> entry = EntryFromHit(
            *hit, view_.Panel()->Pal(), NaviProfileInt("QualitySetting", "Quality", 50), tapeindex::kStillCodecLibrary,
            &made);
        if (entry)
            Append(std::move(entry), !search_.KeepPrevious());
        else if (made == -1)
            ShowFailure(6120);
        else if (made == -2)
            PostMessage(Hwnd(), WM_COMMAND, kSearchEnded, 1);
        return 1;
    }
    case kJpegEntry:
        // Once the dialog is closing, entries still coming are refused
        // (their maker frees them).
        if (ending_)
            return 0;
        Append(std::unique_ptr<tapeindex::IndexEntry>(reinterpret_cast<tapeindex::IndexEntry*>(lParam)),
               !search_.KeepPrevious());
        return 1;
    case kSearchCannotStart: ShowFailure(8020); return 0;
    case kSearchEnded: End(lParam); return 0;
    default: return 0;
    }
}

bool IndexSearchDialog::EntryHere(bool closePrevious)
{
    auto entry = std::make_unique<tapeindex::IndexEntry>();
    entry->data = tapeindex::NewIndexData(tapeindex::kStillCodecLibrary);
    const LONG n = view_.Panel()->GrabFrame(*entry, true, false);
    if (n == -2)
        PostMessage(Hwnd(), WM_COMMAND, kSearchEnded, 1);
    if (n < 0)
        return false;
    const CTimeCode at = FrameNumberToTimecode(static_cast<DWORD>(n), view_.Panel()->Pal(), view_.Panel()->DropFrame());
    entry->data->m_in = entry->data->m_out = at;
    entry->data->m_comment.clear();
    Append(std::move(entry), closePrevious);
    return true;
}

void IndexSearchDialog::Append(std::unique_ptr<tapeindex::IndexEntry> entry, bool closePrevious)
{
    const bool pal = view_.Panel()->Pal(), drop = view_.Panel()->DropFrame();
    auto& entries = view_.Document().Index().Entries();
    if (closePrevious && !entries.empty()) {
        CIndexData& previous = *entries.back().data;
        const LONG in = TimecodeToFrameNumber(entry->data->m_in, pal, drop);
        const LONG out = TimecodeToFrameNumber(previous.m_out, pal, drop);
        if (in > 0 && in - 1 > out) {
            previous.m_out = FrameNumberToTimecode(static_cast<DWORD>(in - 1), pal, drop);
            if (IndexListItem* row = view_.List()->Model().LastRow())
                view_.List()->RefreshRow(row);
        }
    }
    view_.Editor().Flags().undo = view_.Editor().Flags().deleteAll = true;
    view_.Editor().AppendAdded(std::move(entry->data), std::move(entry->display));
    view_.List()->Relayout();
    view_.UpdateStatusPanes();
}

void IndexSearchDialog::EndLastAt(LONG frame, bool onlyAfterAdding)
{
    auto& entries = view_.Document().Index().Entries();
    if (frame < 0 || entries.empty() || (onlyAfterAdding && view_.List()->Model().Count() <= rowsAtOpen_))
        return;
    const bool pal = view_.Panel()->Pal(), drop = view_.Panel()->DropFrame();
    CIndexData& last = *entries.back().data;
    if (frame > TimecodeToFrameNumber(last.m_out, pal, drop)) {
        last.m_out = FrameNumberToTimecode(static_cast<DWORD>(frame), pal, drop);
        if (IndexListItem* row = view_.List()->Model().LastRow())
            view_.List()->RefreshRow(row);
        view_.UpdateStatusPanes();
    }
}

void IndexSearchDialog::End(LPARAM outOfMemory)
{
    if (ending_)
        return;
    ending_ = true;
    strip_->stop();
    if (search_.IsBusy()) {
        search_.Cancel();
        PumpWhile([this] { return search_.IsBusy(); });
    }
    search_.Join();
    if (jpeg_.Busy()) {
        // Closing the worker window frees the hits still queued for it.
        PumpWhile([this] { return jpeg_.Busy() && jpeg_.Window() == 0; });
        PostMessage(jpeg_.Window(), WM_CLOSE, 0, 0);
        PumpWhile([this] { return jpeg_.Busy(); });
    }
    jpeg_.Stop();
    const DWORD paused = timeGetTime();
    PumpWhile([&] { return timeGetTime() - paused < endPauseMs; });
    view_.Monitor().StartMonitor();
    view_.UpdateStatusPanes();
    if (outOfMemory)
        MessageBox(0, "MEMORY_EXCEPTION_ERROR\n", "KoNavi", MB_OK);
    done(IDOK);
}

void IndexSearchDialog::OnCancel() { End(0); }

} // namespace navi
