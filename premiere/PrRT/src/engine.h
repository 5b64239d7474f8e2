// The playback engine's life as the cut lists see it: the first cut list
// acquires it (the frame geometry taken from the device, the placeholders
// loaded) and the last one releases it. Playback itself comes with the
// engine's threads.
#pragma once

#include "prhost/playrecords.h"
#include "rthal/haldevice.h"

void AcquireEngine(HostServices* services, HostUtilityTable* utility, HalDevice* device);
// force: whatever references remain (shutdown).
void ReleaseEngine(BOOL force);
LONG EngineReferences();
