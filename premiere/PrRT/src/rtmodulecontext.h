// RtModuleContext: what the loaded module gives the parts it makes, as one
// small interface its instance implements: the modules it bound, its
// playback engine with the frame geometry and the placeholders, the files
// and titles its cut lists share, the realtime effects found at start-up,
// the description DV clips decode with, the cut lists' shared state, its
// options and the processor's features. The module hands it to each cut
// list it opens and the cut list to its clips, so that no part reaches the
// loaded instance by itself.
#pragma once

#include "geometry.h"
#include "prefs.h"
#include "titlecache.h"

#include "platform/bitmapinfo.h"

#include <map>
#include <string>

class RtCutListShared;
class RtEngineHost;
class RtOpenFiles;
struct RtOutsideEntries;
struct RtPlaceholders;

struct RtCpuCaps {
    BOOL mmx = FALSE;
    BOOL sseInteger = FALSE;
};

// Host transition name to the realtime effect plug-in's own effect name.
using RtEffectNames = std::map<std::string, std::string>;

class RtModuleContext {
public:
    virtual const RtOutsideEntries& Outside() const = 0;
    // The engine the cut lists play through, acquired by the first of them.
    virtual RtEngineHost& Engine() = 0;
    // Set by the playback engine when it is first acquired.
    virtual const RtGeometry& Geometry() const = 0;
    // The board's DV format changed under the module.
    virtual void SetDvFormat(int dvFormat) = 0;
    // Loaded while the playback engine exists.
    virtual RtPlaceholders& Placeholders() = 0;
    virtual RtOpenFiles& Files() = 0;
    virtual RtTitleCache& Titles() = 0;
    virtual const RtEffectNames& RealtimeEffects() const = 0;
    // Built anew whenever a cut list is built.
    virtual BITMAPINFOHEADER& DecodeDescription() = 0;
    virtual RtCutListShared& CutLists() = 0;
    virtual const RtPrefs& Prefs() const = 0;
    // A valid project block becomes the module's options; FALSE leaves them.
    virtual BOOL AdoptPrefs(const void* block) = 0;
    // The options are tagged while the playback engine exists.
    virtual void TagPrefs(BOOL tagged) = 0;
    virtual const RtCpuCaps& Cpu() const = 0;

protected:
    ~RtModuleContext() = default;
};
