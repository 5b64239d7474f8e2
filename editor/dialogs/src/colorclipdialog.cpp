/*
 * Edits the colours, gradient direction and duration of a colour clip, with a live preview.
 * Changes from the count edit, direction buttons, spins and swatches go straight into settings and
 * duration, and those that alter the picture call RenderPreview, which redraws an image that the
 * WM_DRAWITEM branch later paints. Typed text counts once its edit loses the focus, or at OK.
 * Cancel does not put settings or duration back, so the caller has to go by the dialog's result.
 */
#include "koedit/colorclipdialog.h"


#include "koedit/editorprofile.h"
#include "platform/profile.h"
#include "suite/edge.h"
#include "suite/jumpdialogs.h"
#include "zrcommon.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace koedit {

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// The direction buttons round a square, clockwise from the top centre.
constexpr int kDirectionX[] = {60, 100, 100, 100, 60, 20, 20, 20};
// The index into both tables is the direction value itself, since the radio ids run on from
// IDC_DIRECTION0: index 0 is the top centre, 2 the right side, 4 the bottom centre. Reordering the
// entries would change what a stored direction means on screen.
constexpr int kDirectionY[] = {150, 150, 185, 220, 220, 220, 185, 150};

// The swatch ids and the direction ids must each stay consecutive, because the handlers get the
// colour index or direction by subtracting the first id. Each spin touches the right side of its
// edit, as with the count: 76 + 40 = 116.
const UiControlTemplate kColorControls[] = {
    {UI_STATIC, -1, 12, 16, 60, 20, "Colors:", nullptr, 0, 0},
    {UI_EDIT, ColorClipDialog::IDC_COUNT, 76, 14, 40, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, ColorClipDialog::IDC_COUNT_SPIN, 116, 14, 16, 24, nullptr, nullptr, ColorClipDialog::IDC_COUNT, 0},
    {UI_OWNERDRAW, ColorClipDialog::IDC_SWATCH0, 12, 50, 56, 40, nullptr, nullptr, 0, 0},
    {UI_OWNERDRAW, ColorClipDialog::IDC_SWATCH0 + 1, 76, 50, 56, 40, nullptr, nullptr, 0, 0},
    {UI_OWNERDRAW, ColorClipDialog::IDC_SWATCH0 + 2, 140, 50, 56, 40, nullptr, nullptr, 0, 0},
    {UI_OWNERDRAW, ColorClipDialog::IDC_SWATCH0 + 3, 204, 50, 56, 40, nullptr, nullptr, 0, 0},
    {UI_GROUP, -1, 8, 126, 130, 126, "Direction", nullptr, 0, 0},
    {UI_RADIO, ColorClipDialog::IDC_DIRECTION0, kDirectionX[0], kDirectionY[0], 24, 24, "", nullptr, 0, UI_GROUPSTART},
    {UI_RADIO, ColorClipDialog::IDC_DIRECTION0 + 1, kDirectionX[1], kDirectionY[1], 24, 24, "", nullptr, 0, 0},
    {UI_RADIO, ColorClipDialog::IDC_DIRECTION0 + 2, kDirectionX[2], kDirectionY[2], 24, 24, "", nullptr, 0, 0},
    {UI_RADIO, ColorClipDialog::IDC_DIRECTION0 + 3, kDirectionX[3], kDirectionY[3], 24, 24, "", nullptr, 0, 0},
    {UI_RADIO, ColorClipDialog::IDC_DIRECTION0 + 4, kDirectionX[4], kDirectionY[4], 24, 24, "", nullptr, 0, 0},
    {UI_RADIO, ColorClipDialog::IDC_DIRECTION0 + 5, kDirectionX[5], kDirectionY[5], 24, 24, "", nullptr, 0, 0},
    {UI_RADIO, ColorClipDialog::IDC_DIRECTION0 + 6, kDirectionX[6], kDirectionY[6], 24, 24, "", nullptr, 0, 0},
    {UI_RADIO, ColorClipDialog::IDC_DIRECTION0 + 7, kDirectionX[7], kDirectionY[7], 24, 24, "", nullptr, 0, 0},
    {UI_OWNERDRAW, ColorClipDialog::IDC_PREVIEW, 150, 132, 110, 80, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 12, 266, 70, 20, "Duration:", nullptr, 0, 0},
    {UI_EDIT, ColorClipDialog::IDC_DURATION, 86, 264, 110, 24, nullptr, nullptr, 0, 0},
    {UI_SPIN, ColorClipDialog::IDC_DURATION_SPIN, 196, 264, 16, 24, nullptr, nullptr, ColorClipDialog::IDC_DURATION, 0},
    {UI_DEFBUTTON, IDOK, 50, 304, 80, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 150, 304, 80, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kColorTemplate = {
    ColorClipDialog::IDD, 272, 342, "Color Clip", nullptr, kColorControls, static_cast<int>(std::size(kColorControls))};

// COLORREF keeps red in the lowest byte, so 0xFF8000 is red 0, green 0x80, blue 0xFF, the reverse
// of the usual RGB hex order. ToColorRef packs it the same way and drops any alpha.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF); }
COLORREF ToColorRef(const QColor& c) { return static_cast<COLORREF>(c.red() | c.green() << 8 | c.blue() << 16); }

// Two sunken frames, one pixel apart.
void SunkenFrames(QPainter& p, QRect r)
{
    for (int i = 0; i < 2; ++i, r.adjust(1, 1, -1, -1))
        suite::DrawEdge(p, r, QColor(128, 128, 128), Qt::white);
}

} // namespace

// The upper bound matches the four swatches. The clamp works on long long so that a huge typed
// number is limited before it is narrowed: 9 gives 4, while 0, a negative number or text without
// leading digits (read as 0) gives 1.
int ClampColorCount(long long typed) { return static_cast<int>(std::clamp<long long>(typed, 1, 4)); }

ColorClipDialog::ColorClipDialog(QWidget* parent, VideoFlags flags) : Dialog(parent, kColorTemplate), flags_(flags)
{
    for (int i = 0; i < 16; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "UsedColor%d", i);
        // A key that is absent from the profile gives white.
        customColors[i] = GetPrivateProfileInt("Config", key, kWhite, kEditorProfile);
    }
}

