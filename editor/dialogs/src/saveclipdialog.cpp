#include "koedit/saveclipdialog.h"

#include "suite/progresspump.h"
#include "suite/saveclipfields.h"

#include "kovacore/kovaapi.h"
#include "media/avithread.h"
#include "media/devicelink.h"

#include <QProgressBar>

#include <algorithm>

namespace koedit {

namespace {

const UiControlTemplate kSaveClipControls[] = {
    {UI_STATIC, -1, 12, 10, 80, 20, "From :", nullptr, 0, 0},
    {UI_STATIC, SaveClipDialog::IDC_FROM, 96, 10, 440, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 34, 80, 20, "in :", nullptr, 0, 0},
    {UI_STATIC, SaveClipDialog::IDC_IN, 96, 34, 440, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 58, 80, 20, "out :", nullptr, 0, 0},
    {UI_STATIC, SaveClipDialog::IDC_OUT, 96, 58, 440, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 82, 80, 20, "duration :", nullptr, 0, 0},
    {UI_STATIC, SaveClipDialog::IDC_DURATION, 96, 82, 440, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 106, 80, 20, "To :", nullptr, 0, 0},
    {UI_STATIC, SaveClipDialog::IDC_TO, 96, 106, 440, 20, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 130, 80, 20, "Status :", nullptr, 0, 0},
    {UI_STATIC, SaveClipDialog::IDC_STATUS, 96, 130, 440, 20, nullptr, nullptr, 0, 0},
    {UI_PROGRESS, SaveClipDialog::IDC_PROGRESS, 12, 158, 524, 20, nullptr, nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 446, 190, 90, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kSaveClipTemplate = {SaveClipDialog::IDD,
                                            548,
                                            228,
                                            "Save clip",
                                            nullptr,
                                            kSaveClipControls,
                                            static_cast<int>(std::size(kSaveClipControls))};

bool BoardIsPal() { return KdvGetAdjustment(kAdjustVideoStandard) == 1; }

} // namespace

SaveClipDialog::SaveClipDialog(QWidget* parent, SaveClipJob::FreeSpace freeSpace)
    : Dialog(parent, kSaveClipTemplate),
      job_(BoardIsPal(), !BoardIsPal() && KdvGetAdjustment(kAdjustDropFrame) != 0, std::move(freeSpace))
{
    BindWindow(this, "SaveClip");
}

bool SaveClipDialog::OnInitDialog()
{
    ShowSaveClipStart(*this, {IDC_PROGRESS, IDC_FROM, IDC_IN, IDC_OUT, IDC_DURATION, IDC_TO, IDC_STATUS},
                      {job_.Source(), job_.PositionText(job_.In()), job_.PositionText(job_.Out()),
                       job_.PositionText(job_.Duration()), job_.Destination(), job_.PositionText(0)});
    if (!job_.Start(Hwnd())) {
        ended_ = true;
        QMetaObject::invokeMethod(
            this, [this] { EndDialog(IDCANCEL); }, Qt::QueuedConnection);
        return true;
    }
    SetCallbackWindowHandle(Hwnd());
    return true;
}

LRESULT SaveClipDialog::WindowProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return 0;
    if (LOWORD(static_cast<DWORD>(wParam)) == kDeviceTimer)
        Tick();
    else if (wParam == kCaptureEndedCommand)
        JobEnded();
    return 0;
}

void SaveClipDialog::Tick()
{
    if (!isVisible() || ended_)
        return;
    std::string from;
    std::string status;
    int percent = 0;
    const bool moved = job_.Tick(&from, &status, &percent);
    if (!from.empty())
        SetItemText(IDC_FROM, QString::fromStdString(from));
    SetItemText(IDC_STATUS, QString::fromStdString(status));
    if (moved)
        if (auto* bar = ItemAs<QProgressBar>(IDC_PROGRESS))
            bar->setValue(std::clamp(percent, 0, 100));
}

void SaveClipDialog::JobEnded()
{
    if (ended_)
        return;
    ended_ = true;
    if (GetCallbackWindowHandle() == Hwnd())
        SetCallbackWindowHandle(0);
    EndDialog(job_.Ended());
}

void SaveClipDialog::OnCancel()
{
    job_.Cancel(PumpMessages);
    // The copy's end message may have been taken by the wait.
    JobEnded();
}

} // namespace koedit
