// The save clip dialog: runs the copy job of a clip range or of the whole
// timeline into a new AVI or reference AVI and shows where it stands (the
// clip copied from, the range, the destination, the position and a
// progress bar). The checks of a job and the copy itself are SaveClipJob's.
#pragma once

#include "koedit/saveclip.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "suite/saveclipfields.h"

namespace koedit {

class SaveClipDialog : public ui::Dialog, public ui::MessageTarget {
public:
    enum {
        IDD = 148,
        IDC_PROGRESS = 1008,
        IDC_FROM = 1033,
        IDC_TO = 1034,
        IDC_IN = 1035,
        IDC_OUT = 1036,
        IDC_STATUS = 1038,
        IDC_DURATION = 1039
    };

    // The standard and the drop-frame setting from the board's adjustments.
    explicit SaveClipDialog(QWidget* parent, SaveClipJob::FreeSpace freeSpace = {});

    // The job's checks (the caller may ask more than once) and its source.
    SaveClipJob& Job() { return job_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Tick();
    void JobEnded();

    SaveClipJob job_;
    SaveClipProgress progress_;
    bool ended_ = false;
};

} // namespace koedit
