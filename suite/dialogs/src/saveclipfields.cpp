/*
 * Lays out and drives the dialog shown while a clip is saved. SaveClipLayout turns a set of
 * control ids into a template, and SaveClipProgress writes to a dialog with such ids: Start fills
 * the fields and resets the remembered values, and Show then touches only what differs from them.
 */
#include "suite/saveclipfields.h"

#include <QProgressBar>

#include <algorithm>
#include <utility>

namespace koedit {

namespace {

constexpr int kWidth = 548, kHeight = 228;

} // namespace

SaveClipLayout::SaveClipLayout(int templateId, const SaveClipFields& ids) : templateId_(templateId)
{
    // A label and its value on each line, 24 pixels apart.
    const std::pair<const char*, int> lines[] = {{"From :", ids.from}, {"in :", ids.in},
                                                 {"out :", ids.out},   {"duration :", ids.duration},
                                                 {"To :", ids.to},     {"Status :", ids.status}};
    // Six lines starting at 10 put the last one at 130, ending at 150, just above the progress bar
    // at 158.
    int y = 10;
    for (const auto& [label, id] : lines) {
        controls_.push_back({UI_STATIC, -1, 12, y, 80, 20, label, nullptr, 0, 0});
        controls_.push_back({UI_STATIC, id, 96, y, 440, 20, nullptr, nullptr, 0, 0});
        y += 24;
    }
    controls_.push_back({UI_PROGRESS, ids.progress, 12, 158, 524, 20, nullptr, nullptr, 0, 0});
    controls_.push_back({UI_BUTTON, IDCANCEL, 446, 190, 90, 26, "Cancel", nullptr, 0, 0});
}

UiDialogTemplate SaveClipLayout::Template() const
{
    // Points into controls_, so the template is valid only while this layout lives and its table
    // is unchanged.
    return {templateId_, kWidth, kHeight, "Save clip", nullptr, controls_.data(), static_cast<int>(controls_.size())};
}

void SaveClipProgress::Start(ui::Dialog& dialog, const SaveClipStart& texts)
{
    from_ = texts.from;
    status_ = texts.status;
    percent_ = 0;
    if (auto* bar = dialog.ItemAs<QProgressBar>(ids_.progress))
        bar->setValue(0);
    const std::pair<int, const std::string*> fields[] = {{ids_.from, &texts.from},     {ids_.in, &texts.in},
                                                         {ids_.out, &texts.out},       {ids_.duration, &texts.duration},
                                                         {ids_.status, &texts.status}, {ids_.to, &texts.to}};
    for (const auto& [id, text] : fields)
        dialog.SetItemText(id, QString::fromStdString(*text));
    if (QWidget* cancel = dialog.Item(IDCANCEL))
        cancel->setFocus();
}

void SaveClipProgress::Show(ui::Dialog& dialog, const std::string& from, const std::string& status, int percent)
{
    // An empty source name keeps the one shown, while an empty status is written like any other.
    if (!from.empty() && from != from_) {
        from_ = from;
        dialog.SetItemText(ids_.from, QString::fromStdString(from_));
    }
    if (status != status_) {
        status_ = status;
        dialog.SetItemText(ids_.status, QString::fromStdString(status_));
    }
    if (percent != percent_) {
        // Remembers the raw value while the bar gets it clamped: 120 is stored as 120 and shown as
        // 100.
        percent_ = percent;
        if (auto* bar = dialog.ItemAs<QProgressBar>(ids_.progress))
            bar->setValue(std::clamp(percent_, 0, 100));
    }
}

} // namespace koedit
