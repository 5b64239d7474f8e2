/*
 * Runs a jump to a tape frame: one dialog takes the target and the other stays up while the worker
 * drives the tape. NaviJumpDialog puts the target into the shared thread object and opens
 * JumpSearchDialog, which hides its parent and starts the worker. The worker reports to that
 * dialog's window with WM_COMMAND messages, and End restores the parent and the progress flag.
 */
#include "jumpdialogs.h"

#include "navicontrols/navitexts.h"
#include "platform/qtwindow.h"

#include <QApplication>

#include <utility>

namespace navi {

namespace {

const UiControlTemplate kSearchControls[] = {
    {UI_STATIC, JumpSearchDialog::IDC_SEARCHING, 20, 18, 200, 20, "Searching...", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 80, 52, 80, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kSearchTemplate = {JumpSearchDialog::IDD, 240, 92, "Jump Search", nullptr, kSearchControls, 2};

} // namespace

JumpSearchDialog::JumpSearchDialog(QWidget* parent, CJumpSearchThread& jump, bool dvcpro,
                                   std::function<void(bool)> inProgress)
    : Dialog(parent, kSearchTemplate), jump_(jump), dvcpro_(dvcpro), inProgress_(std::move(inProgress))
{
    binding_ = new QtWindowBinding(this, "JumpSearchDialog", [this](HWND, UINT message, WPARAM wParam,
                                                                    LPARAM lParam) {
        return Procedure(message, wParam, lParam);
    });
}

HWND JumpSearchDialog::Hwnd() const { return binding_->hwnd(); }

bool JumpSearchDialog::OnInitDialog()
{
    if (parentWidget())
        parentWidget()->hide();
    if (inProgress_)
        inProgress_(true);
    // The worker's settings and the window for its reports must be in place before Start.
    jump_.dvcpro = dvcpro_;
    jump_.notifyWindow = Hwnd();
    jump_.Start();
    return true;
}

LRESULT JumpSearchDialog::Procedure(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return 0;
    // This report does not close the dialog; only kJumpEnded or a cancel does.
    if (LOWORD(wParam) == kJumpNoTimecode)
        ShowFailure(8020);
    else if (LOWORD(wParam) == kJumpEnded)
        End(IDOK);
    return 0;
}

void JumpSearchDialog::End(int result)
{
    // OnCancel handles messages while it waits, so the worker's end report can arrive inside it.
    // The first result then stands and the second call does nothing.
    if (std::exchange(ended_, true))
        return;
    if (inProgress_)
        inProgress_(false);
    if (parentWidget())
        parentWidget()->show();
    done(result);
}

// Waits for the worker with the user-interface thread's messages running,
// so that its report of the end and its sent messages get through.
void JumpSearchDialog::OnCancel()
{
    if (jump_.Running()) {
        jump_.Cancel();
        while (jump_.Running())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    End(IDCANCEL);
}

NaviJumpDialog::NaviJumpDialog(QWidget* parent, koedit::VideoFlags flags, CJumpSearchThread& jump, bool dvcpro,
                               std::function<void(bool)> inProgress)
    : JumpDialog(parent, flags, {IDD, IDC_TIMECODE, IDC_FRAME, IDC_TIMECODE_SPIN, IDC_FRAME_SPIN}), jump_(jump),
      dvcpro_(dvcpro), inProgress_(std::move(inProgress))
{
    maximumFrame = 0x7FFFFFFF;
}

void NaviJumpDialog::OnOK()
{
    // A value still being typed has to be committed before currentFrame is taken as the target.
    CommitFocusedEdit();
    jump_.target = currentFrame;
    const LONG position = jump_.GetTapePosition();
    // A position of -1 does not count as a match, so the search then runs in any case.
    if (position != -1 && position == currentFrame) {
        done(IDOK);
        return;
    }
    JumpSearchDialog(this, jump_, dvcpro_, inProgress_).DoModal();
}

} // namespace navi
