// The setup dialog: the options of the preferences block, the overlay
// quality, and the realtime decision (hidden on boards that decide by the
// DV pass-through).
#pragma once

#include "setup.h"

#include "platform/ui/dialog.h"

enum RtSetupControl : int {
    kSetupMonitorOut = 22000,
    kSetupBufferStatus = 22001,
    kSetupStopAtDrop = 22008,
    kSetupQuickTransparency = 22009,
    kSetupYCbCr = 22011,
    kSetupRgbEmulation = 22012,
    kSetupHigh = 22013,
    kSetupMid = 22014,
    kSetupLow = 22015,
    kSetupQuickResponse = 22016,
    kSetupStandard = 22017,
    kSetupAllRendering = 22018,
    kSetupAllRealtime = 22019,
    kSetupDecision = 22020,
};

class RtSetupDialog : public ui::Dialog {
public:
    explicit RtSetupDialog(RtSetupValues& values);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    bool Checked(int id) const;
    void Check(int id, bool on);

    RtSetupValues& values_;
};
