// RecEntry: the record module's one export, dispatching the host's selectors.
#include "recordapp.h"
#include "recordcontext.h"
#include "settingsdialog.h"

#include "platform/timer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

constexpr DWORD kAviv = 0x41564956; // 'AVIV'
constexpr DWORD kKova = 0x4B4F5641; // 'KOVA' in the byte order of 'AVIV'
constexpr DWORD kWave = 0x57415645; // 'WAVE'
constexpr DWORD kRaw = 0x52415720;  // 'RAW '

// Fills the host's record from the board's video standard and the host's version; a null host
// counts as version 0, which leaves the version-dependent words at 0.
LONG ModuleInfo(const HostRecordStdRecord* host, HostRecordInfo& info)
{
    RecordModuleApp& app = TheRecordApp();
    const LONG version = host ? host->version : 0;
    // Kept for later calls: PrepareCapture takes the host's frame limit only from version 2 on.
    app.SetHostVersion(version);
    info.fileType = kAviv;
    info.classId = kKova;
    // The words from +12 to +72 as the editor defines them.
    constexpr DWORD kFlags[16] = {1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    std::copy(std::begin(kFlags), std::end(kFlags), info.flags);
    // These replace the table's last three zeros: version 2 gives 1, 1, 0 and version 3 gives 1,
    // 1, 6.
    info.flags[13] = info.flags[14] = version >= 2 ? 1 : 0;
    info.flags[15] = version >= 3 ? 6 : 0;
    // Frames per second are rate / scale: 25 / 1 for PAL, otherwise 2997 / 100 = 29.97.
    info.rate = app.IsPal() ? 25 : 2997;
    info.scale = app.IsPal() ? 1 : 100;
    const DWORD height = static_cast<DWORD>(app.FrameHeight());
    info.width = info.maxWidth = info.defaultWidth = 720;
    info.height = info.maxHeight = info.defaultHeight = height;
    // Width in the high word, height in the low: 720 by 576 gives 0x02D00240.
    info.packedSize = 720u << 16 | height;
    info.audioType = kWave;
    return kRecDone;
}

LONG Open(HostRecordStdRecord* host, RecordContext** out, const HostRecordOpen* open)
{
    if (!out)
        return kRecBoardNotOpened;
    *out = nullptr;
    RecordModuleApp& app = TheRecordApp();
    // Each successful open of the board is paired with one CloseBoard, either below when no memory
    // is had or in Close.
    if (!app.OpenBoard())
        return kRecBoardNotOpened;
    void* block = host && host->callbacks && host->callbacks->memory
                      ? host->callbacks->memory->allocate(sizeof(RecordContext))
                      : nullptr;
    if (!block) {
        app.CloseBoard();
        return kRecNoMemory;
    }
    std::memset(block, 0, sizeof(RecordContext));
    // Built in place because the context has owning members such as the capture threads and the
    // preview; Close must therefore run the destructor by hand.
    auto* context = new (block) RecordContext;
    context->host = host;
    context->previewWindow = open ? open->window : 0;
    *out = context;
    return kRecDone;
}

// Undoes Open in reverse: preview and capture end while the board is still open, then the context
// is destroyed and its block goes back to the host.
LONG Close(RecordContext* context)
{
    RecordModuleApp& app = TheRecordApp();
    if (!context)
        return kRecDone; // nothing of this close was opened
    if (context->previewEnabled)
        StopPreview(*context);
    EndCapture(*context);
    // Read before the destructor runs, since the host's allocator is still needed afterwards to
    // free the block.
    HostRecordStdRecord* host = context->host;
    context->~RecordContext();
    app.CloseBoard();
    if (host && host->callbacks && host->callbacks->memory)
        host->callbacks->memory->dispose(context);
    return kRecDone;
}

// One format is offered, at index 0; any other index ends the host's enumeration.
LONG AudioFormat(HostAudioFormat* format, std::intptr_t index)
{
    if (index != 0)
        return kRecNoMoreFormats;
    if (format) {
        format->type = kRaw;
        format->subtype = 0;
    }
    return kRecDone;
}

LONG SettingsMenu(HostSettingsMenu* menu)
{
    if (menu) {
        std::strcpy(menu->text, "Option...");
        menu->enabled = 1;
        menu->hasDialog = 1;
    }
    return kRecDone;
}

LONG Settings(const HostRecordOpen* parent)
{
    // The re-read value reaches the engine at the next PrepareCapture, so a capture already
    // prepared keeps its setting.
    if (parent && parent->window && RunRecordSettingsDialog(parent->window))
        TheRecordApp().ReadSeparateCapture();
    return kRecDone;
}

} // namespace

extern "C" __attribute__((visibility("default"))) LONG RecEntry(DWORD selector, HostRecordStdRecord* host, void* p1,
                                                                void* p2)
{
    // The host polls these two, service and idle; the 20 ms wait holds such a loop to about 50
    // calls a second, and it blocks the calling thread.
    if (selector == 6 || selector == 14)
        Sleep(20);
    // Only a context for some selectors: for 0, 2 and 13 p1 points to something else, so nothing
    // may use it before the first switch has dealt with those.
    auto* context = static_cast<RecordContext*>(p1);
    switch (selector) {
    case 0: return ModuleInfo(host, *static_cast<HostRecordInfo*>(p1));
    case 1: return kRecDone;
    case 2: return Open(host, static_cast<RecordContext**>(p1), static_cast<const HostRecordOpen*>(p2));
    case 3: return Close(context);
    case 11: return Settings(static_cast<const HostRecordOpen*>(p2));
    case 13: return AudioFormat(static_cast<HostAudioFormat*>(p1), reinterpret_cast<std::intptr_t>(p2));
    case 19: return SettingsMenu(static_cast<HostSettingsMenu*>(p2));
    default: break;
    }
    // Tested ahead of the context, so an unsupported selector is reported even when p1 is null.
    if (selector > 20 || selector == 9 || selector == 10 || selector == 17)
        return kRecUnsupported;
    if (!context)
        return kRecDone;
    switch (selector) {
    case 4: return p2 ? PrepareCapture(*context, *static_cast<const HostCaptureParams*>(p2)) : kRecDone;
    case 5: return StartCapture(*context);
    case 6: return ServiceCapture(*context);
    case 7: return StopCapture(*context);
    case 8: return EndCapture(*context);
    // Here p2 is the switch itself, not a pointer to read: null is off, anything else on.
    case 12: return SwitchPreview(*context, p2 != nullptr);
    case 14: return PreviewIdle(*context);
    case 15: return p2 ? SetPreviewPlacement(*context, *static_cast<HostPreviewPlacement*>(p2)) : kRecDone;
    case 16: return PreviewRedraw(*context);
    case 18: return p2 ? GetPreviewPlacement(*context, *static_cast<HostPreviewPlacement*>(p2)) : kRecDone;
    case 20: return p2 ? PreviewWindowEvent(*context, *static_cast<const HostWindowEvent*>(p2)) : kRecDone;
    default: return kRecDone;
    }
}
