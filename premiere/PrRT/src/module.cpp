#include "module.h"

#include "cutlist.h"
#include "cutlistshared.h"
#include "engine.h"
#include "fileclip.h"
#include "geometry.h"
#include "moduleinstance.h"
#include "outside.h"
#include "playcontrol.h"
#include "rteffect.h"
#include "rtstrings.h"
#include "setup.h"

#include "platform/dialogs.h"
#include "platform/fourcc.h"
#include "platform/registry.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// The one process-wide name the module keeps: the host reaches the module
// through entry points that carry no context of it (the play entry, the
// frame services), so they find the loaded instance here and hand it to
// what they call. Set at load, cleared at unload. A plain pointer: at the
// file's unload RtModuleUnload runs from another source file's static, when
// an owning pointer here could already have been destroyed.
RtModuleInstance* g_instance = nullptr;

constexpr DWORD kAviv = 0x41564956;

RtCutList* Object(void* p1) { return static_cast<RtCutList*>(p1); }

// Guards creation and disposal of cut lists while the module is started.
std::unique_lock<std::mutex> HoldObjects(const RtModuleState& state)
{
    return state.objectLock ? std::unique_lock(*state.objectLock) : std::unique_lock<std::mutex>();
}

void DefaultPrefs(RtModuleInstance& m)
{
    RtModuleState& state = m.module;
    state.prefs = {};
    RtPrefs stored = state.prefs;
    stored.tagged = TRUE;
    state.block = EncodePrefs(stored);
    RefreshEntryWords(state.block.data(), m.outside.createDeviceObject != nullptr);
    WriteDriEntryWords(state.block.data());
}

bool OldHostLacksRealtime()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\ADOBE\\Premiere\\5.0", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return true;
    char value[261] = {};
    DWORD size = 260;
    DWORD type = 0;
    const bool rt =
        RegQueryValueEx(key, "CLASS", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
        std::strcmp(value, "RT") == 0;
    RegCloseKey(key);
    return !rt;
}

LONG StartUp(RtModuleInstance& m, HostStdRecord* record)
{
    RtModuleState& state = m.module;
    state.objectLock = std::make_unique<std::mutex>();
    const ProcInfoCaps* caps = CpuCapabilities(m.outside);
    state.caps = {caps ? static_cast<BOOL>(caps->mmx) : FALSE, caps ? static_cast<BOOL>(caps->sseInteger) : FALSE};
    if (record->version < 3 && OldHostLacksRealtime())
        RtMessage(101, MB_ICONINFORMATION);
    DefaultPrefs(m);
    if (record->utility && record->utility->registerBlock)
        record->utility->registerBlock(kRtCreator, state.block.data());
    DiscoverRealtimeEffects(m.effects);
    if (m.outside.transition)
        m.outside.transition(4096, nullptr);
    return 0;
}

LONG ShutDown(RtModuleInstance& m)
{
    if (m.engine.Release(TRUE))
        m.shared.Pictures().Drain();
    m.module.objectLock.reset();
    if (m.outside.transition)
        m.outside.transition(4097, nullptr);
    return 0;
}

LONG ModuleInfo(HostStdRecord* record, RtModuleInfo* info, std::intptr_t index)
{
    static const char* const kSubtypes[] = {"TDVC", "tdvc", "dvsd", "DVSD", "nvsd"};
    *info = {};
    info->fileType = kAviv;
    info->creator = kRtCreator;
    info->caps[0] = 7;
    info->caps[1] = info->caps[2] = info->caps[3] = 1;
    if (record->version >= 3) {
        info->caps[4] = 1923;
        info->caps[5] = -1;
        info->caps[6] = 6;
    }
    if (index < 0 || index > 4)
        return kPlayNoMoreFormats;
    const char* c = kSubtypes[index];
    info->subtype = MakeFourCC(c[0], c[1], c[2], c[3]);
    return 0;
}

LONG OpenFile(RtModuleInstance& m, HostStdRecord* record, RtCutList** out, const HostFileRecord& file)
{
    *out = nullptr;
    const auto factory = m.outside.createDeviceObject;
    if (!factory)
        return kPlayCannotOpen;
    HostTimelineRecord timeline{};
    std::memcpy(timeline.display, file.display, sizeof timeline.display);
    timeline.timeUnit = file.timeUnit;
    const std::string name(file.name, strnlen(file.name, sizeof file.name));
    auto list = std::make_unique<RtCutList>(m, record, timeline, factory, name.c_str());
    const LONG unit = list->TimeUnit();
    const bool pal = m.Geometry().pal;
    HostClipRecord clip{};
    clip.kind = 0;
    std::memcpy(clip.name, name.c_str(), std::min(name.size(), sizeof clip.name - 1));
    clip.fileType = kAviv;
    clip.timebase = pal ? 25 : 2997;
    clip.units = unit;
    clip.start = 0;
    clip.end = (list->FileFrames() - 1) * unit;
    clip.speed = 100.0f;
    HostClipRecord blank = clip;
    blank.kind = 1;
    blank.name[0] = '\0';
    blank.start = list->FileFrames() * unit;
    blank.end = kOpenEnd;
    // A file without frames has nothing to play.
    if (!list->FileOpened() || list->FileFrames() <= 0 || !list->IsProjectSupported(FALSE, 0) || !list->BeginList() ||
        !list->AddClipRecord(clip) || !list->AddClipRecord(blank) || !list->EndList())
        return kPlayCannotOpen;
    *out = list.release();
    return 0;
}

