// The transition settings dialog: the plug-in's pages and the key-frame page
// in tabs beside a preview that plays the transition in a loop on a thread
// of its own, through the plug-in's renderer.
#include <QApplication>
#include <QImage>
#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <thread>

#include "dialog.h"
#include "panels.h"
#include "platform/timer.h"
#include "preview.h"
#include "resourceids.h"
#include "zrbmpint.h"

namespace lpxgui {

// Runs one modal settings dialog whose tabs change the plug-in's parameters while a second thread
// keeps rendering the transition. LpxConfigDialog puts a DialogContext on its stack and publishes
// it through openDialog, where SettingsDialogProc finds it. WM_INITDIALOG builds the pages,
// creates the bitmaps, makes a first render call and starts PreviewThread, which idles until
// WM_SHOWWINDOW sets run. Both threads meet at the parameter lock, and Publish carries finished
// pictures to the GUI thread. The thread must be joined before the bitmaps are destroyed, and
// WM_DESTROY keeps that order.
INT_PTR KeyFramePageProc(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

// One dialog at a time: what the open dialog shares with its preview thread.
struct DialogContext {
    QString caption;
    TabDescriptor *tabs = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<bool> run{false};
    std::thread preview;
    DialogWindow *dialog = nullptr;

    TransitionFrame *frame = nullptr;
    PreviewRenderFn render = nullptr;
    BYTE *flags = nullptr;
    int width = 0, height = 0;
    ZrBmp *cardA = nullptr, *cardB = nullptr, *videoA = nullptr, *videoB = nullptr, *output = nullptr;

    // The picture last rendered, waiting for the GUI thread.
    std::mutex pictureLock;
    QImage picture;
    std::atomic<bool> picturePosted{false};
    FrameControl *previewFrame = nullptr;

    // Dragging the centre mark on the preview.
    bool dragging = false;
    QPoint dragOffset;
};

DialogContext *openDialog = nullptr;

// Copies the low 24 bits of each pixel and forces the top byte to 0xFF, so 0x00123456 becomes
// 0xFF123456. The result owns its pixels and stays valid when the bitmap is rendered into again.
QImage PictureOf(const MyBmp *bmp)
{
    QImage image(bmp->width, bmp->height, QImage::Format_RGB32);
    for (int y = 0; y < bmp->height; ++y) {
        const auto *src = reinterpret_cast<const std::uint32_t *>(Row(bmp, y));
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < bmp->width; ++x)
            dst[x] = 0xFF000000u | (src[x] & 0xFFFFFF);
    }
    return image;
}

void Publish(DialogContext &ctx)
{
    {
        std::lock_guard lock(ctx.pictureLock);
        ctx.picture = PictureOf(ctx.output);
    }
    // One delivery at a time: a picture that arrives meanwhile replaces the last.
    if (ctx.picturePosted.exchange(true))
        return;
    FrameControl *frame = ctx.previewFrame;
    QMetaObject::invokeMethod(
        frame,
        [&ctx, frame] {
            // Cleared before the picture is read, so a picture stored after that read posts a
            // delivery of its own. Cleared afterwards, one stored in between would find the flag
            // set and might never be shown.
            ctx.picturePosted = false;
            std::lock_guard lock(ctx.pictureLock);
            frame->SetPicture(ctx.picture);
        },
        Qt::QueuedConnection);
}

void PreviewThread(DialogContext &ctx)
{
    const TransitionFrame &frame = *ctx.frame;
    // Runs once, before the loop looks at stop, so StopPreview has to wait for both fetches.
    // Without fetch the two video bitmaps stay as CreatePreview cleared them.
    if (frame.fetch) {
        frame.fetch(0, 0, ctx.videoA);
        frame.fetch(1, frame.total - 1, ctx.videoB);
    }
    DrawLetterCard(ctx.cardA, "A", 0xFF0000, 0x00FFFF);
    DrawLetterCard(ctx.cardB, "B", 0x0000FF, 0xFFFF00);
    const PreviewRect safe = ScaledSafeArea(frame, ctx.width, ctx.height);
    const DWORD origin = GetTickCount();
    while (!ctx.stop) {
        if (!ctx.run) {
            Sleep(1);
            continue;
        }
        Sleep(1);
        BYTE flags;
        {
            // Held while the flags are read and the picture is rendered, so the dialog procedure
            // cannot change parameters in mid-picture. The flags are copied out because the marks
            // are drawn after the lock is gone.
            ParameterSection section;
            flags = *ctx.flags;
            const std::int64_t duration = PreviewDuration(flags, frame);
            // The difference is unsigned, so it stays right when the tick counter wraps past zero.
            const PreviewStep step = PreviewStepAt(GetTickCount() - origin, duration, frame.total);
            const bool video = flags & LPX_PREVIEW_VIDEO;
            ZrBmp *a = video ? ctx.videoA : ctx.cardA, *b = video ? ctx.videoB : ctx.cardB;
            // Positions are counted out of 2 * frame.total: with a total of 30, HoldA renders 0 of
            // 60 and HoldB 60 of 60. In both holds the first picture is null, and output is filled
            // by the copy before the call.
            switch (step.kind) {
            case PreviewStep::HoldA:
                ZrBmpCopy(ctx.output, a, 0);
                ctx.render(nullptr, b, ctx.output, 0, 2 * frame.total);
                break;
            case PreviewStep::Render:
                ctx.render(a, b, ctx.output, step.position, 2 * frame.total);
                break;
            case PreviewStep::HoldB:
                ZrBmpCopy(ctx.output, b, 0);
                ctx.render(nullptr, b, ctx.output, 2 * frame.total, 2 * frame.total);
                break;
            }
        }
        if (flags & LPX_PREVIEW_OVERSCAN) {
            DrawMark(ctx.output, kMarkTopLeft, safe.left, safe.top);
            DrawMark(ctx.output, kMarkTopRight, safe.right, safe.top);
            DrawMark(ctx.output, kMarkBottomLeft, safe.left, safe.bottom);
            DrawMark(ctx.output, kMarkBottomRight, safe.right, safe.bottom);
        }
        Publish(ctx);
    }
    ctx.stop = false;
}

// Does nothing if the thread never started or has been joined, so IDOK and the later WM_DESTROY
// may both call it.
void StopPreview(DialogContext &ctx)
{
    if (!ctx.preview.joinable())
        return;
    ctx.stop = true;
    // The preview thread takes the parameter lock each turn.
    ParameterRelease release;
    // Joining with the lock still held could wait for ever on a thread that itself waits for the
    // lock. The release takes the holds back on return.
    ctx.preview.join();
}

void CreatePreview(DialogContext &ctx, LpxWnd dlg)
{
    std::int32_t size[2];
    ZrItemGetSize(dlg, kIdPreview, size);
    int w = std::max(size[0] - 2, 1), h = std::max(size[1] - 2, 1);
    FitPreviewSize(w, h, ctx.frame->nominalWidth, ctx.frame->nominalHeight);
    w = std::max(w, 1);
    h = std::max(h, 1);
    // Four more than the picture: a frame line and a blank pixel on each side. A picture 160 wide
    // gets a control 164 wide and is drawn from x = 2.
    ctx.previewFrame->resize(w + 4, h + 4);
    ctx.width = w;
    ctx.height = h;
    for (ZrBmp **bmp : {&ctx.cardA, &ctx.cardB, &ctx.videoA, &ctx.videoB, &ctx.output}) {
        *bmp = ZrBmpCreate(w, h, FOURCC_RGBQ, 0);
        if (*bmp)
            ZrBmpClear(*bmp, 0);
    }
}

bool PreviewReady(const DialogContext &ctx)
{
    return ctx.cardA && ctx.cardB && ctx.videoA && ctx.videoB && ctx.output;
}

void DestroyPreview(DialogContext &ctx)
{
    for (ZrBmp **bmp : {&ctx.cardA, &ctx.cardB, &ctx.videoA, &ctx.videoB, &ctx.output}) {
        ZrBmpDestroy(*bmp);
        *bmp = nullptr;
    }
}

// The centre mark's position on the preview, and the cursor's, both
// measured from the picture's top-left corner.
QPoint MarkPosition(const DialogContext &ctx, const WORD *point)
{
    // The mark is stored in thousandths of the picture, and adding 500 rounds to the nearest
    // pixel: 333 on a width of 200 gives 67100 / 1000 = 67.
    return {(point[0] * ctx.width + 500) / 1000, (point[1] * ctx.height + 500) / 1000};
}

void PreviewMouse(DialogContext &ctx, UINT message, QPoint client)
{
    CentrePanel &centre = RegisteredCentrePanel();
    if (!centre.point || ctx.width < 1 || ctx.height < 1)
        return;
    // The control reports points from inside its frame, and the picture starts one pixel further
    // in.
    const QPoint cursor = client - QPoint(1, 1);
    switch (message) {
    case WM_LBUTTONDOWN: {
        const QPoint mark = MarkPosition(ctx, centre.point);
        if (std::abs(cursor.x() - mark.x()) <= 4 && std::abs(cursor.y() - mark.y()) <= 4) {
            ctx.dragging = true;
            // Keeps the distance between mark and cursor, so the mark does not jump on the first
            // move: mark 100 and cursor 97 give 3, and a cursor at 110 puts the mark at 113.
            ctx.dragOffset = mark - cursor;
        }
        break;
    }
    case WM_MOUSEMOVE:
        if (ctx.dragging) {
            const QPoint p = cursor + ctx.dragOffset;
            const int x = std::clamp(p.x(), 0, ctx.width), y = std::clamp(p.y(), 0, ctx.height);
            // Adding half the divisor rounds to the nearest thousandth: 67 on a width of 200 gives
            // 67100 / 200 = 335. The clamp above keeps the result within 0 to 1000.
            centre.point[0] = static_cast<WORD>((x * 1000 + ctx.width / 2) / ctx.width);
            centre.point[1] = static_cast<WORD>((y * 1000 + ctx.height / 2) / ctx.height);
            centre.panel->Send(kCentreShowPoint, 0, 0);
        }
        break;
    case WM_LBUTTONUP:
        ctx.dragging = false;
        break;
    default:
        break;
    }
}

INT_PTR SettingsDialogProc(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogContext *ctx = openDialog;
    switch (message) {
    case WM_INITDIALOG: {
        ctx->dialog = DialogWindow::From(dlg);
        ctx->dialog->setWindowTitle(ctx->caption);
        // The array ends at the entry whose module is null. A page that cannot be created ends the
        // loop too, so the tabs after it are left out.
        for (TabDescriptor *tab = ctx->tabs; tab->module; ++tab) {
            const QByteArray title = Clip(ModuleString(tab->titleModule, tab->titleId), 49).toUtf8();
            tab->page = ZrItemAddTab(dlg, kIdTabs, title.constData(), tab->module, tab->templateId, tab->procedure,
                                     tab->parameter);
            if (!tab->page)
                break;
        }
        ZrItemSwitchTab(dlg, kIdTabs, nullptr);
        ZrItemCenterWindow(dlg);
        ZrItemSetCheck(dlg, kIdUseVideo, (*ctx->flags & LPX_PREVIEW_VIDEO) ? 1 : 0);
        ZrItemSetCheck(dlg, kIdActualDuration, (*ctx->flags & LPX_PREVIEW_ACTUAL) ? 1 : 0);
        ZrItemSetCheck(dlg, kIdOverScan, (*ctx->flags & LPX_PREVIEW_OVERSCAN) ? 1 : 0);
        ctx->previewFrame = dynamic_cast<FrameControl *>(ZrItemGetHandle(dlg, kIdPreview));
        if (!ctx->previewFrame)
            return TRUE;
        CreatePreview(*ctx, dlg);
        if (!PreviewReady(*ctx))
            return TRUE;
        ctx->render(ctx->frame, nullptr, ctx->output, -1, 100);
        ctx->stop = false;
        ctx->run = false;
        ctx->preview = std::thread(PreviewThread, std::ref(*ctx));
        return TRUE;
    }
    case WM_SHOWWINDOW:
        ctx->run = true;
        return TRUE;
    case WM_NOTIFY: {
        const auto *header = reinterpret_cast<const LpxNotifyHeader *>(lParam);
        if (header->id == kIdTabs)
            ZrItemSwitchTab(dlg, kIdTabs, header);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(static_cast<DWORD>(wParam));
        switch (id) {
        case kIdUseVideo:
            *ctx->flags ^= LPX_PREVIEW_VIDEO;
            return TRUE;
        case kIdActualDuration:
            *ctx->flags ^= LPX_PREVIEW_ACTUAL;
            return TRUE;
        case kIdOverScan:
            *ctx->flags ^= LPX_PREVIEW_OVERSCAN;
            return TRUE;
        case IDOK:
        case IDCANCEL:
            StopPreview(*ctx);
            EndDialog(dlg, id == IDOK ? 1 : 0);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        // The coordinates arrive as 16-bit halves; the signed cast restores those left of or above
        // the picture, so 65531 becomes -5.
        if (wParam == kIdPreview)
            PreviewMouse(*ctx, message, QPoint(static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lParam))),
                                               static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lParam)))));
        return TRUE;
    case WM_DESTROY:
        // Covers a dialog that ends by neither button. The thread must be gone before the closing
        // render call and before the bitmaps it draws into are destroyed.
        StopPreview(*ctx);
        RegisteredCentrePanel() = CentrePanel{};
        if (PreviewReady(*ctx))
            ctx->render(ctx->videoA, ctx->videoB, ctx->output, 100, 100);
        DestroyPreview(*ctx);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

} // namespace lpxgui

