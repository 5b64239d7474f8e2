/*
 * Runs a clip-saving job behind a progress dialog. OnInitDialog fills the texts, starts the job
 * and registers this window for its messages; WindowProc then turns timer commands into progress
 * updates and the end command into JobEnded. Cancelling also finishes through JobEnded, where
 * ended_ makes sure the dialog is closed only once.
 */
#include "koedit/saveclipdialog.h"

#include "suite/progresspump.h"
#include "suite/saveclipfields.h"

#include "kovacore/kovaapi.h"
#include "media/avithread.h"
#include "media/devicelink.h"

namespace koedit {

namespace {

// Both the layout and progress_ are built from this one table, so the controls created are the
// ones updated.
const SaveClipFields kFields = {SaveClipDialog::IDC_PROGRESS, SaveClipDialog::IDC_FROM,     SaveClipDialog::IDC_IN,
                                SaveClipDialog::IDC_OUT,      SaveClipDialog::IDC_DURATION, SaveClipDialog::IDC_TO,
                                SaveClipDialog::IDC_STATUS};

bool BoardIsPal() { return KdvGetAdjustment(kAdjustVideoStandard) == 1; }

} // namespace

// The drop-frame setting counts only when the board is not set to PAL.
SaveClipDialog::SaveClipDialog(QWidget* parent, SaveClipJob::FreeSpace freeSpace)
    : Dialog(parent, SaveClipLayout(IDD, kFields).Template()),
      job_(BoardIsPal(), !BoardIsPal() && KdvGetAdjustment(kAdjustDropFrame) != 0, std::move(freeSpace)),
      progress_(kFields)
{
    BindWindow(this, "SaveClip");
}

bool SaveClipDialog::OnInitDialog()
{
    progress_.Start(*this, {job_.Source(), job_.PositionText(job_.In()), job_.PositionText(job_.Out()),
                            job_.PositionText(job_.Duration()), job_.Destination(), job_.PositionText(0)});
    if (!job_.Start(Hwnd())) {
        // The dialog is still initialising, so its end is queued for the event loop. Setting
        // ended_ first keeps Tick and JobEnded out until then.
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
    job_.Tick(&from, &status, &percent);
    progress_.Show(*this, from, status, percent);
}

void SaveClipDialog::JobEnded()
{
    if (ended_)
        return;
    ended_ = true;
    // The handle is cleared only if it is still this window's, so another window's registration
    // survives.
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
