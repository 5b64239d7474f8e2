/*
 * Lets the user switch a capture limit on or off and enter it as a time code or a frame count. The
 * caller sets enabled and endFrame before the dialog starts, and OnInitDialog shows them. Typed
 * text and spin steps both end in ShowEndFrame, which rewrites the two edits together so that they
 * agree. The members change with each edit and not only at OK.
 */
#include "kovideo/capturelimitdialog.h"

#include "platform/window.h"
#include "suite/jumpdialogs.h"

#include <QAbstractButton>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace kovideo {

namespace {

using D = CaptureLimitDialog;

const UiControlTemplate kControls[] = {
    {UI_CHECK, D::IDC_LIMIT, 12, 10, 200, 22, "&Limit Capture Time", nullptr, 0, 0},
    {UI_GROUP, D::IDC_GROUP, 12, 36, 250, 92, "Time Settings", nullptr, 0, 0},
    {UI_STATIC, D::IDC_TIME_LABEL, 24, 62, 60, 20, "&Time :", nullptr, 0, 0},
    {UI_EDIT, D::IDC_TIMECODE, 90, 60, 130, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, D::IDC_TIMECODE_SPIN, 220, 60, 16, 24, nullptr, nullptr, D::IDC_TIMECODE, 0},
    {UI_STATIC, D::IDC_FRAME_LABEL, 24, 94, 60, 20, "&Frame :", nullptr, 0, 0},
    {UI_EDIT, D::IDC_FRAME, 90, 92, 130, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, D::IDC_FRAME_SPIN, 220, 92, 16, 24, nullptr, nullptr, D::IDC_FRAME, 0},
    {UI_DEFBUTTON, IDOK, 40, 140, 90, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 150, 140, 90, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kTemplate = {
    D::IDD, 276, 180, "Limit Capture Time", nullptr, kControls, static_cast<int>(std::size(kControls))};

// The high bit means the key is down now; the other bits are ignored.
bool KeyHeld(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

} // namespace

CaptureLimitDialog::CaptureLimitDialog(QWidget* parent, koedit::VideoFlags flags)
    : Dialog(parent, kTemplate), flags_(flags)
{
}

bool CaptureLimitDialog::OnInitDialog()
{
    for (int spin : {IDC_TIMECODE_SPIN, IDC_FRAME_SPIN}) {
        auto* control = ItemAs<ui::SpinControl>(spin);
        // The range is the same both ways because the position is a distance from 0, not the frame
        // number.
        control->SetRange(-32767, 32767);
        control->SetAcceleration(koedit::TimecodeSpinAcceleration(flags_.pal));
        control->SetPosition(0);
    }
    ShowEndFrame(endFrame);
    if (auto* check = ItemAs<QAbstractButton>(IDC_LIMIT))
        check->setChecked(enabled != 0);
    EnableControls();
    return true;
}

void CaptureLimitDialog::EnableControls()
{
    // Relies on the ids from IDC_GROUP, 1044, to IDC_FRAME_SPIN, 1050, being consecutive.
    // IDC_LIMIT, 1043, stays out, or the limit could not be switched on again.
    for (int id = IDC_GROUP; id <= IDC_FRAME_SPIN; ++id)
        EnableItem(id, enabled != 0);
}

void CaptureLimitDialog::ShowEndFrame(LONG frames)
{
    char count[16];
    // At least eight digits: 1800 reads 00001800.
    std::snprintf(count, sizeof count, "%08ld", static_cast<long>(frames));
    SetItemText(IDC_TIMECODE, QString::fromStdString(koedit::TimecodeText(static_cast<DWORD>(frames), flags_)));
    SetItemText(IDC_FRAME, count);
    endFrame = frames;
}

// Both edits go through the same parser. A result of 0 or less is stored as 1.
void CaptureLimitDialog::Commit(int editId)
{
    const LONG value = static_cast<LONG>(koedit::ParseTimecodeText(ItemText(editId).toStdString(), flags_));
    ShowEndFrame(value > 0 ? value : 1);
}

bool CaptureLimitDialog::OnCommand(int id, int code)
{
    if (id == IDC_LIMIT && code == BN_CLICKED) {
        enabled = !enabled;
        EnableControls();
        return true;
    }
    if ((id == IDC_TIMECODE || id == IDC_FRAME) && code == EN_KILLFOCUS) {
        Commit(id);
        return true;
    }
    return false;
}

void CaptureLimitDialog::OnSpin(int id, int position)
{
    if ((id != IDC_TIMECODE_SPIN && id != IDC_FRAME_SPIN) || position == 0)
        return;
    const long long next = endFrame + koedit::SpinStep(position, flags_.pal, KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL));
    // Keeps the limit from 1 up to the largest 32-bit value: 5 with a step of -30 gives 1.
    ShowEndFrame(static_cast<LONG>(std::clamp<long long>(next, 1, 0x7FFFFFFF)));
    // Back to 0, so the next position is again a fresh step and not a running total.
    ItemAs<ui::SpinControl>(id)->SetPosition(0);
}

void CaptureLimitDialog::OnOK()
{
    const int focused = FocusedItem();
    if (focused == IDC_TIMECODE || focused == IDC_FRAME) {
        Commit(focused);
        if (QWidget* ok = Item(IDOK))
            ok->setFocus();
        // The dialog stays open with the rewritten value in view; the next Enter finds the focus
        // on OK and closes it.
        return;
    }
    done(IDOK);
}

} // namespace kovideo
