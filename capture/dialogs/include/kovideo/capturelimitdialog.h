// The capture time limit dialog: the limit switched on or off and entered as
// a time code or a frame count, with spins that accelerate while held.
#pragma once

#include "platform/ui/dialog.h"
#include "suite/timecodetext.h"

namespace kovideo {

class CaptureLimitDialog : public ui::Dialog {
public:
    enum {
        IDD = 328,
        IDC_LIMIT = 1043,
        IDC_GROUP = 1044,
        IDC_TIME_LABEL = 1045,
        IDC_FRAME_LABEL = 1046,
        IDC_TIMECODE = 1047,
        IDC_FRAME = 1048,
        IDC_TIMECODE_SPIN = 1049,
        IDC_FRAME_SPIN = 1050,
    };
    CaptureLimitDialog(QWidget* parent, koedit::VideoFlags flags);

    int enabled = 0;
    LONG endFrame = 1800; // at least 1 after any edit

    // Writes both edits and stores the value.
    void ShowEndFrame(LONG frames);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;
    // Enter in an edit commits it and moves to OK; elsewhere it closes.
    void OnOK() override;

private:
    void Commit(int editId);
    void EnableControls();
    koedit::VideoFlags flags_;
};

} // namespace kovideo
