/*
 * Edits a clip's in and out points, duration and begin, each shown both as a time code and as a
 * frame number. Typed text and spin steps both end in Apply, which finds the field by its edit id,
 * lets TrimState adjust the related values, and redraws the rows through Show. TrimState keeps out
 * at or after in and duration equal to out - in + 1, except when durationOnly leaves the points
 * alone.
 */
#include "koedit/trimdialog.h"

#include "platform/window.h"

#include <algorithm>
#include <cstdio>

namespace koedit {

namespace {

constexpr int kRowY[] = {14, 46, 78, 110};
const char* const kRowLabels[] = {"in :", "out :", "duration :", "Begin :"};

// One row holds two edits, each with a spin touching its right edge: 86 + 110 = 196 and 222 + 96 =
// 318. The spin entry also names the edit it belongs to.
#define TRIM_ROW(row, tc, tcSpin, frames, framesSpin)                                                                  \
    {UI_STATIC, -1, 12, kRowY[row] + 2, 70, 20, kRowLabels[row], nullptr, 0, 0},                                       \
        {UI_EDIT, tc, 86, kRowY[row], 110, 24, nullptr, nullptr, 0, 0},                                                \
        {UI_SPIN, tcSpin, 196, kRowY[row], 16, 24, nullptr, nullptr, tc, 0},                                           \
        {UI_EDIT, frames, 222, kRowY[row], 96, 24, nullptr, nullptr, 0, 0},                                            \
    {                                                                                                                  \
        UI_SPIN, framesSpin, 318, kRowY[row], 16, 24, nullptr, nullptr, frames, 0                                      \
    }

const UiControlTemplate kTrimControls[] = {
    TRIM_ROW(0, TrimDialog::IDC_IN_TC, TrimDialog::IDC_IN_TC_SPIN, TrimDialog::IDC_IN, TrimDialog::IDC_IN_SPIN),
    TRIM_ROW(1, TrimDialog::IDC_OUT_TC, TrimDialog::IDC_OUT_TC_SPIN, TrimDialog::IDC_OUT, TrimDialog::IDC_OUT_SPIN),
    TRIM_ROW(2, TrimDialog::IDC_DURATION_TC, TrimDialog::IDC_DURATION_TC_SPIN, TrimDialog::IDC_DURATION,
             TrimDialog::IDC_DURATION_SPIN),
    TRIM_ROW(3, TrimDialog::IDC_BEGIN_TC, TrimDialog::IDC_BEGIN_TC_SPIN, TrimDialog::IDC_BEGIN,
             TrimDialog::IDC_BEGIN_SPIN),
    {UI_DEFBUTTON, IDOK, 80, 148, 80, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 180, 148, 80, 26, "Cancel", nullptr, 0, 0},
};
#undef TRIM_ROW
const UiDialogTemplate kTrimTemplate = {
    TrimDialog::IDD, 350, 186, "Trimming", nullptr, kTrimControls, static_cast<int>(std::size(kTrimControls))};

// Each spin and its edit, and the field both change.
enum Field { kIn, kOut, kDuration, kBegin };
struct SpinEntry {
    int spin, edit;
    Field field;
};
// Each field appears twice, once for its time code and once for its frame number, so either pair
// of controls leads to the same value. A new edit needs an entry here or OnCommand will ignore it.
constexpr SpinEntry kSpins[] = {
    {TrimDialog::IDC_IN_TC_SPIN, TrimDialog::IDC_IN_TC, kIn},
    {TrimDialog::IDC_IN_SPIN, TrimDialog::IDC_IN, kIn},
    {TrimDialog::IDC_OUT_TC_SPIN, TrimDialog::IDC_OUT_TC, kOut},
    {TrimDialog::IDC_OUT_SPIN, TrimDialog::IDC_OUT, kOut},
    {TrimDialog::IDC_DURATION_TC_SPIN, TrimDialog::IDC_DURATION_TC, kDuration},
    {TrimDialog::IDC_DURATION_SPIN, TrimDialog::IDC_DURATION, kDuration},
    {TrimDialog::IDC_BEGIN_TC_SPIN, TrimDialog::IDC_BEGIN_TC, kBegin},
    {TrimDialog::IDC_BEGIN_SPIN, TrimDialog::IDC_BEGIN, kBegin},
};

const SpinEntry* ByEdit(int edit)
{
    const auto* e =
        std::find_if(std::begin(kSpins), std::end(kSpins), [edit](const SpinEntry& s) { return s.edit == edit; });
    return e == std::end(kSpins) ? nullptr : e;
}

const SpinEntry* BySpin(int spin)
{
    const auto* e =
        std::find_if(std::begin(kSpins), std::end(kSpins), [spin](const SpinEntry& s) { return s.spin == spin; });
    return e == std::end(kSpins) ? nullptr : e;
}

LONG FieldValue(const TrimState& s, Field f)
{
    switch (f) {
    case kIn: return s.in;
    case kOut: return s.out;
    case kDuration: return s.duration;
    default: return s.begin;
    }
}

} // namespace

// Moving in past out drags out along. In a clip of 100 frames with in 10 and out 19, setting in to
// 40 makes out 40 and the duration 1, because both end frames are counted. The last valid frame is
// clipLength - 1.
void TrimState::SetIn(LONG value)
{
    in = std::min(value, clipLength - 1);
    if (out < in)
        out = in;
    duration = out - in + 1;
}

// The mirror of SetIn: here in gives way. With in 10 and out 19, setting out to 5 moves in to 5
// and leaves a duration of 1.
void TrimState::SetOut(LONG value)
{
    out = std::min(value, clipLength - 1);
    if (in > out)
        in = out;
    duration = out - in + 1;
}

// Keeps in and moves out, unless that would run past the clip's end; then the whole range slides
// back. In a clip of 100 frames with in 90, a duration of 30 would put out at 119, so out becomes
// 99 and in becomes 70.
void TrimState::SetDuration(LONG value)
{
    duration = std::min(value, clipLength);
    if (duration <= 0)
        duration = 1;
    // In this mode the duration stands alone, still held between 1 and clipLength.
    if (durationOnly)
        return;
    out = in + duration - 1;
    if (out > clipLength - 1) {
        out = clipLength - 1;
        in = clipLength - duration;
    }
}

TrimDialog::TrimDialog(QWidget* parent, VideoFlags flags) : Dialog(parent, kTrimTemplate), flags_(flags) {}

bool TrimDialog::OnInitDialog()
{
    for (const SpinEntry& s : kSpins) {
        auto* spin = ItemAs<ui::SpinControl>(s.spin);
        spin->SetRange(-32767, 32767);
        spin->SetAcceleration(TimecodeSpinAcceleration(flags_.pal));
        spin->SetPosition(0);
        // The duration row is never switched off. Begin depends on beginEnabled, while in and out
        // are closed in durationOnly mode, where SetDuration does not maintain them.
        const bool off =
            (s.field == kBegin && !values.beginEnabled) || ((s.field == kIn || s.field == kOut) && values.durationOnly);
        EnableItem(s.spin, !off);
        EnableItem(s.edit, !off);
    }
    Show();
    return true;
}

// Rows that do not apply are skipped, so their boxes stay blank instead of showing values that
// mean nothing.
void TrimDialog::Show()
{
    const auto show = [this](int tc, int frames, LONG value) {
        char text[16];
        std::snprintf(text, sizeof text, "%08ld", static_cast<long>(value));
        SetItemText(tc, QString::fromStdString(TimecodeText(static_cast<DWORD>(value), flags_)));
        SetItemText(frames, text);
    };
    if (!values.durationOnly) {
        show(IDC_IN_TC, IDC_IN, values.in);
        show(IDC_OUT_TC, IDC_OUT, values.out);
    }
    show(IDC_DURATION_TC, IDC_DURATION, values.duration);
    if (values.beginEnabled)
        show(IDC_BEGIN_TC, IDC_BEGIN, values.begin);
}

// The lookup is used unchecked, so editId must be an edit listed in kSpins; both callers make sure
// of that. All rows are redrawn because one change can move the other values.
void TrimDialog::Apply(int editId, LONG value)
{
    switch (ByEdit(editId)->field) {
    case kIn: values.SetIn(value); break;
    case kOut: values.SetOut(value); break;
    case kDuration: values.SetDuration(value); break;
    case kBegin: values.SetBegin(value); break;
    }
    Show();
}

bool TrimDialog::OnCommand(int id, int code)
{
    if (!ByEdit(id) || code != EN_KILLFOCUS)
        return false;
    // Frame numbers read as time codes do: digits alone are frames.
    Apply(id, static_cast<LONG>(ParseTimecodeText(ItemText(id).toStdString(), flags_)));
    return true;
}

void TrimDialog::OnSpin(int id, int position)
{
    const SpinEntry* s = BySpin(id);
    if (!s || position == 0)
        return;
    // The spin always rests at 0, so position is the step's direction and size. The clamp only
    // keeps the result from going negative; the TrimState setters apply the clip's limits, and a
    // duration of 0 comes back as 1.
    const long long next = FieldValue(values, s->field) + HeldSpinStep(position, flags_.pal);
    Apply(s->edit, static_cast<LONG>(std::clamp<long long>(next, 0, 0x7FFFFFFF)));
    ItemAs<ui::SpinControl>(id)->SetPosition(0);
}

// Enter in an edit box takes the typed value and moves down the same column instead of closing.
// From the duration it goes to begin or, if that is disabled, to the OK button, where the next
// Enter ends the dialog. With the focus outside the listed boxes the dialog ends at once.
void TrimDialog::OnOK()
{
    struct Next {
        int edit, next, nextWithoutBegin;
    };
    static constexpr Next kOrder[] = {
        {IDC_IN_TC, IDC_OUT_TC, IDC_OUT_TC},
        {IDC_IN, IDC_OUT, IDC_OUT},
        {IDC_OUT_TC, IDC_DURATION_TC, IDC_DURATION_TC},
        {IDC_OUT, IDC_DURATION, IDC_DURATION},
        {IDC_DURATION_TC, IDC_BEGIN_TC, IDOK},
        {IDC_DURATION, IDC_BEGIN, IDOK},
        {IDC_BEGIN_TC, IDOK, IDOK},
        {IDC_BEGIN, IDOK, IDOK},
    };
    const int focused = FocusedItem();
    for (const Next& n : kOrder) {
        if (n.edit != focused)
            continue;
        // The value is taken before the focus moves, so the next box already shows any change that
        // follows from it.
        OnCommand(focused, EN_KILLFOCUS);
        Item(values.beginEnabled ? n.next : n.nextWithoutBegin)->setFocus();
        return;
    }
    done(IDOK);
}

} // namespace koedit
