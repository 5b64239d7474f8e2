// RtModuleInstance: everything the loaded module keeps between the host's
// calls, made when the host loads the module and gone when it lets it go,
// so that a load after an unload starts as the first load did and nothing
// the module changes outlives it.
#pragma once

#include "cutlistshared.h"
#include "fileclip.h"
#include "geometry.h"
#include "outside.h"
#include "placeholder.h"
#include "playcontrol.h"
#include "prefs.h"
#include "rtcontext.h"
#include "rttitle.h"

#include "platform/bitmapinfo.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct RtEngine;
class RtCutList;

// What the selectors keep from start-up to shutdown.
struct RtModuleState {
    BOOL rebuildPending = FALSE;
    BOOL rebuildNotice = FALSE;
    std::unique_ptr<std::mutex> objectLock; // from start-up to shutdown
    BOOL stopFlag = FALSE;
    RtCutList* display = nullptr;
    RtPrefs prefs;
    RtPrefsBytes block{}; // what the host keeps: the stored form of prefs
    RtCpuCaps caps;
};

// The playback engine's side: the cut lists holding it, the frame geometry
// its first acquire sets, the engine while it exists and the placeholders
// it loads.
struct RtEngineHost {
    std::atomic<LONG> references{0};
    RtGeometry geometry;
    std::unique_ptr<RtEngine> engine;
    RtPlaceholders placeholders;
};

struct RtModuleInstance {
    RtModuleInstance();
    ~RtModuleInstance();
    RtModuleInstance(const RtModuleInstance&) = delete;
    RtModuleInstance& operator=(const RtModuleInstance&) = delete;

    RtOutsideEntries outside;
    RtModuleState module;
    RtCutListShared shared;
    RtEngineHost engine;
    // Serialises pass restarts, stills and the frame services.
    std::recursive_mutex frameLock;
    RtOpenFiles files;
    RtTitleCache titles;
    // Host transition name to the realtime effect rendering it.
    std::map<std::string, std::string> effects;
    BITMAPINFOHEADER decodeDescription{};
    RtPlayedRange pass;
    // The overlay quality the board was last initialised with.
    LONG appliedQuality = -1;
};

// The loaded module's instance; only between RtModuleLoad and
// RtModuleUnload.
RtModuleInstance& RtInstance();
