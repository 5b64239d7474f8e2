// KoNavi's jump dialogs: its build of the Jump dialog (a time code typed or
// spun, then the tape driven there) and the progress dialog of the jump
// search, which starts the worker, lets the user cancel it and closes when
// the worker reports the end.
#pragma once

#include "navisearch/jumpsearch.h"
#include "platform/ui/dialog.h"
#include "suite/jumpdialogs.h"

#include <functional>

class QtWindowBinding;

namespace navi {

class JumpSearchDialog : public ui::Dialog {
public:
    enum { IDD = 163, IDC_SEARCHING = 1003 };
    // jump: the worker with its target set. inProgress: the view's
    // jump-in-progress flag.
    JumpSearchDialog(QWidget* parent, CJumpSearchThread& jump, bool dvcpro, std::function<void(bool)> inProgress);
    HWND Hwnd() const;

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    LRESULT Procedure(UINT message, WPARAM wParam, LPARAM lParam);
    void End(int result);

    CJumpSearchThread& jump_;
    bool dvcpro_;
    std::function<void(bool)> inProgress_;
    QtWindowBinding* binding_;
    bool ended_ = false;
};

class NaviJumpDialog : public koedit::JumpDialog {
public:
    enum { IDD = 5500, IDC_TIMECODE = 5510, IDC_FRAME = 5520, IDC_TIMECODE_SPIN = 5530, IDC_FRAME_SPIN = 5540 };
    // The frame starts at 0; the maximum is the largest frame number.
    NaviJumpDialog(QWidget* parent, koedit::VideoFlags flags, CJumpSearchThread& jump, bool dvcpro,
                   std::function<void(bool)> inProgress);

protected:
    // An edit with the focus is committed first; then, unless the tape is
    // already at the frame, the jump search drives it there and the dialog
    // stays open.
    void OnOK() override;

private:
    CJumpSearchThread& jump_;
    bool dvcpro_;
    std::function<void(bool)> inProgress_;
};

} // namespace navi
