// KoAudio's dialogs: the about box, the capture time limit, the recording
// level, the file's properties and the board's property sheet.
#include "audioview.h"
#include "kovaconf/kovaconf.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "platform/fs.h"
#include "platform/module.h"
#include "platform/ui/dialog.h"
#include "suite/filepropsheet.h"

#include <QAbstractButton>
#include <QApplication>

#include <filesystem>
#include <fstream>
#include <sys/sysinfo.h>

namespace koaudio {

namespace {

// Runs the recorder's modal dialogs and gives them their values. The limit and level dialogs are
// built from the control tables below, edit a copy of the caller's value in their own members, and
// have their Run functions copy it back only when DoModal returns IDOK. The about box and the
// property sheets only show values, which are read from the system, the view, its engine or the
// deck before the modal loop starts. The board's sheet is different: it comes from a library
// loaded at run time, and the view reads its adjustments back from the board once the sheet has
// closed.
const UiControlTemplate kAboutControls[] = {
    {UI_STATIC, -1, 16, 14, 320, 20, "KoAudio  Audio Recorder", nullptr, 0, 0},
    {UI_STATIC, -1, 16, 44, 120, 20, "Free Memory", nullptr, 0, 0},
    {UI_STATIC, 1000, 140, 44, 240, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 16, 68, 120, 20, "Free Disk Space", nullptr, 0, 0},
    {UI_STATIC, 1001, 140, 68, 240, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 16, 92, 120, 20, "Free Capture Time", nullptr, 0, 0},
    {UI_STATIC, 1002, 140, 92, 240, 20, nullptr, nullptr, 0, 0},
    {UI_DEFBUTTON, IDOK, 150, 126, 80, 26, "OK", nullptr, 0, 0},
};
// The last number is the length of the control table, written by hand here and in the two
// templates below, so a control added to a table needs its count raised too.
const UiDialogTemplate kAboutTemplate = {100, 390, 164, "About KoAudio", nullptr, kAboutControls, 8};

// Each spin control names in its ninth field the edit it stands beside: 1001 goes with the time
// text in 1003, 1002 with the frame count in 1005.
const UiControlTemplate kLimitControls[] = {
    {UI_CHECK, 1004, 12, 10, 200, 22, "&Limit Capture Time", nullptr, 0, 0},
    {UI_GROUP, 1007, 12, 38, 260, 84, "Time Settings", nullptr, 0, 0},
    {UI_EDIT, 1003, 24, 60, 120, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, 1001, 144, 60, 18, 24, nullptr, nullptr, 1003, 0},
    {UI_EDIT, 1005, 24, 90, 120, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, 1002, 144, 90, 18, 24, nullptr, nullptr, 1005, 0},
    {UI_DEFBUTTON, IDOK, 190, 132, 80, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 100, 132, 80, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kLimitTemplate = {150, 290, 170, "Limit Capture Time", nullptr, kLimitControls, 8};

const UiControlTemplate kLevelControls[] = {
    {UI_EDIT, 1012, 16, 16, 80, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, 1011, 96, 16, 18, 24, nullptr, nullptr, 1012, 0},
    {UI_BUTTON, 1014, 130, 16, 80, 24, "Reset", nullptr, 0, 0},
    {UI_DEFBUTTON, IDOK, 130, 56, 80, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 40, 56, 80, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kLevelTemplate = {1010, 230, 94, "Rec Level Setting", nullptr, kLevelControls, 5};

// Holds the limit once, as a frame count in frames_. The timecode edit and the frame edit are two
// views of that number, and whatever changes it must call Show() so that they agree.
class LimitDialog : public ui::Dialog {
public:
    LimitDialog(QWidget* parent, int on, LONG frames, TimeBase base)
        : Dialog(parent, kLimitTemplate), on_(on), frames_(frames), base_(base)
    {
    }
    int on_;
    LONG frames_;

protected:
    bool OnInitDialog() override
    {
        ItemAs<QAbstractButton>(1004)->setChecked(on_);
        for (int id : {1001, 1002}) {
            // Only the difference between two positions is used, so the range limits how far the
            // arrows can travel, not the limit itself.
            ItemAs<ui::SpinControl>(id)->SetRange(-32768, 32767);
            // Each pair is the seconds an arrow has been held and the step from then on. The steps
            // follow the frame rate: at 25 frames, 25, 250 and 1500 are one second, ten seconds
            // and one minute; the other branch does the same for 30.
            ItemAs<ui::SpinControl>(id)->SetAcceleration(ui::SpinAcceleration(
                base_.pal ? std::vector<ui::UDACCEL>{{0, 1}, {3, 25}, {6, 250}, {9, 1500}}
                          : std::vector<ui::UDACCEL>{{0, 1}, {3, 30}, {6, 300}, {9, 1800}}));
            ItemAs<ui::SpinControl>(id)->moved = [this, id](int position) { Spin(id, position); };
        }
        Show();
        return true;
    }
    bool OnCommand(int id, int code) override
    {
        if (id == 1004 && code == 0) {
            on_ = ItemAs<QAbstractButton>(1004)->isChecked();
            Show();
            return true;
        }
        return false;
    }
    // Enter and the OK button both arrive here, and the focus tells them apart. After an edit has
    // been read the dialog stays open, so the user sees the value as it was understood.
    void OnOK() override
    {
        // Enter in an edit reads it instead of closing.
        const int focused = FocusedItem();
        if (focused == 1005 || focused == 1003) {
            ReadEdit(focused);
            return;
        }
        done(IDOK);
    }

private:
    // Takes a typed value into frames_. The frame edit accepts 1 to 0x7FFFFFFF; anything else
    // becomes 1 and is not cut to the nearest bound, so "0", "abc" and "3000000000" all give 1.
    // Leading zeros are harmless because atoll reads decimal: "00000300" gives 300. The time edit
    // leaves its parsing to ParseLimitText.
    void ReadEdit(int id)
    {
        const std::string text = ItemText(id).toStdString();
        if (id == 1005) {
            const long long n = std::atoll(text.c_str());
            frames_ = n <= 0 || n > 0x7FFFFFFF ? 1 : static_cast<LONG>(n);
        } else {
            frames_ = ParseLimitText(text, base_);
        }
        Show();
    }
    // Turns a spin's new position into a change of frames_. One step is a frame, with Shift a
    // second and with Ctrl a minute; Ctrl is tested first and wins if both are down. At a rate of
    // 25, going from position 4 to 5 with Shift held adds 25 frames. The sum is made in 64 bits
    // and clamped before it is narrowed, so a large step stops at the bound and doesn't wrap.
    void Spin(int id, int position)
    {
        const long long unit = QApplication::keyboardModifiers() & Qt::ControlModifier ? 60LL * base_.Rate()
                               : QApplication::keyboardModifiers() & Qt::ShiftModifier  ? base_.Rate()
                                                                                        : 1;
        const int last = id == 1001 ? lastTime_ : lastFrame_;
        (id == 1001 ? lastTime_ : lastFrame_) = position;
        frames_ = static_cast<LONG>(std::clamp<long long>(frames_ + (position - last) * unit, 1, 0x7FFFFFFF));
        Show();
    }
    // Rewrites both edits from frames_ and enables the time controls only while the limit is on. A
    // count of 300 is shown as 00000300.
    void Show()
    {
        for (int id : {1007, 1003, 1001, 1005, 1002})
            EnableItem(id, on_);
        SetItemText(1003, QString::fromStdString(FrameTimecodeText(frames_, base_)));
        SetItemText(1005, QString::asprintf("%08ld", static_cast<long>(frames_)));
    }
    TimeBase base_;
    // The position last reported by each spin, kept apart because the two controls move
    // independently. Both start at 0, as OnInitDialog sets no other position.
    int lastTime_ = 0, lastFrame_ = 0;
};

class LevelDialog : public ui::Dialog {
public:
    LevelDialog(QWidget* parent, int level) : Dialog(parent, kLevelTemplate), level_(level) {}
    int level_;

protected:
    bool OnInitDialog() override
    {
        ItemAs<ui::SpinControl>(1011)->SetRange(0, 200);
        ItemAs<ui::SpinControl>(1011)->SetPosition(level_);
        // Attached after the starting position is set; the Set() call below then fills the edit
        // directly and does not rely on this callback.
        ItemAs<ui::SpinControl>(1011)->moved = [this](int position) { Set(position); };
        Set(level_);
        return true;
    }
    bool OnCommand(int id, int) override
    {
        if (id != 1014)
            return false;
        Set(100);
        return true;
    }
    // As in the limit dialog, Enter in the edit reads it and keeps the dialog open. toInt gives 0
    // for text that is no number, and the clamp turns 250 into 200.
    void OnOK() override
    {
        if (FocusedItem() == 1012) {
            Set(std::clamp(ItemText(1012).toInt(), 0, 200));
            return;
        }
        done(IDOK);
    }

private:
    // Does no range check of its own: the spin's range, the clamp in OnOK and the fixed 100 of the
    // Reset button keep later values within 0 to 200.
    void Set(int level)
    {
        level_ = level;
        SetItemText(1012, QString::number(level));
    }
};

} // namespace

void ShowAboutBox(QWidget* parent, const std::string& openDir, bool pal, bool dropFrame)
{
    ui::Dialog box(parent, kAboutTemplate);
    struct sysinfo info {};
    sysinfo(&info);
    // sysinfo counts memory in units of mem_unit bytes, so the product is needed to get bytes; the
    // cast makes it a 64-bit one. The structure starts zeroed, so a failed call shows 0 KB.
    const unsigned long long freeMemory = static_cast<unsigned long long>(info.freeram) * info.mem_unit;
    box.SetItemText(1000, QString::asprintf("%llu KB", freeMemory / 1024));
    const std::string folder = openDir.empty() ? std::filesystem::current_path().string() : openDir;
    const ULONGLONG freeBytes = GetDiskFreeBytes(folder);
    std::error_code error;
    // Zero free bytes can mean a full disk or a folder that isn't there. Only the missing folder
    // is shown as Unknown; a full disk shows 0 KB. The error_code form of exists() reports failure
    // without throwing.
    if (freeBytes == 0 && !std::filesystem::exists(folder, error))
        box.SetItemText(1001, "Unknown");
    else
        box.SetItemText(1001, QString::asprintf("%llu KB (%s)", static_cast<unsigned long long>(freeBytes / 1024),
                                                folder.c_str()));
    box.SetItemText(1002, QString::fromStdString(FrameWithCountText(FreeCaptureFrames(freeBytes, pal),
                                                                    TimeBase{pal, dropFrame})));
    box.DoModal();
}

// on and frames are written only after OK; on Cancel the caller's values stay as they were.
bool RunLimitDialog(QWidget* parent, int& on, LONG& frames, bool pal, bool dropFrame)
{
    LimitDialog dialog(parent, on, frames, TimeBase{pal, dropFrame});
    if (dialog.DoModal() != IDOK)
        return false;
    on = dialog.on_;
    frames = dialog.frames_;
    return true;
}

bool RunRecLevelDialog(QWidget* parent, int& level)
{
    LevelDialog dialog(parent, level);
    if (dialog.DoModal() != IDOK)
        return false;
    level = dialog.level_;
    return true;
}

// Shows a snapshot: the points, position and length are read once, before the sheet opens. While a
// job runs the position is the engine's display frame, otherwise its current frame.
void ShowFileProperties(QWidget* parent, CAudioRecView& view, const std::string& path)
{
    const CSNDThread& engine = view.Engine();
    const TimeBase base = view.Base();
    const LONG in = view.InPoint(), out = view.OutPoint();
    const LONG position = view.JobFlag() ? engine.GetDisplayFrame() : engine.GetCurrentFrame();
    koedit::CFilePropertySheet sheet(parent);
    // A file's sheet shows its File Information page alone.
    sheet.RemoveSheetPage(koedit::CFilePropertySheet::kEditPage);
    sheet.RemoveRecPage();
    sheet.SetFileName(path);
    sheet.SetAudioFormat(engine.GetWaveFormat().samplesPerSec, 16);
    sheet.SetPlayTimeText(FrameWithCountText(engine.GetFrameCount(), base));
    sheet.SetInPointText(FrameWithCountText(in, base));
    sheet.SetOutPointText(FrameWithCountText(out, base));
    // Both points belong to the range, hence the added 1: in 10 and out 19 last 10 frames. A
    // result of 0, as with in 0 and out -1, leaves the text empty.
    sheet.SetDurationText(out - in + 1 == 0 ? std::string() : FrameWithCountText(out - in + 1, base));
    sheet.SetPositionText(FrameWithCountText(position, base));
    sheet.DoModal();
}

// Without a status block the sheet's texts are left as they are.
void FillRecSheet(koedit::CFilePropertySheet& sheet, const BYTE* block, bool dropFrame)
{
    if (!block)
        return;
    const koedit::RecInfoTexts info = koedit::ReadRecInfo(kovadrv::ReadDeckStatus(block), dropFrame);
    sheet.SetRecDate(info.date);
    sheet.SetRecTime(info.time);
    sheet.SetRecPosition(info.position);
    sheet.SetRecSource(info.source);
}

// Opens only for the inputs named below; for another input it returns without showing anything.
void ShowRecInformation(QWidget* parent, CAudioRecView& view)
{
    const DWORD input = view.Settings().input;
    const char* name = input == 258 ? "DV1" : input == 259 ? "DV2" : input == 260 ? "DV3"
                     : input == 513 || input == 514 ? "DV" : nullptr;
    if (!name)
        return;
    koedit::CFilePropertySheet sheet(parent);
    // The deck's sheet shows its Rec Information page alone; KoAudio never
    // fills in and out.
    sheet.RemoveSheetPage(koedit::CFilePropertySheet::kFilePage);
    sheet.RemoveSheetPage(koedit::CFilePropertySheet::kEditPage);
    sheet.SetCaptionName(name);
    FillRecSheet(sheet, view.Deck().block, view.Base().dropFrame);
    // The view holds a pointer to this local sheet only while the modal loop runs. It must be
    // cleared before the function returns, or it would point at a destroyed object.
    view.SetRecSheet(&sheet);
    sheet.DoModal();
    view.SetRecSheet(nullptr);
}

void CAudioRecView::BoardProperties()
{
    // Whatever is running is stopped before the sheet opens, and sheetOpen_ stays set until the
    // board's values have been read back.
    Stop();
    sheetOpen_ = true;
    // The sheet's library is imported by ordinal, as every application does.
    if (HMODULE library = LoadLibrary("KOVACONF")) {
        const auto construct = reinterpret_cast<decltype(&KDVConfigConstruct)>(
            GetProcAddress(library, static_cast<WORD>(KDVCONFIG_CONSTRUCT)));
        const auto doModal = reinterpret_cast<decltype(&KDVConfigDoModal)>(
            GetProcAddress(library, static_cast<WORD>(KDVCONFIG_DOMODAL)));
        const auto destruct = reinterpret_cast<decltype(&KDVConfigDestruct)>(
            GetProcAddress(library, static_cast<WORD>(KDVCONFIG_DESTRUCT)));
        // All three functions must be found before a sheet is constructed, so that one that was
        // made can also be destroyed. The library is freed only after that, as the pointers lead
        // into it.
        if (construct && doModal && destruct) {
            const HWND sheet = construct(nullptr, frame_->Hwnd());
            doModal(sheet);
            destruct(sheet);
        }
        FreeLibrary(library);
    }
    // Runs even if the library could not be loaded. The application's own input is set on the
    // board again, while the adjustments go the other way, from the board into the view and its
    // settings.
    KdvSetInputChannel(settings_.input);
    avc_ = KdvGetAdjustment(266) != 0;
    settings_.StoreAnalog(KdvGetAdjustment(264));
    sheetOpen_ = false;
}

} // namespace koaudio