LONG OpenTimeline(RtModuleInstance& m, HostStdRecord* record, RtCutList** out, const HostTimelineRecord& timeline)
{
    auto hold = HoldObjects(m.module);
    *out = nullptr;
    const auto factory = m.outside.createDeviceObject;
    if (IsValidPrefs(record->prefs))
        RefreshEntryWords(record->prefs, factory != nullptr);
    if (!factory)
        return kPlayUnsupported;
    *out = new RtCutList(m, record, timeline, factory, nullptr);
    (*out)->IsProjectSupported(TRUE, 0);
    return 0;
}

LONG Close(RtModuleInstance& m, RtCutList* list)
{
    auto hold = HoldObjects(m.module);
    RtModuleState& state = m.module;
    if (m.shared.RebuildPending()) {
        list->SaveRenderMarks();
        m.shared.SetRebuildPending(FALSE);
    }
    if (state.display == list)
        state.display = nullptr;
    SetDisplay(*list, FALSE);
    delete list;
    return 0;
}

// Selector 13: the cut list shown or hidden; it becomes the displayed one,
// or stops being it.
LONG Display(RtModuleState& state, RtCutList* list, BOOL on)
{
    SetDisplay(*list, on);
    if (on)
        state.display = list;
    else if (state.display == list)
        state.display = nullptr;
    return 0;
}

// Selector 20: the board's output on for the cut list, which becomes the
// displayed one when none is.
LONG OutputOn(RtModuleInstance& m, RtCutList* list, BOOL on)
{
    if (!on)
        return 0;
    if (!m.engine.PassRunning() && list->Device())
        list->Device()->Pause();
    if (!m.module.display)
        Display(m.module, list, TRUE);
    return 0;
}

LONG FrameRect(const RtGeometry& geometry, HostRectRecord& rect)
{
    rect.left = rect.top = 0;
    rect.right = geometry.width;
    rect.bottom = geometry.height;
    return 0;
}

LONG FileState(RtOpenFiles& files, const HostFileStateRecord& record)
{
    const std::string name(record.name, strnlen(record.name, sizeof record.name));
    if (record.resume)
        files.Resume(name);
    else
        files.Suspend(name);
    return 0;
}

// Selector 33: 12 when the project cannot play here (no message) or no
// frame was rendered.
LONG RenderForHost(RtCutList& list, const HostRenderRecord& record)
{
    if (!list.IsProjectSupported(FALSE, 0))
        return kPlayNoFrame;
    return list.RenderForHost(record) ? kPlayDone : kPlayNoFrame;
}

// The selectors after which segments of a cut list may be gone: its edits
// and its close.
bool EndsSegments(LONG selector)
{
    switch (selector) {
    case 12:
    case 22:
    case 25:
    case 26:
    case 31:
    case 44:
    case 51:
    case 52: return true;
    default: return false;
    }
}

