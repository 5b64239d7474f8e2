// The device object of board family D. Its core library (family A's, bound
// with a smaller function list) offers a DV playback ring like the KOVA
// board's and no hardware playback unit, so the device is the KOVA device
// over family D's ring: its own opening, driver states and adjustment
// numbers, one queueing call, all-zero still DV frames, no exclusive-job
// lock and no stall watchdog.
#pragma once

#include "kovadevice.h"

extern const DvRingBoard kFamilyDBoard;

class FamilyDHalDevice final : public KovaHalDevice {
public:
    FamilyDHalDevice() : KovaHalDevice(kFamilyDBoard) {}
};