bool ColorClipDialog::OnInitDialog()
{
    const QSize size = Item(IDC_PREVIEW)->size();
    // The image takes the size of its control, so this has to come before RenderPreview, which
    // does nothing while the image is null.
    preview_ = QImage(size, QImage::Format_RGB32);
    RenderPreview();
    for (int d = 0; d < 8; ++d)
        ItemAs<QAbstractButton>(IDC_DIRECTION0 + d)->setChecked(d == settings.direction);
    auto* count = ItemAs<ui::SpinControl>(IDC_COUNT_SPIN);
    // The spins do not hold the value. They rest at 0 and OnSpin takes their position as a signed
    // step, so the range has to reach equally far both ways.
    count->SetRange(-32767, 32767);
    count->SetPosition(0);
    auto* spin = ItemAs<ui::SpinControl>(IDC_DURATION_SPIN);
    spin->SetRange(-32767, 32767);
    spin->SetAcceleration(TimecodeSpinAcceleration(flags_.pal));
    spin->SetPosition(0);
    SetItemText(IDC_COUNT, QString::number(settings.count));
    SetItemText(IDC_DURATION, QString::fromStdString(TimecodeText(static_cast<DWORD>(duration), flags_)));
    return true;
}

// Draws the clip with FillColorClip into a temporary bitmap and copies it into preview_. If the
// bitmap can't be allocated, the previous picture stays.
void ColorClipDialog::RenderPreview()
{
    if (preview_.isNull())
        return;
    MyBmp* map = MyBmpAlloc(preview_.width(), preview_.height(), 32, MakeFourCC('R', 'G', 'B', 'Q'), 0);
    if (!map)
        return;
    FillColorClip(map, settings);
    // Copied row by row because the bitmap's stride may differ from the image's; a pixel takes 4
    // bytes on both sides.
    for (int y = 0; y < preview_.height(); ++y)
        std::copy_n(map->pixels + static_cast<std::ptrdiff_t>(map->stride) * y, preview_.width() * 4,
                    preview_.scanLine(y));
    MyBmpFree(map);
    update();
}

void ColorClipDialog::ApplyCount()
{
    const long long typed = std::strtoll(ItemText(IDC_COUNT).toUtf8().constData(), nullptr, 10);
    const int count = ClampColorCount(typed);
    // Written back even when the count is unchanged, so that a typed 9 shows as the 4 it was
    // limited to.
    SetItemText(IDC_COUNT, QString::number(count));
    if (count == settings.count)
        return;
    settings.count = count;
    RenderPreview();
}

void ColorClipDialog::ApplyDuration()
{
    const auto value = static_cast<LONG>(ParseTimecodeText(ItemText(IDC_DURATION).toStdString(), flags_));
    // A parsed value below 1 becomes 1 frame. The text is rewritten in either case, which brings
    // the entry into the standard time code form.
    if (value != duration)
        duration = std::max<LONG>(value, 1);
    SetItemText(IDC_DURATION, QString::fromStdString(TimecodeText(static_cast<DWORD>(duration), flags_)));
}