using namespace lpxgui;

extern "C" {

int LpxConfigDialog(TransitionFrame *frame, const LpxModule *module, int captionId, TabDescriptor *tabs,
                    PreviewRenderFn render, BYTE *flags)
{
    if (!frame || !tabs || !render || !flags || openDialog)
        return 0;
    // May live on the stack: DialogBox destroys the dialog before it returns, and WM_DESTROY has
    // joined the thread by then.
    DialogContext ctx;
    ctx.caption = Clip(ModuleString(module, captionId), 29);
    ctx.tabs = tabs;
    ctx.frame = frame;
    ctx.render = render;
    ctx.flags = flags;
    openDialog = &ctx;
    const int result = DialogBox(&LpxGuiModule(), kSettingsDialog, QApplication::activeWindow(), SettingsDialogProc, 0);
    openDialog = nullptr;
    return result == 1 ? 1 : 0;
}

TabDescriptor *LpxSetDefaultTab(TabDescriptor *descriptor, int kind, LPARAM parameter)
{
    descriptor->module = &LpxGuiModule();
    descriptor->titleModule = &LpxGuiModule();
    descriptor->parameter = parameter;
    if (kind == LPX_TAB_TILE) {
        descriptor->templateId = kTileTab;
        descriptor->titleId = kStringTile;
        descriptor->procedure = TilePanelProc;
    } else if (kind == LPX_TAB_KEYFRAME) {
        descriptor->templateId = kKeyFramePage;
        descriptor->titleId = kStringKeyFrame;
        descriptor->procedure = KeyFramePageProc;
    }
    return descriptor;
}

} // extern "C"
