// The save clip dialog of the editor and of KoVideo: one layout (From, in,
// out, duration, To, Status, the progress bar and Cancel) under each
// program's own template and control ids, and what it shows as the copy
// begins and runs.
#pragma once

#include "platform/ui/dialog.h"

#include <string>
#include <vector>

namespace koedit {

struct SaveClipFields {
    int progress, from, in, out, duration, to, status;
};

// The dialog's template with a program's template and control ids; it lives
// as long as this object.
class SaveClipLayout {
public:
    SaveClipLayout(int templateId, const SaveClipFields& ids);
    UiDialogTemplate Template() const;

private:
    int templateId_;
    std::vector<UiControlTemplate> controls_;
};

struct SaveClipStart {
    std::string from, in, out, duration, to, status;
};

// The copy's progress as shown; each text and the bar are written only when
// they change.
class SaveClipProgress {
public:
    explicit SaveClipProgress(const SaveClipFields& ids) : ids_(ids) {}

    // As the copy begins: the clip copied from, its range, where it goes and
    // the position copied, the progress bar at 0 and the focus on Cancel.
    void Start(ui::Dialog& dialog, const SaveClipStart& texts);
    // from: the clip that holds the frame being copied (empty: as shown);
    // status: the position copied; percent: of the range (the bar keeps
    // within 0..100).
    void Show(ui::Dialog& dialog, const std::string& from, const std::string& status, int percent);
    int Percent() const { return percent_; }

private:
    SaveClipFields ids_;
    std::string from_, status_;
    int percent_ = 0;
};

} // namespace koedit
