// The trimming dialog: a clip's In point, Out point and duration, each as a
// time code and as a frame number, and optionally its start on the timeline
// ("Begin"). The rules keep In <= Out inside the source clip and the
// duration Out - In + 1.
#pragma once

#include "platform/ui/dialog.h"
#include "suite/jumpdialogs.h"
#include "suite/timecodetext.h"

namespace koedit {

// The values and their rules, without a display.
struct TrimState {
    LONG in = 0, out = 0, duration = 1, clipLength = 1, begin = 0;
    bool beginEnabled = false;
    bool durationOnly = false; // In and Out stay; a new duration keeps them

    void SetIn(LONG value);
    void SetOut(LONG value);
    void SetDuration(LONG value);
    void SetBegin(LONG value) { begin = value; }
};

class TrimDialog : public ui::Dialog {
public:
    enum {
        IDD = 144,
        IDC_IN_TC_SPIN = 1001,
        IDC_IN_SPIN = 1002,
        IDC_IN_TC = 1003,
        IDC_IN = 1004,
        IDC_OUT_TC = 1005,
        IDC_OUT_TC_SPIN = 1006,
        IDC_OUT = 1007,
        IDC_OUT_SPIN = 1008,
        IDC_DURATION_TC = 1013,
        IDC_DURATION_TC_SPIN = 1014,
        IDC_DURATION = 1015,
        IDC_DURATION_SPIN = 1016,
        IDC_BEGIN_TC = 1017,
        IDC_BEGIN_TC_SPIN = 1018,
        IDC_BEGIN = 1019,
        IDC_BEGIN_SPIN = 1020,
    };
    TrimDialog(QWidget* parent, VideoFlags flags);

    TrimState values;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;
    // Enter applies the focused edit and moves the focus on; elsewhere it closes.
    void OnOK() override;

private:
    void Apply(int editId, LONG value);
    void Show();
    VideoFlags flags_;
};

} // namespace koedit
