// NullHalDevice: the device given when no board is bound or the bound
// board's library would not open. It tells the user once that the hardware
// is not usable, keeps a grey still, accepts every call and reports no
// progress, so that the playback module runs on without output.
#pragma once

#include "haloperations.h"

#include <vector>

// The error box's texts (string table 1 and 2 of the library).
extern const char kNullBoxTitle[];
extern const char kNullBoxBoardText[]; // "%s": the bound board's display name
extern const char kNullBoxNoBoardText[];

class NullHalDevice final : public HalDevice, public HalAudio {
public:
    NullHalDevice();
    ~NullHalDevice() override;

    RTHAL_HAL_OPERATIONS

private:
    void EnsureStill();
    // False only when the window has no device context.
    bool PaintStillByGdi();

    bool enabled_ = false;
    HWND window_ = 0;
    RECT rect_{};
    std::vector<BYTE> still_;
};
