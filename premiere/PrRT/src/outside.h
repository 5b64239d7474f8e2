// What the playback module binds by name: the realtime hardware layer from
// the install folder the board-information library reports, the realtime DV
// codec, the maker's six effect and filter modules beside the module, and
// (at start-up) the CPU-capability library.
#pragma once

#include "rthal/haldevice.h"

#include "platform/bitmapinfo.h"
#include "platform/module.h"
#include "procinfo.h"

#include <string>

// The maker's filter and effect modules: xFilter(selector, filter call
// record) and xEffect(selector, handle of the effect record).
using HostPluginEntry = short (*)(short selector, void* record);

struct RtOutsideEntries {
    HMODULE hal = nullptr;
    HalDevice* (*createDeviceObject)(int context) = nullptr;
    HostPluginEntry videoFilter = nullptr;
    HostPluginEntry titleFilter = nullptr;
    HostPluginEntry transition = nullptr;
    HostPluginEntry pictureInPicture = nullptr;
    HostPluginEntry chromaKey = nullptr;
    HostPluginEntry luminanceKey = nullptr;
    HMODULE modules[6] = {};
    HMODULE codec = nullptr;
    int (*decodeDv)(const BITMAPINFOHEADER* options, const BYTE* frame, const BITMAPINFOHEADER* output,
                    void* picture) = nullptr;
    int (*encodeDv)(const BYTE* reference, const BITMAPINFOHEADER* input, const void* picture, BYTE* frame) = nullptr;
    HMODULE procinfo = nullptr;
    const ProcInfoCaps* (*getCaps)() = nullptr;
};

// folder: where the module's own file lies, ending in a slash.
BOOL LoadOutsideModules(RtOutsideEntries& outside, const std::string& folder);
void FreeOutsideModules(RtOutsideEntries& outside);
// The install folder with a separator at its end; empty when the
// board-information library cannot tell it.
std::string InstallFolder();
// The processor's capabilities, or null without the library (bound into
// outside at the first call).
const ProcInfoCaps* CpuCapabilities(RtOutsideEntries& outside);