// The handler of a selector; 9 for one this module does not carry out.
LONG Dispatch(RtModuleInstance& m, LONG selector, HostStdRecord* record, void* p1, void* p2)
{
    const bool v6 = record && record->version >= 3;
    if (selector >= 40 && selector <= 52 && !v6)
        return kPlayUnsupported;
    // The render thread reads the segments of the list it plays, and writes
    // into its device: an edit or the close of that list stops the pass
    // first, as the host's stop does, also while it goes to tape.
    if (EndsSegments(selector) && m.engine.Plays(Object(p1)))
        Stop(*Object(p1));
    switch (selector) {
    case 1: return StartUp(m, record);
    case 2: return ShutDown(m);
    case 3: return OpenFile(m, record, static_cast<RtCutList**>(p1), *static_cast<const HostFileRecord*>(p2));
    case 4: return FrameRect(m.Geometry(), *static_cast<HostRectRecord*>(p2));
    case 5: Object(p1)->SetPreviewWindow(*static_cast<const HostWindowRecord*>(p2)); return 0;
    case 6: return Update(*Object(p1), record->prefs, m.module.display == Object(p1));
    case 7: return GoTo(*Object(p1), *static_cast<const HostGoToRecord*>(p2));
    case 8: return Position(*Object(p1), *static_cast<HostPositionRecord*>(p2));
    case 9: return Play(*Object(p1), *static_cast<const HostPlayRecord*>(p2));
    case 10: return Stop(*Object(p1));
    case 11: Object(p1)->FeedAudio(); return 0;
    case 12: return Close(m, Object(p1));
    case 13: return Display(m.module, Object(p1), reinterpret_cast<std::intptr_t>(p2) != 0);
    case 15: return Step(*Object(p1), *static_cast<HostStepRecord*>(p2));
    case 16: return Volume(*Object(p1), static_cast<LONG>(reinterpret_cast<std::intptr_t>(p2)));
    case 14: return ModuleInfo(record, static_cast<RtModuleInfo*>(p1), reinterpret_cast<std::intptr_t>(p2));
    case 20: return OutputOn(m, Object(p1), reinterpret_cast<std::intptr_t>(p2) != 0);
    case 21: return OpenTimeline(m, record, static_cast<RtCutList**>(p1), *static_cast<const HostTimelineRecord*>(p2));
    case 22: Object(p1)->AddClipRecord(*static_cast<const HostClipRecord*>(p2)); return 0;
    case 25: Object(p1)->BeginList(); return 0;
    case 26: Object(p1)->EndList(); return 0;
    case 30:
    case 41:
    case 45:
    case 46:
    case 47: return 0;
    case 31: {
        const auto& segment = *static_cast<const SegmentDescriptor*>(p2);
        if (segment.end >= segment.start)
            Object(p1)->PlaceSegment(segment);
        return 0;
    }
    case 29: Object(p1)->PlacePreview(); return 0;
    case 28: return ChangeSpeed(*Object(p1), static_cast<LONG>(reinterpret_cast<std::intptr_t>(p2)));
    case 32: return Object(p1)->QuerySegment(*static_cast<HostQueryRecord*>(p2));
    case 34: return RunSetup(record, static_cast<HostSetupRecord*>(p1), m);
    case 33: return RenderForHost(*Object(p1), *static_cast<const HostRenderRecord*>(p2));
    case 35: return FileState(m.files, *static_cast<const HostFileStateRecord*>(p2));
    case 40: Object(p1)->SetBufferAudio(reinterpret_cast<std::intptr_t>(p2) != 0); return 0;
    case 49: return Object(p1)->ShowHostFrame(static_cast<const HostShowFrameRecord*>(p2)->frame) ? kPlayFrameShown : 0;
    case 50: Object(p1)->OutputSize(*static_cast<HostOutputRecord*>(p2)); return 0;
    case 44: return Object(p1)->ShiftAt(*static_cast<const HostShiftRecord*>(p2)) ? 0 : kPlayShiftRefused;
    case 51: Object(p1)->InsertSegment(*static_cast<const SegmentDescriptor*>(p2)); return 0;
    case 52: Object(p1)->RemoveRange(*static_cast<const SegmentDescriptor*>(p2)); return 0;
    default: return kPlayUnsupported;
    }
}

} // namespace

void InvalidateTimeline(HostServices* services, LONG start, LONG end)
{
    if (services && services->timeline && services->timeline->invalRTRanges)
        services->timeline->invalRTRanges(0, start, end, 1);
}

RtModuleInstance::RtModuleInstance() = default;

RtModuleInstance::~RtModuleInstance() = default;

BOOL RtModuleInstance::AdoptPrefs(const void* block)
{
    RtPrefs adopted;
    if (!DecodePrefs(block, adopted))
        return FALSE;
    adopted.tagged = module.prefs.tagged;
    module.prefs = adopted;
    return TRUE;
}

RtModuleInstance& RtInstance() { return *g_instance; }

void RtModuleLoad(const std::string& folder)
{
    delete std::exchange(g_instance, new RtModuleInstance());
    LoadOutsideModules(g_instance->outside, folder);
}

void RtModuleUnload()
{
    if (!g_instance)
        return;
    // A host that let the module go without shutting it down leaves the
    // engine's threads running on the instance.
    g_instance->engine.Release(TRUE);
    FreeOutsideModules(g_instance->outside);
    delete std::exchange(g_instance, nullptr);
}

LONG RtPlayEntry(LONG selector, HostStdRecord* record, void* p1, void* p2)
{
    RtModuleInstance& m = *g_instance;
    BOOL& stopFlag = m.module.stopFlag;
    if (selector == 6 && stopFlag)
        return kPlayUnsupported;
    const LONG result = Dispatch(m, selector, record, p1, p2);
    if (selector == 15)
        stopFlag = TRUE;
    else if (selector != 8)
        stopFlag = FALSE;
    return result;
}
