/*
 * Runs two small dialogs that take a frame count as timecode: one for a duration, one for a jump
 * target that can also be typed as a frame number. Text is parsed when an edit loses focus, and a
 * spin control acts as a step button whose position is added to the value and then put back to
 * zero. Both routes change the dialog's number first and then call Show, which rewrites the edits
 * from it. Shift and Control scale a spin step.
 */
#include "suite/jumpdialogs.h"

#include "platform/window.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <cstdio>

namespace koedit {

namespace {

const UiControlTemplate kDurationControls[] = {
    {UI_STATIC, -1, 12, 16, 70, 20, "Duration:", nullptr, 0, 0},
    {UI_EDIT, DurationDialog::IDC_DURATION, 86, 14, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, DurationDialog::IDC_DURATION_SPIN, 196, 14, 16, 24, nullptr, nullptr, DurationDialog::IDC_DURATION, 0},
    {UI_DEFBUTTON, IDOK, 40, 54, 80, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 130, 54, 80, 26, "Cancel", nullptr, 0, 0},
};
// The 5 is the number of rows in kDurationControls and has to change with the table.
const UiDialogTemplate kDurationTemplate = {DurationDialog::IDD, 230, 92, "Duration", nullptr, kDurationControls, 5};

const UiControlTemplate kJumpControls[] = {
    {UI_STATIC, -1, 12, 16, 70, 20, "Jump to :", nullptr, 0, 0},
    {UI_EDIT, JumpDialog::IDC_TIMECODE, 86, 14, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, JumpDialog::IDC_TIMECODE_SPIN, 196, 14, 16, 24, nullptr, nullptr, JumpDialog::IDC_TIMECODE, 0},
    {UI_STATIC, -1, 12, 48, 70, 20, "Frame", nullptr, 0, 0},
    {UI_EDIT, JumpDialog::IDC_FRAME, 86, 46, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, JumpDialog::IDC_FRAME_SPIN, 196, 46, 16, 24, nullptr, nullptr, JumpDialog::IDC_FRAME, 0},
    {UI_DEFBUTTON, IDOK, 40, 86, 80, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 130, 86, 80, 26, "Cancel", nullptr, 0, 0},
};

// The controls of a build, under its ids (the table lives as long as the process).
UiDialogTemplate JumpTemplate(const JumpDialogIds& ids)
{
    static std::mutex lock;
    // Templates carry bare pointers to their controls, so the tables are static and filled once
    // per dialog id. Two id sets with the same dialog id share the table of the first. The lock
    // covers dialogs made on several threads.
    static std::map<int, std::vector<UiControlTemplate>> tables;
    const std::lock_guard<std::mutex> hold(lock);
    std::vector<UiControlTemplate>& controls = tables[ids.dialog];
    if (controls.empty())
        for (UiControlTemplate c : kJumpControls) {
            c.id = c.id == JumpDialog::IDC_TIMECODE ? ids.timecode
                   : c.id == JumpDialog::IDC_FRAME ? ids.frame
                   : c.id == JumpDialog::IDC_TIMECODE_SPIN ? ids.timecodeSpin
                   : c.id == JumpDialog::IDC_FRAME_SPIN ? ids.frameSpin
                                                        : c.id;
            // The buddy ties a spin to its edit by id, so it must be renamed along with the edit.
            c.buddy = c.buddy == JumpDialog::IDC_TIMECODE ? ids.timecode
                      : c.buddy == JumpDialog::IDC_FRAME ? ids.frame
                                                         : c.buddy;
            controls.push_back(c);
        }
    return {ids.dialog, 230, 124, "Jump", nullptr, controls.data(), static_cast<int>(controls.size())};
}

void SetUpSpin(ui::SpinControl* spin, bool pal)
{
    spin->SetRange(-32767, 32767);
    spin->SetAcceleration(TimecodeSpinAcceleration(pal));
    // Zero is the rest position; what a spin reports is read as the step away from it.
    spin->SetPosition(0);
}

bool KeyDown(int vk)
{
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// frame + step within 0..0x7FFFFFFF.
LONG Stepped(LONG frame, int position, bool pal)
{
    // Added in 64 bits so that a large step cannot overflow before the clamp. Frame 10 with one
    // Shift step down at rate 30 is -20 and becomes 0.
    const long long next = frame + HeldSpinStep(position, pal);
    return static_cast<LONG>(std::clamp<long long>(next, 0, 0x7FFFFFFF));
}

} // namespace

// Turns a spin position into frames: plain steps are frames, Shift steps seconds, Control steps
// minutes. Position 2 at rate 30 gives 2, 60 or 3600. Shift wins when both keys are held.
long long SpinStep(int position, bool pal, bool shift, bool control)
{
    const long long rate = pal ? 25 : 30;
    if (shift)
        return position * rate;
    if (control)
        return position * rate * 60;
    return position;
}

long long HeldSpinStep(int position, bool pal)
{
    return SpinStep(position, pal, KeyDown(VK_SHIFT), KeyDown(VK_CONTROL));
}

// The larger increments are one second, ten seconds and one minute at the chosen rate, so 25, 250
// and 1500 for PAL.
ui::SpinAcceleration TimecodeSpinAcceleration(bool pal)
{
    if (pal)
        return ui::SpinAcceleration({{0, 1}, {3, 25}, {6, 250}, {9, 1500}});
    return ui::SpinAcceleration({{0, 1}, {3, 30}, {6, 300}, {9, 1800}});
}

DurationDialog::DurationDialog(QWidget* parent, VideoFlags flags)
    : Dialog(parent, kDurationTemplate), flags_(flags)
{
}

bool DurationDialog::OnInitDialog()
{
    SetUpSpin(ItemAs<ui::SpinControl>(IDC_DURATION_SPIN), flags_.pal);
    Show();
    return true;
}

void DurationDialog::Show()
{
    SetItemText(IDC_DURATION, QString::fromStdString(TimecodeText(static_cast<DWORD>(duration), flags_)));
}

bool DurationDialog::OnCommand(int id, int code)
{
    if (id != IDC_DURATION || code != EN_KILLFOCUS)
        return false;
    const LONG value = static_cast<LONG>(ParseTimecodeText(ItemText(IDC_DURATION).toStdString(), flags_));
    // An unchanged value is left alone; a new one is raised to at least 1, so typing zero gives
    // one frame.
    if (value != duration)
        duration = std::max<LONG>(value, 1);
    Show();
    return true;
}

void DurationDialog::OnSpin(int id, int position)
{
    auto* spin = ItemAs<ui::SpinControl>(id);
    if (id != IDC_DURATION_SPIN || position == 0)
        return;
    duration = std::max<LONG>(Stepped(duration, position, flags_.pal), 1);
    Show();
    // Back to rest, or the next step would include this one.
    spin->SetPosition(0);
}

JumpDialog::JumpDialog(QWidget* parent, VideoFlags flags)
    : JumpDialog(parent, flags, {IDD, IDC_TIMECODE, IDC_FRAME, IDC_TIMECODE_SPIN, IDC_FRAME_SPIN})
{
}

JumpDialog::JumpDialog(QWidget* parent, VideoFlags flags, const JumpDialogIds& ids)
    : Dialog(parent, JumpTemplate(ids)), flags_(flags), ids_(ids)
{
}

bool JumpDialog::OnInitDialog()
{
    SetUpSpin(ItemAs<ui::SpinControl>(ids_.timecodeSpin), flags_.pal);
    SetUpSpin(ItemAs<ui::SpinControl>(ids_.frameSpin), flags_.pal);
    Show();
    return true;
}

void JumpDialog::Show()
{
    char frame[16];
    std::snprintf(frame, sizeof frame, "%08ld", static_cast<long>(currentFrame));
    SetItemText(ids_.timecode, QString::fromStdString(TimecodeText(static_cast<DWORD>(currentFrame), flags_)));
    SetItemText(ids_.frame, frame);
}

void JumpDialog::Apply(int editId)
{
    // The frame edit reads the same way: digits alone are frames.
    const LONG value = static_cast<LONG>(ParseTimecodeText(ItemText(editId).toStdString(), flags_));
    // Values beyond maximumFrame are cut to it, and Show then brings both edits into step.
    currentFrame = std::min(value, maximumFrame);
    Show();
}

bool JumpDialog::OnCommand(int id, int code)
{
    if ((id != ids_.timecode && id != ids_.frame) || code != EN_KILLFOCUS)
        return false;
    Apply(id);
    return true;
}

void JumpDialog::OnSpin(int id, int position)
{
    if ((id != ids_.timecodeSpin && id != ids_.frameSpin) || position == 0)
        return;
    currentFrame = std::min(Stepped(currentFrame, position, flags_.pal), maximumFrame);
    Show();
    ItemAs<ui::SpinControl>(id)->SetPosition(0);
}

bool JumpDialog::CommitFocusedEdit()
{
    const int focused = FocusedItem();
    if (focused != ids_.timecode && focused != ids_.frame)
        return false;
    Apply(focused);
    Item(IDOK)->setFocus();
    return true;
}

// Confirming from inside an edit applies its text, moves the focus to OK and keeps the dialog
// open; confirming again from there closes it.
void JumpDialog::OnOK()
{
    if (!CommitFocusedEdit())
        done(IDOK);
}

} // namespace koedit
