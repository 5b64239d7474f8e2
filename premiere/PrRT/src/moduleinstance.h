// RtModuleInstance: everything the loaded module keeps between the host's
// calls, made when the host loads the module and gone when it lets it go,
// so that a load after an unload starts as the first load did and nothing
// the module changes outlives it.
#pragma once

#include "cutlistshared.h"
#include "engine.h"
#include "openfiles.h"
#include "outside.h"
#include "placeholder.h"
#include "rtmodulecontext.h"

#include <memory>
#include <mutex>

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

struct RtModuleInstance final : RtModuleContext {
    RtModuleInstance();
    ~RtModuleInstance();
    RtModuleInstance(const RtModuleInstance&) = delete;
    RtModuleInstance& operator=(const RtModuleInstance&) = delete;

    // RtModuleContext.
    const RtOutsideEntries& Outside() const override { return outside; }
    RtEngineHost& Engine() override { return engine; }
    const RtGeometry& Geometry() const override { return engine.Geometry(); }
    void SetDvFormat(int dvFormat) override { engine.SetDvFormat(dvFormat); }
    RtPlaceholders& Placeholders() override { return engine.Placeholders(); }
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
// RtModuleUnload, for the frame services the host calls without a context
// of the module.
RtModuleInstance& RtInstance();
