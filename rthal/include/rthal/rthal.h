// rthal's exports. The library binds the present board's core and overlay
// libraries by name at the first call of CreateDeviceObject, never while it
// is being loaded. It also offers BIXAPI's functions under its own name
// (declared in bixapi.h): they bind BIXAPI on BIXOpen, unload it on
// BIXClose, and answer kBixNotBound while it is not bound.
#pragma once

#include "bixapi.h"
#include "rthal/haldevice.h"

extern "C" {

// The device object of the bound board family; the fallback device when no
// board is bound or the board's library would not open. Null only when
// memory runs out.
HalDevice* CreateDeviceObject(int context);
int DeviceConfig();

} // extern "C"
