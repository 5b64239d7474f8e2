// The duration dialog (a still clip's length) and the jump dialog (a
// timeline frame): one frame number entered as a time code or a count, with
// spin buttons that accelerate while held.
#pragma once

#include "platform/ui/dialog.h"
#include "suite/timecodetext.h"

namespace koedit {

// A spin step: the spin's position, times the frame rate with Shift held,
// or times 60 times the frame rate with Ctrl (and not Shift).
long long SpinStep(int position, bool pal, bool shift, bool control);
// SpinStep with the Shift and Ctrl keys as they are held now.
long long HeldSpinStep(int position, bool pal);
// The acceleration of the dialogs' spins: after 0, 3, 6 and 9 seconds of
// holding, 1, 30, 300, 1800 frames (PAL 1, 25, 250, 1500).
ui::SpinAcceleration TimecodeSpinAcceleration(bool pal);

class DurationDialog : public ui::Dialog {
public:
    enum { IDD = 32249, IDC_DURATION = 1039, IDC_DURATION_SPIN = 1182 };
    DurationDialog(QWidget* parent, VideoFlags flags);

    LONG duration = 1; // frames, at least 1

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;

private:
    void Show();
    VideoFlags flags_;
};

// The ids of a build of the jump dialog: its template and its four controls.
struct JumpDialogIds {
    int dialog, timecode, frame, timecodeSpin, frameSpin;
};

class JumpDialog : public ui::Dialog {
public:
    enum { IDD = 145, IDC_TIMECODE_SPIN = 1001, IDC_FRAME_SPIN = 1002, IDC_TIMECODE = 1003, IDC_FRAME = 1004 };
    JumpDialog(QWidget* parent, VideoFlags flags);
    // Another program's build, with its own ids.
    JumpDialog(QWidget* parent, VideoFlags flags, const JumpDialogIds& ids);

    LONG currentFrame = 0;
    LONG maximumFrame = 0;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;
    // Enter in either edit applies it and moves to OK; elsewhere it closes.
    void OnOK() override;
    // Applies the edit with the focus and moves the focus to OK; false when
    // neither edit had it.
    bool CommitFocusedEdit();

private:
    void Apply(int editId);
    void Show();
    VideoFlags flags_;
    JumpDialogIds ids_;
};

} // namespace koedit
