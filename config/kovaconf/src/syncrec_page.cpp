/*
 * Lets the user set three offsets by slider, edit box or spin control and writes a valid change to
 * the board at once. Typed text passes through OnCommand and Exchange, spins take the same way by
 * changing the text, and slider moves are stored directly in Message; all of them end in
 * WriteOffset. Refresh then puts the settings' values back into the boxes, spins and explanations,
 * with refreshing_ set so that these updates are not taken for typing. The sliders are outside
 * Refresh and are set separately.
 */
#include "syncrec_page.h"

#include "page_messages.h"
#include "resources.h"

#include <QLabel>

namespace kovaconf {

namespace {

// clang-format off
constexpr UiControlTemplate kControls2000[] = {
    {UI_GROUP, -1, 10, 6, kPageWidth - 20, 182, "Offset Time", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 24, kPageWidth - 40, 18, "Set the offset time from AVI file playback to DV deck recording", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 48, 80, 22, "&Start Point:", nullptr, 0, 0},
    {UI_TRACKBAR, IDC_START_SLIDER, 100, 46, 300, 26, nullptr, nullptr, 0, 0},
    {UI_EDIT, IDC_START_EDIT, 410, 48, 64, 22, nullptr, nullptr, 0, 0},
    {UI_SPIN, IDC_START_SPIN, 474, 48, 16, 22, nullptr, nullptr, IDC_START_EDIT, 0},
    {UI_STATIC, IDC_START_TEXT, 20, 74, kPageWidth - 40, 18, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 20, 104, kPageWidth - 40, 18, "Set the offset time from AVI file playback stop to DV deck recording stop", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 128, 80, 22, "&End Point:", nullptr, 0, 0},
    {UI_TRACKBAR, IDC_END_SLIDER, 100, 126, 300, 26, nullptr, nullptr, 0, 0},
    {UI_EDIT, IDC_END_EDIT, 410, 128, 64, 22, nullptr, nullptr, 0, 0},
    {UI_SPIN, IDC_END_SPIN, 474, 128, 16, 22, nullptr, nullptr, IDC_END_EDIT, 0},
    {UI_STATIC, IDC_END_TEXT, 20, 154, kPageWidth - 40, 18, nullptr, nullptr, 0, 0},
    {UI_GROUP, -1, 10, 196, kPageWidth - 20, 100, "Record Position on Tape", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 214, kPageWidth - 40, 18, "Adjust the position to start recording on DV tape, based on the paused frame position", nullptr, 0, 0},
    {UI_STATIC, -1, 20, 240, 80, 22, "S&teps:", nullptr, 0, 0},
    {UI_TRACKBAR, IDC_STEPS_SLIDER, 100, 238, 300, 26, nullptr, nullptr, 0, 0},
    {UI_EDIT, IDC_STEPS_EDIT, 410, 240, 64, 22, nullptr, nullptr, 0, 0},
    {UI_SPIN, IDC_STEPS_SPIN, 474, 240, 16, 22, nullptr, nullptr, IDC_STEPS_EDIT, 0},
    {UI_STATIC, IDC_STEPS_TEXT, 20, 268, kPageWidth - 40, 18, nullptr, nullptr, 0, 0},
    {UI_BUTTON, IDC_DEFAULTS, kPageWidth - 170, 306, 160, 26, "Return to &default", nullptr, 0, 0},
};
// clang-format on

constexpr UiDialogTemplate kDialog2000 = {
    2000, kPageWidth, 342, "Sync Rec", nullptr, kControls2000, static_cast<int>(std::size(kControls2000))};

// Takes the bytes as red, green and blue from the top: 0x3366CC gives 51, 102, 204.
QColor Rgb(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

} // namespace

// The alignment is set on the label itself, so it survives the copy into texts_. A null label is
// accepted here, but SetTextColor needs a real one.
ColorStatic::ColorStatic(QLabel* label) : label_(label)
{
    if (label_)
        label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

std::uint32_t ColorStatic::SetTextColor(std::uint32_t rgb)
{
    const std::uint32_t old = text_;
    text_ = rgb;
    QPalette palette = label_->palette();
    // WindowText is the palette role a QLabel draws its text in.
    palette.setColor(QPalette::WindowText, Rgb(rgb));
    label_->setPalette(palette);
    return old;
}

// One row per offset. Values and texts are looked up by the row's offset, not by its position
// here.
const std::array<CSyncRecConfigPropertyPage::OffsetControls, SyncRecSettings::OffsetCount>
    CSyncRecConfigPropertyPage::kControls = {{
        {SyncRecSettings::Start, IDC_START_SLIDER, IDC_START_EDIT, IDC_START_SPIN, IDC_START_TEXT},
        {SyncRecSettings::End, IDC_END_SLIDER, IDC_END_EDIT, IDC_END_SPIN, IDC_END_TEXT},
        {SyncRecSettings::Steps, IDC_STEPS_SLIDER, IDC_STEPS_EDIT, IDC_STEPS_SPIN, IDC_STEPS_TEXT},
    }};

CSyncRecConfigPropertyPage::CSyncRecConfigPropertyPage() : ui::PropertyPage(kDialog2000)
{
    // The sheet is as large as its pages.
    setMinimumSize(size());
    for (const OffsetControls& c : kControls) {
        texts_[c.offset] = ColorStatic(ItemAs<QLabel>(c.text));
        auto* slider = ItemAs<ui::Trackbar>(c.slider);
        slider->setTickPosition(QSlider::NoTicks);
        // Slider and spin get the same limits that Exchange checks, so their positions agree with
        // what may be typed.
        slider->setRange(-SyncRecSettings::kLimit, SyncRecSettings::kLimit);
        ItemAs<ui::SpinControl>(c.spin)->SetRange(-SyncRecSettings::kLimit, SyncRecSettings::kLimit);
    }
}

bool CSyncRecConfigPropertyPage::OnInitDialog()
{
    const KovaResult result = settings_.Init();
    if (!Succeeded(result)) {
        ShowBoardError(this, result);
        return false;
    }
    Refresh();
    SetSliders();
    return true;
}

// Parses all boxes before it stores anything: if the second holds x, a new number in the first is
// not stored either. toInt also clears number for empty text and for numbers too large for an int,
// so these bring the range message too.
bool CSyncRecConfigPropertyPage::Exchange()
{
    std::array<std::int32_t, SyncRecSettings::OffsetCount> values{};
    for (const OffsetControls& c : kControls) {
        bool number = false;
        const int value = ItemText(c.edit).trimmed().toInt(&number);
        if (!number || value < -SyncRecSettings::kLimit || value > SyncRecSettings::kLimit) {
            ShowIntegerRange(this, -SyncRecSettings::kLimit, SyncRecSettings::kLimit);
            return false;
        }
        values[c.offset] = value;
    }
    for (const OffsetControls& c : kControls)
        settings_.SetValue(c.offset, values[c.offset]);
    return true;
}

void CSyncRecConfigPropertyPage::Refresh()
{
    // SetItemText below raises EN_CHANGE, which OnCommand would otherwise take for typing and
    // write to the board, calling Refresh again from there.
    refreshing_ = true;
    for (const OffsetControls& c : kControls) {
        const std::int32_t value = settings_.Value(c.offset);
        SetItemText(c.edit, QString::number(value));
        ItemAs<ui::SpinControl>(c.spin)->SetPosition(value);
        // The texts for no adjustment have no %1, so replace leaves them as they are; arg would
        // warn about the missing place.
        const SyncRecSettings::Explanation e = settings_.Explain(c.offset);
        SetItemText(c.text, Strings().Load(e.textId).replace("%1", QString::number(e.magnitude)));
        texts_[c.offset].SetTextColor(e.rgb);
    }
    refreshing_ = false;
}

void CSyncRecConfigPropertyPage::SetSliders()
{
    for (const OffsetControls& c : kControls)
        ItemAs<ui::Trackbar>(c.slider)->setValue(settings_.Value(c.offset));
}

void CSyncRecConfigPropertyPage::WriteOffset(const OffsetControls& c)
{
    const KovaResult result = settings_.Update(c.offset, Change::Write);
    // A refused value is still in the settings, so the stored one is read back before the controls
    // are set.
    if (!Succeeded(result)) {
        ShowBoardError(this, result);
        settings_.Update(c.offset, Change::Read);
    }
    // This also tidies what was typed: 00 becomes 0.
    Refresh();
    ItemAs<ui::Trackbar>(c.slider)->setValue(settings_.Value(c.offset));
}

bool CSyncRecConfigPropertyPage::OnCommand(int id, int code)
{
    if (id == IDC_DEFAULTS && code == BN_CLICKED) {
        const KovaResult result = settings_.ResetAll();
        if (!Succeeded(result)) {
            ShowBoardError(this, result);
            settings_.Init();
        }
        Refresh();
        SetSliders();
        return true;
    }
    if (code != EN_CHANGE || refreshing_)
        return false;
    for (const OffsetControls& c : kControls) {
        if (c.edit != id)
            continue;
        // A lone minus sign is the start of a number, not yet one.
        const QString text = ItemText(id).trimmed();
        // While -5 is typed, the minus returns here without a message and the 5 then brings the
        // whole number. Exchange looks at all three boxes, so a box left empty elsewhere also
        // stops this write.
        if (text.isEmpty() || text == "-" || !Exchange())
            return true;
        WriteOffset(c);
        return true;
    }
    return false;
}

void CSyncRecConfigPropertyPage::OnSpin(int id, int position)
{
    // The spin sets its edit box's number, which writes it.
    for (const OffsetControls& c : kControls) {
        if (c.spin == id)
            SetItemText(c.edit, QString::number(position));
    }
}

INT_PTR CSyncRecConfigPropertyPage::Message(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_HSCROLL)
        return ui::PropertyPage::Message(message, wParam, lParam);
    for (const OffsetControls& c : kControls) {
        auto* slider = ItemAs<ui::Trackbar>(c.slider);
        // lParam carries the slider's address here, not a window handle.
        if (reinterpret_cast<LPARAM>(slider) != lParam)
            continue;
        // sliderPosition follows the thumb during a drag, even where value() would lag behind.
        // Unfinished text in the other boxes is not checked and gives way to the settings' numbers
        // in Refresh.
        settings_.SetValue(c.offset, slider->sliderPosition());
        WriteOffset(c);
        return TRUE;
    }
    Refresh();
    return TRUE;
}

void CSyncRecConfigPropertyPage::OnSetActive() { Refresh(); }

void CSyncRecConfigPropertyPage::OnApply()
{
    // An empty box or a lone minus was passed over while typing, so the boxes are checked once
    // more; with a bad one nothing is applied.
    if (!Exchange())
        return;
    const KovaResult result = settings_.Apply();
    if (!Succeeded(result))
        ShowBoardError(this, result);
}

void CSyncRecConfigPropertyPage::OnReset()
{
    // The boxes are not parsed here, so text that is no number cannot hold up Cancel.
    const KovaResult result = settings_.Cancel();
    if (!Succeeded(result))
        ShowBoardError(this, result);
}

} // namespace kovaconf