bool ColorClipDialog::OnCommand(int id, int code)
{
    if (id == IDC_COUNT && code == EN_KILLFOCUS) {
        ApplyCount();
        return true;
    }
    if (id == IDC_DURATION && code == EN_KILLFOCUS) {
        ApplyDuration();
        return true;
    }
    if (id >= IDC_DIRECTION0 && id < IDC_DIRECTION0 + 8 && code == BN_CLICKED) {
        settings.direction = id - IDC_DIRECTION0;
        RenderPreview();
        return true;
    }
    return false;
}

void ColorClipDialog::OnSpin(int id, int position)
{
    // A position of 0 holds no step; it is also what the reset at the end sets.
    if (position == 0)
        return;
    if (id == IDC_COUNT_SPIN) {
        settings.count = ClampColorCount(settings.count + position);
        SetItemText(IDC_COUNT, QString::number(settings.count));
        RenderPreview();
    } else if (id == IDC_DURATION_SPIN) {
        const long long next = duration + HeldSpinStep(position, flags_.pal);
        // The sum is limited before narrowing and then raised to at least one frame: 3 frames with
        // a step of -10 gives -7, then 0, then 1.
        duration = std::max<LONG>(static_cast<LONG>(std::clamp<long long>(next, 0, 0x7FFFFFFF)), 1);
        SetItemText(IDC_DURATION, QString::fromStdString(TimecodeText(static_cast<DWORD>(duration), flags_)));
    } else {
        return;
    }
    // Back to rest, so that the next position is again a step and not a running total.
    ItemAs<ui::SpinControl>(id)->SetPosition(0);
}

std::optional<COLORREF> ColorClipDialog::PickColor(COLORREF initial)
{
    // Qt keeps the custom colours in slots shared by the whole process, so they are loaded before
    // the dialog runs. They are read back even after a cancel, which keeps custom colours defined
    // without picking one.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, ToQColor(customColors[i]));
    QColorDialog dialog(ToQColor(initial), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    const bool ok = dialog.exec() == QDialog::Accepted;
    for (int i = 0; i < 16; ++i)
        customColors[i] = ToColorRef(QColorDialog::customColor(i));
    if (!ok)
        return std::nullopt;
    return ToColorRef(dialog.selectedColor());
}

INT_PTR ColorClipDialog::Message(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(wParam);
    const bool swatch = id >= IDC_SWATCH0 && id < IDC_SWATCH0 + 4;
    if (message == WM_DRAWITEM && (swatch || id == IDC_PREVIEW)) {
        const auto* item = reinterpret_cast<const UiDrawItem*>(lParam);
        const QRect r(0, 0, item->width, item->height);
        // The picture is inset by 2 pixels on each side to leave room for the two frames.
        if (swatch)
            item->painter->fillRect(r.adjusted(2, 2, -2, -2), ToQColor(settings.colors[id - IDC_SWATCH0]));
        else
            item->painter->drawImage(r.adjusted(2, 2, -2, -2), preview_);
        SunkenFrames(*item->painter, r.adjusted(0, 0, -1, -1));
        return TRUE;
    }
    if (message == WM_LBUTTONDOWN && swatch) {
        // A reference into settings, so the assignment below changes the clip's colour directly.
        COLORREF& colour = settings.colors[id - IDC_SWATCH0];
        if (const std::optional<COLORREF> chosen = PickColor(colour)) {
            colour = *chosen;
            RenderPreview();
            update();
        }
    }
    return Dialog::Message(message, wParam, lParam);
}

void ColorClipDialog::SaveCustomColors()
{
    for (int i = 0; i < 16; ++i) {
        char key[16], value[16];
        std::snprintf(key, sizeof key, "UsedColor%d", i);
        std::snprintf(value, sizeof value, "%lu", static_cast<unsigned long>(customColors[i]));
        WritePrivateProfileString("Config", key, value, kEditorProfile);
    }
}

void ColorClipDialog::OnOK()
{
    // An edit that still has the focus counts.
    const int focused = FocusedItem();
    if (focused == IDC_COUNT)
        ApplyCount();
    else if (focused == IDC_DURATION)
        ApplyDuration();
    SaveCustomColors();
    done(IDOK);
}

void ColorClipDialog::OnCancel()
{
    // The custom colours belong to the profile and not to this clip, so they are saved on Cancel
    // as well.
    SaveCustomColors();
    done(IDCANCEL);
}

} // namespace koedit
