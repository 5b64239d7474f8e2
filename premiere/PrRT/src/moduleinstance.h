// RtModuleInstance: everything the loaded module keeps between the host's
// calls, made when the host loads the module and gone when it lets it go,
// so that a load after an unload starts as the first load did and nothing
// the module changes outlives it.
#pragma once

#include "cutlistshared.h"
#include "openfiles.h"
#include "outside.h"
#include "placeholder.h"
#include "rtmodulecontext.h"

#include <atomic>
#include <memory>
#include <mutex>

struct RtEngine;
class RtCutList;

// What the selectors keep from start-up to shutdown.
struct RtModuleState {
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

struct RtModuleInstance final : RtModuleContext {
    RtModuleInstance();
    ~RtModuleInstance();
    RtModuleInstance(const RtModuleInstance&) = delete;
    RtModuleInstance& operator=(const RtModuleInstance&) = delete;

    // RtModuleContext.
    const RtOutsideEntries& Outside() const override { return outside; }
    const RtGeometry& Geometry() const override { return engine.geometry; }
    void SetDvFormat(int dvFormat) override { engine.geometry.dvFormat = dvFormat; }
    RtPlaceholders& Placeholders() override { return engine.placeholders; }
    RtOpenFiles& Files() override { return files; }
    RtTitleCache& Titles() override { return titles; }
    const RtEffectNames& RealtimeEffects() const override { return effects; }
    BITMAPINFOHEADER& DecodeDescription() override { return decodeDescription; }
    RtCutListShared& CutLists() override { return shared; }
    const RtPrefs& Prefs() const override { return module.prefs; }
    BOOL AdoptPrefs(const void* block) override;
    void TagPrefs(BOOL tagged) override { module.prefs.tagged = tagged; }
    const RtCpuCaps& Cpu() const override { return module.caps; }

    RtOutsideEntries outside;
    RtModuleState module;
    RtCutListShared shared;
    RtEngineHost engine;
    RtOpenFiles files;
    RtTitleCache titles;
    RtEffectNames effects;
    BITMAPINFOHEADER decodeDescription{};
};

// The loaded module's instance; only between RtModuleLoad and
// RtModuleUnload.
RtModuleInstance& RtInstance();
