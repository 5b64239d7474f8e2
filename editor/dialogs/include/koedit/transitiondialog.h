// The transition dialog: the plug-in variant of a transition, the plug-in's
// own settings and the duration as time code. It edits a transition of the
// timeline engine in place (put back on Cancel), or a free record of its
// own (index -1, the editor's default transition).
#pragma once

#include "media/mltavi.h"
#include "platform/ui/dialog.h"
#include "suite/timecodetext.h"

#include <string>
#include <vector>

namespace koedit {

class TransitionDialog : public ui::Dialog {
public:
    enum { IDD = 154, IDC_TYPES = 1045, IDC_CONFIG = 1046, IDC_DURATION = 1225, IDC_DURATION_SPIN = 1226 };
    TransitionDialog(QWidget* parent, VideoFlags flags);

    // Filled by the caller before the dialog runs; the chosen name, the
    // record and the duration are read back after OK.
    const std::vector<std::string>* names = nullptr;
    std::string chosenName;
    LONG index = -1;
    CMltAvi* engine = nullptr;
    CEffectParam record;
    LONG duration = 1;

    // The list's selection changed to row (also what a click does).
    void ChooseTransition();
    void Config();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void ShowDuration();
    VideoFlags flags_;
};

} // namespace koedit
