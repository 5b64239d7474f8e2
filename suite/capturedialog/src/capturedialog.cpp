/*
 * Builds the capture dialog in its two forms, keeps the list of clips to capture and hands it to
 * the progress window. The rows live twice, as entries in rows_ and as lines of list_, and the two
 * must keep the same order and length. The edits stand for a current In, Out and path: a click on
 * a row copies it there, and Add, Insert and Update write them back to a row after checking the
 * range and the file name. A change of mode empties the list, because a batch row is a tape range
 * and a seamless row only a length. OnCapture passes the rows on, and only a completed capture
 * lets OnOK close the dialog.
 */
#include "suite/capturedialog.h"

#include "kovacore/kovaapi.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/ui/controls.h"
#include "platform/window.h"
#include "suite/capturedrives.h"
#include "suite/jumpdialogs.h"
#include "suite/numberedpath.h"
#include "suite/overlaypreviewwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace koedit {

namespace {

constexpr DWORD kAdjustPal = 257, kAdjustDropFrame = 260;
const char kNoSpace[] =
    "There is not enough disk space. \n Please change drives, or free disk space by deleting unnecessary files.";
const char kBadPoints[] =
    "The settings for the Mark In/Out points are not correct. Please re-enter the correct settings.";
const char kClearAll[] = "This will delete all previous settings. Continue?";
const char kEndSettings[] = "End capture settings. OK?";
const char kPathTooLong[] = "The file path is too long. Please choose a shorter folder or file name.";
// The profile keeps the index into this table, not the text, so another order would change the
// meaning of saved settings. Index 5, "0 sec", is also the default.
const char* const kOffsets[] = {"-5 sec", "-4 sec", "-3 sec", "-2 sec", "-1 sec", "0 sec",
                                "1 sec",  "2 sec",  "3 sec",  "4 sec",  "5 sec"};
using D = CaptureDialog;

// The list, its edits and buttons: both forms of the dialog.
const UiControlTemplate kListControls[] = {
    {UI_LISTVIEW, D::IDC_LIST, 12, 12, 600, 210, nullptr, nullptr, 0, 0},
    {UI_STATIC, D::IDC_TOTAL, 12, 226, 600, 20, nullptr, nullptr, 0, 0},
    {UI_RADIO, D::IDC_BATCH, 12, 254, 90, 22, "&Batch", nullptr, 0, UI_GROUPSTART},
    {UI_RADIO, D::IDC_SEAMLESS, 106, 254, 110, 22, "S&eamless", nullptr, 0, 0},
    {UI_STATIC, -1, 12, 284, 50, 22, "In", nullptr, 0, 0},
    {UI_EDIT, D::IDC_IN, 62, 282, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, D::IDC_IN_SPIN, 172, 282, 16, 24, nullptr, nullptr, D::IDC_IN, 0},
    {UI_COMBO, D::IDC_IN_OFFSET, 194, 282, 80, 24, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 314, 50, 22, "Out", nullptr, 0, 0},
    {UI_EDIT, D::IDC_OUT, 62, 312, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, D::IDC_OUT_SPIN, 172, 312, 16, 24, nullptr, nullptr, D::IDC_OUT, 0},
    {UI_COMBO, D::IDC_OUT_OFFSET, 194, 312, 80, 24, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 344, 60, 22, "AVI File", nullptr, 0, 0},
    {UI_EDIT, D::IDC_FILE, 76, 342, 300, 24, nullptr, nullptr, 0, 0},
    {UI_BUTTON, D::IDC_BROWSE, 380, 342, 80, 24, "Browse...", nullptr, 0, 0},
    {UI_COMBO, D::IDC_DRIVE, 464, 342, 148, 24, nullptr, nullptr, 0, 0},
    {UI_BUTTON, D::IDC_ADD, 290, 252, 60, 24, "Add", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_INSERT, 354, 252, 60, 24, "Insert", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_UPDATE, 418, 252, 60, 24, "Update", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_DELETE, 482, 252, 60, 24, "Delete", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_DELETE_ALL, 546, 252, 66, 24, "Delete All", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_GO_UP, 290, 282, 70, 24, "Go Up", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_GO_DOWN, 364, 282, 70, 24, "Go Down", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_SAVE, 438, 282, 84, 24, "Save...", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_LOAD, 526, 282, 86, 24, "Load...", nullptr, 0, 0},
};
// The editor's form: deck buttons and the jog slider in a group.
const UiControlTemplate kDeckButtons[] = {
    {UI_GROUP, D::IDC_DECK_GROUP, 12, 376, 600, 92, "Deck Control", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_STOP, 24, 398, 40, 26, "Stop", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_PLAY, 68, 398, 40, 26, "Play", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_PAUSE, 112, 398, 44, 26, "Pause", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_REWIND, 160, 398, 36, 26, "<<", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_PREV, 200, 398, 36, 26, "<|", nullptr, 0, 0},
    {UI_FRAME, D::IDC_JOG, 240, 398, 120, 26, nullptr, nullptr, 0, 0},
    {UI_BUTTON, D::IDC_NEXT, 364, 398, 36, 26, "|>", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_FORWARD, 404, 398, 36, 26, ">>", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_MARK_IN, 24, 432, 90, 26, "Mark In", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_MARK_OUT, 118, 432, 90, 26, "Mark Out", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_CAPTURE, 400, 480, 100, 28, "Capture", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 512, 480, 100, 28, "Cancel", nullptr, 0, 0},
};
// KoVideo's form: the preview's frame, the place of the deck panel, and the
// deck's time code and mode.
const UiControlTemplate kDeckPanelPlace[] = {
    {UI_FRAME, D::IDC_PREVIEW, 12, 376, 244, 184, nullptr, nullptr, 0, 0},
    {UI_STATIC, D::IDC_DECK_PLACE, 268, 376, 140, 132, "DeckCtrl", nullptr, 0, 0},
    {UI_STATIC, D::IDC_DECK_TIMECODE, 420, 380, 192, 22, nullptr, nullptr, 0, 0},
    {UI_STATIC, D::IDC_DECK_MODE, 420, 404, 192, 22, nullptr, nullptr, 0, 0},
    {UI_BUTTON, D::IDC_MARK_IN, 420, 440, 90, 26, "Mark In", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_MARK_OUT, 518, 440, 90, 26, "Mark Out", nullptr, 0, 0},
    {UI_BUTTON, D::IDC_CAPTURE, 400, 572, 100, 28, "Capture", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 512, 572, 100, 28, "Cancel", nullptr, 0, 0},
};

// The arrays are taken by reference so that their lengths come from the types; a control added to
// a table needs no count to be changed.
template <std::size_t N, std::size_t M>
std::vector<UiControlTemplate> Joined(const UiControlTemplate (&a)[N], const UiControlTemplate (&b)[M])
{
    std::vector<UiControlTemplate> all(std::begin(a), std::end(a));
    all.insert(all.end(), std::begin(b), std::end(b));
    return all;
}

const UiDialogTemplate& FormTemplate(bool deckPanelForm)
{
    // Static because the templates below hold bare pointers into these vectors: they have to
    // outlive every dialog and must not grow once forms is filled.
    static const std::vector<UiControlTemplate> buttons = Joined(kListControls, kDeckButtons);
    static const std::vector<UiControlTemplate> panel = Joined(kListControls, kDeckPanelPlace);
    static const UiDialogTemplate forms[] = {
        {D::IDD, 624, 520, "Capture", nullptr, buttons.data(), static_cast<int>(buttons.size())},
        {D::IDD_DECK_PANEL_FORM, 624, 612, "Capture", nullptr, panel.data(), static_cast<int>(panel.size())},
    };
    return forms[deckPanelForm ? 1 : 0];
}

// "/video/a.avi" gives "/video", "/a.avi" gives "/" and not an empty text, and a bare "a.avi"
// gives an empty text.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string WithAviExtension(const std::string& path)
{
    // Replaces the last extension or adds one: "clip.mov" and "clip" both become "clip.avi", but
    // so does "clip.2".
    std::filesystem::path p(path);
    p.replace_extension(".avi");
    return p.string();
}

std::string ProfileText(const char* key, const char* profile)
{
    // A missing key gives an empty text, and a value longer than the buffer is cut.
    char text[1024];
    GetPrivateProfileString("Config", key, "", text, sizeof text, profile);
    return text;
}

std::string CurrentFolder()
{
    // The form with an error code does not throw when the working folder has been removed; the
    // result is then empty.
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

void Warn(const char* text)
{
    QApplication::beep();
    MessageBox(0, text, "Capture", MB_OK | MB_ICONEXCLAMATION);
}

// The current file has no name only when the start found no free one.
bool NamesAFile(const std::string& path)
{
    if (!SplitRowPath(path).fileName.empty())
        return true;
    Warn(kNoFreeFileName);
    return false;
}

} // namespace

// The base class comes first, so the form is chosen from host before host is moved into host_. The
// jog keeps a reference to deck_ and drives the dialog's own timer through the callback.
CaptureDialog::CaptureDialog(QWidget* parent, CaptureDialogHost host)
    : Dialog(parent, FormTemplate(host.createDeckPanel != nullptr)), host_(std::move(host)),
      jog_(
          deck_, [] { return BoardDeck::Extended(); },
          [this](bool run) {
              // A start while the timer is already running keeps it as it is, so there is at most
              // one jog timer.
              if (run && !jogTimer_)
                  jogTimer_ = startTimer(static_cast<int>(DeckJog::kTimerMs));
              else if (!run)
                  StopJogTimer();
          })
{
    // When the host shares no flag the dialog uses its own, so the rest of the code can follow the
    // pointer without a test. With a shared flag, a toggle here changes the host's shuttle mode
    // too.
    if (!host_.shuttleMode)
        host_.shuttleMode = &localShuttle_;
    jog_.SetDvcproTiming(host_.dvcproJogTiming);
    BindWindow(this, "CaptureDialog");
}

CaptureDialog::~CaptureDialog() = default;

void CaptureDialog::StopJogTimer()
{
    // Can be called with no timer running; the id 0 stands for none, and the start callback tests
    // for it too.
    if (jogTimer_)
        killTimer(jogTimer_);
    jogTimer_ = 0;
}

bool CaptureDialog::OnInitDialog()
{
    // PAL counts only when the adjustment reads exactly 1, drop frame for any value but 0. Both
    // are read once, so every time code and size in this dialog rests on the same standard.
    flags_ = {KdvGetAdjustment(kAdjustPal) == 1, KdvGetAdjustment(kAdjustDropFrame) != 0};
    extended_ = BoardDeck::Extended();
    size_ = {flags_.pal, host_.capture.trackAudio, host_.capture.separateCapture,
             static_cast<int>(GetPrivateProfileInt("Config", "CapLimit", 2, host_.capture.Profile()))};
    // The most a single file may hold under the "CapLimit" setting; OnAdd uses it to split the
    // free space of a drive into rows.
    limit_ = size_.PerFileLimit();
    list_ = ItemAs<ui::ListView>(IDC_LIST);
    // Several rows can be marked for Delete; the commands for a single row work on SelectedRow.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The time code columns as wide as a time code in the list's font.
    const int timecode = list_->fontMetrics().horizontalAdvance("00:00:00;00") + 16;
    const std::pair<const char*, int> columns[] = {
        {"No.", 30}, {"In", timecode}, {"Out", timecode}, {"Duration", timecode}, {"AVI File", 130}, {"Folder", 200}};
    // The column order is fixed by its users: Renumber writes column 0 and ShowRow columns 1 to 5.
    for (int i = 0; i < 6; ++i)
        list_->InsertColumn(i, columns[i].first, columns[i].second);
    QObject::connect(list_, &QTreeWidget::itemClicked, this, [this] { OnListClick(); });
    ItemAs<QRadioButton>(IDC_BATCH)->setChecked(true);

    const std::string initDir = ProfileText("CapInitDir", host_.capture.Profile());
    const std::string folder = initDir.empty() ? CurrentFolder() : initDir;
    drives_ = ListCaptureDrives(folder);
    FillDrives();
    UniquePathFinder finder({});
    // The list is still empty, so the only names to keep clear of are those on the disk.
    finder.CheckDisk(true);
    // The slash is added only when it is missing: "/" leads to "/capture.avi", not
    // "//capture.avi". The path is then numbered and tried until a free one turns up.
    const std::optional<std::string> first =
        finder.Unique(NextNumberedPath((folder.back() == '/' ? folder : folder + "/") + "capture.avi"));
    // Without a free name the edit stays empty, and no row takes a file
    // until the user gives one.
    if (!first)
        Warn(kNoFreeFileName);
    SetCurrentPath(first ? CompletePath(*first) : std::string());
    ShowInOut();

    for (int combo : {IDC_IN_OFFSET, IDC_OUT_OFFSET}) {
        auto* box = ItemAs<QComboBox>(combo);
        for (const char* item : kOffsets)
            box->addItem(item);
    }
    // The profile is a text file that can hold any number, so the value is brought into the 0 to
    // 10 that the boxes offer.
    inOffset_ =
        std::clamp(static_cast<int>(GetPrivateProfileInt("Config", "InOffset", 5, host_.capture.Profile())), 0, 10);
    outOffset_ =
        std::clamp(static_cast<int>(GetPrivateProfileInt("Config", "OutOffset", 5, host_.capture.Profile())), 0, 10);
    // Only possible after the items were added above; an empty box would refuse the index.
    ItemAs<QComboBox>(IDC_IN_OFFSET)->setCurrentIndex(inOffset_);
    ItemAs<QComboBox>(IDC_OUT_OFFSET)->setCurrentIndex(outOffset_);

    if (host_.createDeckPanel) {
        CreateDeckPanel();
        CreatePreview();
    } else {
        // The frame in the template only reserves the place: the slider takes over its rectangle
        // and the frame is hidden.
        QWidget* place = Item(IDC_JOG);
        slider_ = new DeckSlider(this);
        slider_->setGeometry(place->geometry());
        place->hide();
        slider_->show();
        if (host_.wheel)
            slider_->SetNotify([this] { RefreshDeckCaption(); });
        // Has to be read before the first suffix is set, since SetDeckCaption builds each caption
        // from this text.
        baseCaption_ = ItemAs<QGroupBox>(IDC_DECK_GROUP)->title();
        if (host_.wheel)
            SetDeckCaption(*host_.shuttleMode ? " (Shuttle)" : " (Jog)");
    }

    for (int spin : {IDC_IN_SPIN, IDC_OUT_SPIN}) {
        auto* s = ItemAs<ui::SpinControl>(spin);
        // A range that is even on both sides of 0 lets the control move either way from its rest
        // position, to which OnSpin returns it after each step.
        s->SetRange(-32767, 32767);
        s->SetAcceleration(TimecodeSpinAcceleration(flags_.pal));
        s->SetPosition(0);
    }
    EnableForMode();
    UpdateTotals();
    // Comes last, so that the slider or deck panel and the preview created above are among the
    // children found. A control created later would not pass its keys and wheel to the deck.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    return true;
}

void CaptureDialog::FillDrives()
{
    auto* box = ItemAs<QComboBox>(IDC_DRIVE);
    box->clear();
    for (const std::string& drive : drives_)
        box->addItem(QString::fromStdString(drive));
}

std::string CaptureDialog::SelectedDrive() const
{
    const int index = ItemAs<QComboBox>(IDC_DRIVE)->currentIndex();
    // No selection, or an index beyond the list, gives an empty text, which the callers take as
    // "no drive".
    return index >= 0 && index < static_cast<int>(drives_.size()) ? drives_[static_cast<std::size_t>(index)]
                                                                  : std::string();
}

void CaptureDialog::EnableForMode()
{
    const bool batch = mode_ == CaptureMode::Batch;
    // The Out edit and its spin control are left out on purpose: a seamless row needs them for its
    // length. It has no In point and cannot be marked from the tape.
    for (int id : {IDC_MARK_IN, IDC_MARK_OUT, IDC_IN, IDC_IN_SPIN, IDC_IN_OFFSET, IDC_OUT_OFFSET})
        EnableItem(id, batch);
    EnableItem(IDC_DRIVE, !batch);
}

void CaptureDialog::ShowInOut()
{
    // A negative point is shown as 0; cast to DWORD as it stands, -1 would turn into 4294967295.
    // The stored point itself is not changed.
    SetItemText(IDC_IN, QString::fromStdString(TimecodeText(static_cast<DWORD>(std::max<LONG>(in_, 0)), flags_)));
    SetItemText(IDC_OUT, QString::fromStdString(TimecodeText(static_cast<DWORD>(std::max<LONG>(out_, 0)), flags_)));
}

void CaptureDialog::SetCurrentPath(const std::string& path)
{
    // Stored before the drive box is touched, so that OnDriveChanged, if the box reports the
    // change, finds the drive already equal and leaves the folder alone.
    currentPath_ = path;
    SetItemText(IDC_FILE, QString::fromStdString(path));
    const std::string drive = DriveOf(FolderOf(path));
    // A path on a drive that is not in the list leaves the box as it was.
    const auto at = std::find(drives_.begin(), drives_.end(), drive);
    if (at != drives_.end())
        ItemAs<QComboBox>(IDC_DRIVE)->setCurrentIndex(static_cast<int>(at - drives_.begin()));
}

std::string CaptureDialog::CompletePath(const std::string& path) const
{
    // A bare name goes to the current folder.
    if (!path.empty() && path[0] == '/')
        return path;
    return CurrentFolder() + "/" + path;
}

// Leaves out exceptRow, so that a row given a new name does not collide with its own old one; -1
// leaves out none.
std::vector<std::string> CaptureDialog::ListedPaths(int exceptRow) const
{
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (static_cast<int>(i) != exceptRow)
            paths.push_back(rows_[i].FullPath());
    return paths;
}

std::optional<std::string> CaptureDialog::UniquePath(const std::string& path, bool diskCheck, bool onlyIfChanged,
                                                     int exceptRow) const
{
    // A path equal to the current one, apart from upper and lower case, is returned unchecked, so
    // an edit left without a change does not get a new number.
    if (onlyIfChanged && LowerCase(path) == LowerCase(currentPath_))
        return path;
    UniquePathFinder finder(ListedPaths(exceptRow));
    // The disk is looked at only in the seamless mode, whatever the caller asks; batch rows are
    // compared with the other rows alone.
    finder.CheckDisk(diskCheck && mode_ == CaptureMode::Seamless);
    const std::optional<std::string> unique = finder.Unique(path);
    // The user is told here, so a caller that gets no path just stops without a message of its
    // own.
    if (!unique)
        Warn(kNoFreeFileName);
    return unique;
}

bool CaptureDialog::CheckPath(const std::string& path)
{
    if (!NamesAFile(path))
        return false;
    const BatchEntry split = SplitRowPath(path);
    // The limit applies to the file name and the folder separately, and a part of exactly
    // kMaxBatchPath characters still passes.
    if (split.fileName.size() <= kMaxBatchPath && split.folder.size() <= kMaxBatchPath)
        return true;
    Warn(kPathTooLong);
    return false;
}

// Changes only the name and folder; the points and duration must already be in the entry. The list
// line has to exist too, since ShowRow writes to it at the end.
void CaptureDialog::SetRowFile(int row, const std::string& path)
{
    const BatchEntry split = SplitRowPath(path);
    BatchEntry& entry = rows_[static_cast<std::size_t>(row)];
    entry.fileName = split.fileName;
    entry.folder = split.folder;
    ShowRow(row);
}

void CaptureDialog::ShowRow(int row)
{
    const BatchEntry& e = rows_[static_cast<std::size_t>(row)];
    auto tc = [this](LONG n) { return QString::fromStdString(TimecodeText(static_cast<DWORD>(n), flags_)); };
    // A seamless row has no tape position, so its In column stays blank.
    list_->SetItemText(row, 1, mode_ == CaptureMode::Batch ? tc(e.in) : QString());
    list_->SetItemText(row, 2, tc(e.out));
    list_->SetItemText(row, 3, tc(e.duration));
    list_->SetItemText(row, 4, QString::fromStdString(e.fileName));
    list_->SetItemText(row, 5, QString::fromStdString(e.folder));
}

// The numbers belong to the places, not to the rows. Adding and deleting need a new count, while
// MoveRow does not, because ShowRow leaves column 0 alone.
void CaptureDialog::Renumber()
{
    for (int i = 0; i < list_->ItemCount(); ++i)
        list_->SetItemText(i, 0, QString::number(i + 1));
}

void CaptureDialog::UpdateTotals()
{
    LONG frames = 0;
    std::uint64_t bytes = 0;
    for (const BatchEntry& row : rows_) {
        frames += row.duration;
        // Converted row by row, since each row becomes a file of its own.
        bytes += size_.FramesToBytes(row.duration);
    }
    char text[200];
    std::snprintf(text, sizeof text, "Total Time :  %s   Total Size :  %s",
                  TimecodeText(static_cast<DWORD>(frames), flags_).c_str(), FormatByteSize(bytes).c_str());
    SetItemText(IDC_TOTAL, text);
}

// Adds one row at index, with its length from the points or, for a seamless Add, from the bytes
// given to it. All checks come before the first change, so a refusal leaves rows_ and list_ as
// they were. The numbers in the first column are left to the caller.
bool CaptureDialog::AddRow(int index, std::uint64_t bytes, bool insert)
{
    const bool batch = mode_ == CaptureMode::Batch;
    LONG duration = 0;
    if (batch || insert) {
        // Both points belong to the clip: In 100 and Out 199 give a span of 99 and a duration of
        // 100. An insert in the seamless mode counts from 0, so Out 299 gives 300 frames. The
        // subtraction is done in 64 bits, and the upper limit leaves room for the one added below.
        const long long span = batch ? static_cast<long long>(out_) - in_ : out_;
        if (span < 0 || span > 0x7FFFFFFE) {
            Warn(kBadPoints);
            return false;
        }
        duration = static_cast<LONG>(span + 1);
    } else {
        // Whole frames only; too few bytes for a single frame are reported as a lack of disk
        // space.
        duration = size_.BytesToFrames(bytes);
        if (duration == 0) {
            Warn(kNoSpace);
            return false;
        }
    }
    if (!CheckPath(currentPath_))
        return false;
    // Only a seamless Add asks for the disk check. All listed rows count, so adding twice with the
    // same current path gives two different names.
    const std::optional<std::string> path = UniquePath(currentPath_, !batch && !insert, false, -1);
    if (!path)
        return false;
    BatchEntry entry;
    entry.in = batch ? in_ : 0;
    entry.out = batch || insert ? out_ : duration - 1;
    entry.duration = duration;
    if (!batch && !insert) {
        // The Out edit follows the length that the free space allowed, so an Update straight
        // afterwards starts from it.
        out_ = entry.out;
        ShowInOut();
    }
    // The entry and the list line go in at the same index before SetRowFile, which fills in the
    // name and shows the row through both.
    rows_.insert(rows_.begin() + index, entry);
    list_->InsertItem(index, QString());
    SetRowFile(index, *path);
    UpdateTotals();
    return true;
}

// A shortcut such as Ctrl+D runs a command while the cursor is still in an edit. No loss of focus
// is reported then, and the row would be made from the old value.
void CaptureDialog::CommitFocusedEdit()
{
    switch (FocusedItem()) {
    case IDC_IN: OnInEdited(); break;
    case IDC_OUT: OnOutEdited(); break;
    case IDC_FILE: OnFileEdited(); break;
    default: break;
    }
}

void CaptureDialog::OnAdd()
{
    CommitFocusedEdit();
    if (rows_.size() >= kMaxBatchRows)
        return;
    if (mode_ == CaptureMode::Batch) {
        AddRow(static_cast<int>(rows_.size()), 0, false);
    } else {
        const std::string drive = SelectedDrive();
        if (drive.empty())
            return;
        // A host that gives no function for the free space counts as having none.
        const std::uint64_t free = host_.freeBytes ? host_.freeBytes(drive) : 0;
        // The split into rows is worked out once, from the number of rows before the loop. The
        // first refused row ends it, so the user gets one warning and not one for each remaining
        // part.
        for (std::uint64_t bytes : SeamlessRowBytes(free, limit_, rows_.size()))
            if (!AddRow(static_cast<int>(rows_.size()), bytes, false))
                break;
    }
    Renumber();
}

void CaptureDialog::OnInsert()
{
    CommitFocusedEdit();
    if (rows_.size() >= kMaxBatchRows)
        return;
    const int selected = list_->SelectedRow();
    // Goes in before the selected row, or at the end when none is selected. Here a seamless row
    // takes its length from the Out edit and not from the free space.
    AddRow(selected >= 0 ? selected : static_cast<int>(rows_.size()), 0, true);
    Renumber();
}

void CaptureDialog::OnUpdate()
{
    CommitFocusedEdit();
    const int row = list_->SelectedRow();
    if (row < 0)
        return;
    const bool batch = mode_ == CaptureMode::Batch;
    // The same range rule as in AddRow, checked before the entry is touched.
    const long long span = batch ? static_cast<long long>(out_) - in_ : out_;
    if (span < 0 || span > 0x7FFFFFFE) {
        Warn(kBadPoints);
        return;
    }
    if (!CheckPath(currentPath_))
        return;
    BatchEntry& e = rows_[static_cast<std::size_t>(row)];
    if (batch)
        e.in = in_;
    e.out = out_;
    e.duration = static_cast<LONG>(span + 1);
    // A seamless row stays on its drive, because its length was fitted to the space there. With
    // the row on drive "/mnt/b", a current path "/mnt/a/x/clip.avi" becomes "/mnt/b/clip.avi"; the
    // folder is dropped.
    if (!batch && DriveOf(e.folder) != DriveOf(FolderOf(currentPath_)))
        SetCurrentPath(DriveOf(e.folder) + "/" + SplitRowPath(currentPath_).fileName);
    if (const std::optional<std::string> path = UniquePath(currentPath_, false, true, row))
        SetRowFile(row, *path);
    UpdateTotals();
}

void CaptureDialog::OnDelete()
{
    std::vector<int> selected;
    for (QTreeWidgetItem* item : list_->selectedItems())
        selected.push_back(list_->indexOfTopLevelItem(item));
    // Sorting through reverse iterators puts the highest row first. With rows 1 and 3 selected, 3
    // goes first and 1 keeps its index; the other way round, row 3 would have moved to 2.
    std::sort(selected.rbegin(), selected.rend());
    for (int row : selected) {
        // Taking an item out of the tree hands its ownership to the caller, so it has to be
        // deleted here.
        delete list_->takeTopLevelItem(row);
        rows_.erase(rows_.begin() + row);
    }
    Renumber();
    UpdateTotals();
}

void CaptureDialog::ClearRows()
{
    rows_.clear();
    list_->DeleteAllItems();
}

bool CaptureDialog::ConfirmClear()
{
    // An empty list has nothing to lose, so the answer is yes without a question.
    if (rows_.empty())
        return true;
    QApplication::beep();
    return MessageBox(0, kClearAll, "Capture", MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

void CaptureDialog::OnDeleteAll()
{
    if (!rows_.empty() && ConfirmClear())
        ClearRows();
    UpdateTotals();
}

void CaptureDialog::MoveRow(int delta)
{
    const int row = list_->SelectedRow();
    const int other = row + delta;
    // The test for a missing selection is needed beside the range test: with row -1 and a move
    // down, other would be 0 and look valid.
    if (row < 0 || other < 0 || other >= static_cast<int>(rows_.size()))
        return;
    std::swap(rows_[static_cast<std::size_t>(row)], rows_[static_cast<std::size_t>(other)]);
    ShowRow(row);
    ShowRow(other);
    // The selection goes along with the row, so pressing the button again moves the same row
    // further.
    list_->SelectRow(other);
    list_->scrollToItem(list_->topLevelItem(other));
}

void CaptureDialog::OnListClick()
{
    const int row = list_->SelectedRow();
    if (row < 0)
        return;
    // The row is copied to the current points and path, where it can be edited; nothing goes back
    // to the row until Update.
    const BatchEntry& e = rows_[static_cast<std::size_t>(row)];
    in_ = e.in;
    out_ = e.out;
    ShowInOut();
    SetCurrentPath(e.FullPath());
}

void CaptureDialog::OnInEdited()
{
    std::string text = ItemText(IDC_IN).toStdString();
    in_ = ParseCaptureTimecode(text, flags_);
    SetItemText(IDC_IN, QString::fromStdString(text));
}

void CaptureDialog::OnOutEdited()
{
    std::string text = ItemText(IDC_OUT).toStdString();
    out_ = ParseCaptureTimecode(text, flags_);
    const int row = list_->SelectedRow();
    if (mode_ == CaptureMode::Seamless && row >= 0 && host_.freeBytes && out_ >= 0) {
        const std::string drive = DriveOf(rows_[static_cast<std::size_t>(row)].folder);
        const std::uint64_t free = host_.freeBytes(drive);
        // Other rows planned on the same drive use up its space, so their frames are taken off;
        // the selected row is skipped because its length is what is being set.
        LONG available = size_.BytesToFrames(free);
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (static_cast<int>(i) != row && DriveOf(rows_[i].folder) == drive)
                available -= rows_[i].duration;
        // Out is the last frame, hence the one added before the comparison and taken off after it.
        // With room for 1000 frames, 400 of them in another row, 600 are available: an Out of 700
        // gives min(701, 600, 1000) - 1 = 599.
        if (available > 0)
            out_ = std::min({out_ + 1, available, size_.BytesToFrames(free)}) - 1;
        text = TimecodeText(static_cast<DWORD>(out_), flags_);
    }
    SetItemText(IDC_OUT, QString::fromStdString(text));
}

void CaptureDialog::OnFileEdited()
{
    const std::string typed = ItemText(IDC_FILE).toStdString();
    // An emptied edit keeps the current path as it was.
    if (typed.empty())
        return;
    // The extension is set before the comparison, so typing the current name without ".avi" counts
    // as no change when its folder is the current one.
    if (const std::optional<std::string> path = UniquePath(CompletePath(WithAviExtension(typed)), false, true, -1))
        SetCurrentPath(*path);
}

void CaptureDialog::OnBrowse()
{
    FileDialogRequest request;
    request.open = false;
    request.defaultExt = "avi";
    request.fileName = ItemText(IDC_FILE).toStdString();
    request.filter = "AVI File (*.avi)|*.avi||";
    request.flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    std::vector<std::string> chosen;
    if (FileDialog(request, chosen) == IDOK && !chosen.empty()) {
        if (const std::optional<std::string> path =
                UniquePath(CompletePath(WithAviExtension(chosen[0])), false, true, -1)) {
            SetCurrentPath(*path);
            // With a row selected, the chosen file goes to that row at once, without Update. The
            // row itself is left out of the comparison so that it may keep its own name.
            const int row = list_->SelectedRow();
            if (row >= 0 && CheckPath(currentPath_))
                if (const std::optional<std::string> own = UniquePath(currentPath_, false, false, row))
                    SetRowFile(row, *own);
        }
    }
    // Runs after a cancelled file dialog too; it then stores the folder of the unchanged current
    // path.
    WritePrivateProfileString("Config", "CapInitDir", FolderOf(currentPath_).c_str(), host_.capture.Profile());
}

void CaptureDialog::OnModeSwitch(CaptureMode mode)
{
    if (mode != mode_) {
        // The click has already moved the radio buttons, so a refusal has to set both back to the
        // mode still in force.
        if (!ConfirmClear()) {
            ItemAs<QRadioButton>(mode_ == CaptureMode::Batch ? IDC_BATCH : IDC_SEAMLESS)->setChecked(true);
            ItemAs<QRadioButton>(mode_ == CaptureMode::Batch ? IDC_SEAMLESS : IDC_BATCH)->setChecked(false);
            return;
        }
        ClearRows();
        mode_ = mode;
    }
    // Also reached when the mode is already the right one: the load functions set mode_ themselves
    // and call this to bring the buttons and the enabled controls into line.
    ItemAs<QRadioButton>(IDC_BATCH)->setChecked(mode_ == CaptureMode::Batch);
    ItemAs<QRadioButton>(IDC_SEAMLESS)->setChecked(mode_ == CaptureMode::Seamless);
    EnableForMode();
    UpdateTotals();
}

void CaptureDialog::OnDriveChanged()
{
    const std::string drive = SelectedDrive();
    // Choosing the drive the path is already on keeps its folder.
    if (drive.empty() || drive == DriveOf(FolderOf(currentPath_)))
        return;
    // On another drive the file goes to the top folder, since the old folder need not exist there.
    // The drive "/" is left out of the sum so that "/" and "clip.avi" do not become "//clip.avi".
    currentPath_ = (drive == "/" ? "" : drive) + "/" + SplitRowPath(currentPath_).fileName;
    SetItemText(IDC_FILE, QString::fromStdString(currentPath_));
}

bool CaptureDialog::SaveFile(const std::string& path) const { return SaveBatchList(path, mode_, rows_, flags_); }

void CaptureDialog::OnSave()
{
    FileDialogRequest request;
    request.open = false;
    request.title = "設定をファイルに保存";
    request.defaultExt = "cbl";
    request.fileName = "capture.cbl";
    request.filter = "Batch List File (*.cbl)|*.cbl|All Files (*.*)|*.*||";
    // Save and Load share this key, so each opens in the folder last used by either.
    request.folder = ProfileText("OpenDir4", host_.capture.Profile());
    request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    std::vector<std::string> chosen;
    if (FileDialog(request, chosen) == IDOK && !chosen.empty()) {
        SaveFile(chosen[0]);
        WritePrivateProfileString("Config", "OpenDir4", FolderOf(chosen[0]).c_str(), host_.capture.Profile());
    }
}

void CaptureDialog::OnLoad()
{
    FileDialogRequest request;
    request.title = "設定ファイルの読込み";
    request.defaultExt = "cbl";
    request.fileName = "capture.cbl";
    request.filter = "Batch List File (*.cbl;*.rnl)|*.cbl; *.rnl|All Files (*.*)|*.*||";
    request.folder = ProfileText("OpenDir4", host_.capture.Profile());
    request.flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    std::vector<std::string> chosen;
    if (FileDialog(request, chosen) != IDOK || chosen.empty())
        return;
    LoadFile(chosen[0]);
    WritePrivateProfileString("Config", "OpenDir4", FolderOf(chosen[0]).c_str(), host_.capture.Profile());
}

void CaptureDialog::LoadFile(const std::string& path)
{
    // Lower case first, so ".RNL" is taken as an index list too; every other extension is read as
    // a batch list.
    const std::string extension = LowerCase(std::filesystem::path(path).extension().string());
    if (extension == ".rnl")
        ImportIndexList(path);
    else
        LoadBatchFile(path);
    UpdateTotals();
}

void CaptureDialog::LoadBatchFile(const std::string& path)
{
    if (!ConfirmClear())
        return;
    // Read in full before the rows are cleared, so a list that cannot be read leaves the present
    // one untouched.
    const std::optional<BatchListContents> contents = LoadBatchList(path, flags_);
    if (!contents)
        return;
    // The loop uses the current points and path as working values, so the user's own are kept here
    // and put back after it.
    const LONG in = in_, out = out_;
    const std::string current = currentPath_;
    ClearRows();
    if (contents->mode != mode_) {
        // Set before the call so that OnModeSwitch sees no change: it neither asks nor clears
        // again, and only adjusts the controls.
        mode_ = contents->mode;
        OnModeSwitch(mode_);
    }
    for (const BatchEntry& row : contents->rows) {
        in_ = row.in;
        out_ = row.out;
        currentPath_ = CompletePath(WithAviExtension(row.FullPath()));
        // A row whose folder is too long is left out without a message, and the rest of the list
        // still loads.
        if (SplitRowPath(currentPath_).folder.size() > kMaxBatchPath)
            continue;
        // Compared with the rows loaded so far, so two rows of the file with the same path end up
        // with different names.
        const std::optional<std::string> path = UniquePath(currentPath_, false, false, -1);
        if (!path)
            continue;
        // Goes in with the name from the file; SetRowFile below replaces it with the completed and
        // unique one.
        rows_.push_back(row);
        list_->InsertItem(static_cast<int>(rows_.size()) - 1, QString());
        SetRowFile(static_cast<int>(rows_.size()) - 1, *path);
    }
    Renumber();
    in_ = in;
    out_ = out;
    SetCurrentPath(current);
    ShowInOut();
}

void CaptureDialog::ImportIndexList(const std::string& path)
{
    // A file name is needed first because every imported row is numbered from the current one.
    // Only then is the user asked about the present rows.
    if (!NamesAFile(currentPath_) || !ConfirmClear())
        return;
    // Unlike LoadBatchFile, this clears before the reading, so a failed import leaves an empty
    // list in batch mode.
    ClearRows();
    mode_ = CaptureMode::Batch;
    OnModeSwitch(mode_);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string failure;
    const auto ranges = ReadIndexListRanges(path, flags_, host_.requiredCodec, &failure);
    QApplication::restoreOverrideCursor();
    // A message and ranges can come together; the ranges that were read are then still added.
    if (!failure.empty())
        Warn(failure.c_str());
    if (!ranges)
        return;
    // The folder is read once: every name taken is known before numbering.
    // The first row keeps the current name when it is free, every later one
    // counts on from the row before.
    UniquePathFinder finder({});
    finder.CheckDisk(true);
    std::string numbered = currentPath_;
    for (const TapeRange& range : *ranges) {
        // Ranges beyond the row limit are dropped, and the rows made so far stay.
        if (rows_.size() >= kMaxBatchRows)
            break;
        const std::optional<std::string> free = finder.Unique(rows_.empty() ? numbered : NextNumberedPath(numbered));
        if (!free) {
            Warn(kNoFreeFileName);
            break;
        }
        // Carried into the next round, so the search goes on from the last name instead of
        // starting from the first each time.
        numbered = *free;
        in_ = range.in;
        out_ = range.out;
        BatchEntry entry = SplitRowPath(WithAviExtension(numbered));
        entry.in = range.in;
        entry.out = range.out;
        // Both ends of the range belong to the clip: 100 to 199 is 100 frames.
        entry.duration = range.out - range.in + 1;
        rows_.push_back(entry);
        list_->InsertItem(static_cast<int>(rows_.size()) - 1, QString());
        ShowRow(static_cast<int>(rows_.size()) - 1);
    }
    Renumber();
    // The name of the last row becomes the current one, so the edits match the end of the list.
    SetCurrentPath(numbered);
    ShowInOut();
}

// In Qt, hiding a modal dialog ends its exec. When the dialog was hidden for a capture that did
// not complete, OnCapture sets runAgain_ and the loop enters exec again; otherwise the caller
// would take the return for a cancel.
int CaptureDialog::DoModal()
{
    Start();
    int result = IDCANCEL;
    do {
        runAgain_ = false;
        result = exec();
    } while (runAgain_);
    return result;
}

void CaptureDialog::hideEvent(QHideEvent* event)
{
    // Notes only a hide that happens during a capture; the one at the normal end of the dialog
    // must not start it again.
    if (captureRunning_)
        hiddenForCapture_ = true;
    ui::Dialog::hideEvent(event);
}

void CaptureDialog::OnCapture()
{
    captured_.clear();
    if (rows_.empty())
        return;
    // A copy, so that the notification window set for this run does not stay in the host's
    // settings.
    CaptureSettings settings = host_.capture;
    if (host_.createDeckPanel)
        settings.notifyParent = Hwnd();
    CaptureProgressDialog progress(this, settings, flags_);
    for (const BatchEntry& row : rows_) {
        // Listed in the order in which the clips are added, whether or not the capture completes;
        // the next start clears the list.
        captured_.push_back(row.FullPath());
        if (mode_ == CaptureMode::Batch)
            progress.AddClip(row.FullPath(), row.in, row.out);
        else
            progress.AddClip(row.FullPath(), -1, row.duration);
    }
    // Set before the progress window opens: JogStep keeps its hands off the deck from here on, and
    // hideEvent begins to take note.
    captureRunning_ = true;
    hiddenForCapture_ = false;
    // The monitor shows one eighth of the picture while the capture runs.
    SetPreviewMode(2);
    const int result = progress.DoModal();
    SetPreviewMode(1);
    captureRunning_ = false;
    // KoVideo's dialog, active again, holds the notification itself.
    if (!host_.createDeckPanel)
        SetCallbackWindowHandle(host_.capture.mainWindow);
    if (result == IDOK) {
        // The flag that OnOK asks for, so it has to be set before the call.
        capturedOk_ = true;
        OnOK();
        return;
    }
    // The focus on Capture: this dialog is the active window again.
    runAgain_ = hiddenForCapture_;
    show();
    activateWindow();
    if (QWidget* capture = Item(IDC_CAPTURE))
        capture->setFocus();
}

void CaptureDialog::SetPreviewMode(int mode)
{
    if (!preview_)
        return;
    // The overlay is closed and opened again around the change, so that it comes up in the new
    // mode.
    preview_->CloseOverlay();
    preview_->displayMode = mode;
    preview_->OpenOverlay();
}

void CaptureDialog::OnOK()
{
    // Enter gets here as well, at any time; before a capture has completed it must not close the
    // dialog.
    if (!capturedOk_)
        return;
    WritePrivateProfileString("Config", "CapDrive", SelectedDrive().c_str(), host_.capture.Profile());
    StopJogTimer();
    EndDialog(IDOK);
}

void CaptureDialog::OnCancel()
{
    if (host_.confirmCancel && MessageBox(0, kEndSettings, "Capture", MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    // Stopped only once the dialog really closes; a "No" above leaves a running jog its timer,
    // which still has to pause the deck.
    StopJogTimer();
    EndDialog(IDCANCEL);
}

} // namespace koedit
