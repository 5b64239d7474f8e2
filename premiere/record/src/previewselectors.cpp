// Selectors 12 to 20: the preview's switching, placement and window events.
// The board is taken from the other programs while the preview runs.
#include "recordapp.h"
#include "recordcontext.h"

#include "platform/winmsg.h"
#include "platform/window.h"
#include "rthal/handover.h"

namespace {

constexpr LONG kMinPreviewWidth = 180;

constexpr UINT kMessageMove = 0x0003;
constexpr UINT kMessageKeyDown = 0x0100;
constexpr UINT kMessageKeyUp = 0x0101;
constexpr UINT kMessageMouseActivate = 0x0021;
constexpr UINT kMessageParentNotify = 0x0210;
constexpr LPARAM kHitCloseBox = 20;

bool BoardLocked(const RecordModuleApp& app)
{
    return app.CommonWord(kCommonStartLock) != 0 || app.CommonWord(kCommonCaptureBusy) != 0;
}

bool IsButtonDown(DWORD message) { return message == 0x201 || message == 0x204 || message == 0x207; }

RecordPreview& PreviewAtPlacement(RecordContext& context)
{
    if (!context.preview)
        context.preview = std::make_unique<RecordPreview>(TheRecordApp(), context.previewEnabled);
    context.preview->SetPlacement(context.previewWindow, context.placement);
    return *context.preview;
}

// Started, or with the preview running, its overlay opened when it is not.
void StartPreview(RecordContext& context)
{
    RecordModuleApp& app = TheRecordApp();
    if (BoardLocked(app) || !app.CommonMemory())
        return;
    // Another program showing the board's picture keeps it; the area shows
    // that no preview runs, and the next idle asks again.
    if (!context.previewActive && !handover::Claim(app.CommonMemory())) {
        PreviewAtPlacement(context).PaintStopped();
        return;
    }
    context.previewActive = TRUE;
    PreviewAtPlacement(context).Start();
}

// The Escape the host hears from a click into its window during a capture
// with a frame limit: it stops the capture (and closes the window when the
// click was on its close box).
void PostEscape(RecordContext& context, LONG state)
{
    if (context.frameLimit == 0 || context.escapeState != 0)
        return;
    context.escapeState = state;
    PostMessage(context.previewWindow, kMessageKeyDown, 27, 1);
    PostMessage(context.previewWindow, kMessageKeyUp, 27, 1);
    if (state == 2)
        PostMessage(context.previewWindow, WM_CLOSE, 0, 0);
    context.escapeState = -1;
}

} // namespace

void StopPreview(RecordContext& context)
{
    RecordModuleApp& app = TheRecordApp();
    if (BoardLocked(app) || !context.previewActive)
        return;
    if (context.preview)
        context.preview->Stop();
    context.previewEnabled = FALSE;
    context.previewActive = FALSE;
    if (app.CommonMemory())
        handover::Release(app.CommonMemory());
}

LONG SwitchPreview(RecordContext& context, BOOL on)
{
    if (on)
        StartPreview(context);
    else
        StopPreview(context);
    context.previewEnabled = on;
    if (context.preview)
        context.preview->Repaint();
    return kRecDone;
}

LONG PreviewIdle(RecordContext& context)
{
    if (!context.previewActive) {
        if (context.placement.window)
            context.previewWindow = context.placement.window;
        StartPreview(context);
    }
    if (context.preview && context.previewActive)
        context.preview->Idle();
    return kRecDone;
}

LONG PreviewRedraw(RecordContext& context)
{
    if (!context.previewActive || !context.preview->OverlayOpen())
        StartPreview(context);
    return PreviewIdle(context);
}

LONG SetPreviewPlacement(RecordContext& context, HostPreviewPlacement& placement)
{
    placement.cleared = 0;
    context.placement = placement;
    context.previewWindow = placement.window;
    const LONG minHeight = TheRecordApp().FrameHeight() / 4;
    if (placement.width < kMinPreviewWidth || placement.height < minHeight) {
        context.placement.width = kMinPreviewWidth;
        context.placement.height = minHeight;
        return kRecDone;
    }
    if (context.previewActive) {
        context.preview->SetPlacement(context.previewWindow, context.placement);
        context.preview->Place();
    }
    return kRecDone;
}

LONG GetPreviewPlacement(const RecordContext& context, HostPreviewPlacement& placement)
{
    placement = context.placement;
    return kRecDone;
}

LONG PreviewWindowEvent(RecordContext& context, const HostWindowEvent& event)
{
    switch (event.message) {
    case kMessageMove:
        if (context.previewActive)
            context.preview->FollowWindow();
        break;
    case kMessageMouseActivate:
        if (IsButtonDown(static_cast<DWORD>(event.lParam) >> 16 & 0xFFFF))
            PostEscape(context, (event.lParam & 0xFFFF) == kHitCloseBox ? 2 : 1);
        break;
    case kMessageParentNotify:
        if (IsButtonDown(static_cast<DWORD>(event.wParam) & 0xFFFF))
            PostEscape(context, 1);
        break;
    default: break;
    }
    return kRecDone;
}
