// The preview of board families A, B and C: a display overlay that the
// family's overlay library makes and the board's core library fills itself,
// the colour key where it shows, the still painted by GDI where no overlay
// runs, and the diagnostic text.
#include "famdevice.h"

#include "gdipaint.h"
#include "picture.h"
#include "rthal/handover.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>

namespace {

// Family C's tape output: the board does not fill the overlay from its DV
// ring, so this thread copies the picture slot of each frame the board
// sends, half its lines, into the surface.
void TapePreviewMain(std::stop_token stop, FamilyState* s)
{
    // The surface pointer is polled every 10 ms until it is set, and a stop request ends the wait
    // so that a join cannot hang here.
    while (!s->overlay) {
        if (stop.stop_requested())
            return;
        Sleep(10);
    }
    auto f = static_cast<LONG>(g_core.KdvGetPlaybackFrame());
    // The current slot is filled with 0x8080 words before the first copy, pictureBytes / 2 of them
    // because each is two bytes.
    std::fill_n(reinterpret_cast<std::uint16_t*>(g_core.MavGetPlaybackFrameAddr(static_cast<DWORD>(f))),
                s->pictureBytes / 2, std::uint16_t{0x8080});
    while (s->TapeArmed() && !stop.stop_requested()) {
        if (auto* surface = static_cast<BYTE*>(g_overlay.DDGetSurfaceLinearAddress())) {
            const BYTE* picture = g_core.MavGetPlaybackFrameAddr(static_cast<DWORD>(f));
            // Slot rows lie 1440 bytes apart. Only the first kFrameWidth bytes of each row are
            // taken, half that many pixels at two bytes each, which matches the halved source
            // rectangle of PlaceOverlay.
            for (int y = 0; y < s->height / 2; ++y)
                std::memcpy(surface + static_cast<std::size_t>(y) * s->overlayPitch,
                            picture + static_cast<std::size_t>(y) * 1440, kFrameWidth);
        }
        // A frame number of -1 is never used as a slot index: either a real number arrives, or the
        // stop that ended this wait ends the outer loop too.
        while ((f = static_cast<LONG>(g_core.KdvGetPlaybackFrame())) == -1 && !stop.stop_requested())
            Sleep(1);
        Sleep(1);
    }
}

} // namespace

// A running preview thread is replaced by a new one.
void FamilyHalDevice::StartTapePreview()
{
    FamilyState& s = State();
    // Assigning an empty jthread stops and joins the old thread first. With the next line alone,
    // the new thread would start while the old one still ran.
    s.tapePreview = {};
    s.tapePreview = std::jthread(TapePreviewMain, &s);
}

// Makes the surface and sets its colour key, but shows nothing until PlaceOverlay enables it.
// SetVideoWindow already holds both locks here, so the same thread must be able to take them
// again.
bool FamilyHalDevice::CreateOverlay(HWND window)
{
    LayerLock hold(kDeviceLock | kOverlayLock);
    FamilyState& s = State();
    if (!s.ringHeld || handover::StartLocked(s.common) || s.Word(kWordCaptureBusy) || !IsWindow(window))
        return false;
    if (s.overlay)
        return true;
    if (!OpenOverlayLibrary())
        return false;
    // Family A prefers the packed formats, B and C the board's own first.
    const int order[2][3] = {{2, 1, 0}, {0, 2, 1}};
    s.overlayFormat = -1;
    for (int format : order[traits_.audioRing ? 0 : 1]) {
        if (!g_overlay.DDCreateOverlay(window, kFrameWidth, s.height, format))
            continue;
        // Format 2 sets the adjustment to 1 and format 1 sets it to 0; format 0 leaves it as it
        // was.
        if (format != 0)
            g_core.KdvSetAdjustment(traits_.adjustOverlayFormat, format == 2 ? 1 : 0);
        s.overlayFormat = format;
        break;
    }
    if (s.overlayFormat < 0)
        return CloseOverlay(false);
    alignas(8) BYTE info[128] = {};
    if (!g_overlay.DDGetInformation(info, 0))
        return CloseOverlay(true);
    DWORD key = 0;
    // The window is painted with s.key, while the overlay library gets the key value that
    // OverlaySurfaceKey works out for this surface.
    if (InfoWord(info, kInfoBitsPerPixel) == 0 || !OverlaySurfaceKey(info, s.key, key) ||
        !g_overlay.DDSetColorKey(key, key, 0))
        return CloseOverlay(true);
    std::memcpy(&s.overlay, info + kInfoSurface, sizeof(void*));
    s.overlayPitch = static_cast<int>(InfoWord(info, kInfoPitch));
    if (s.overlay)
        s.overlayWindow = window;
    return s.overlay != nullptr;
}

bool FamilyHalDevice::PlaceOverlay(HWND window, const RECT& rect)
{
    LayerLock hold(kDeviceLock | kOverlayLock);
    FamilyState& s = State();
    RECT dest;
    if (!s.ringHeld || !ScreenRect(window, rect, dest))
        return false;
    // The source never exceeds the picture: a rectangle 700 lines high on a PAL board gives 576,
    // and 288 once halved for tape output.
    RECT source = {0, 0, std::min<LONG>(rect.right - rect.left, kFrameWidth),
                   std::min<LONG>(rect.bottom - rect.top, s.height)};
    if (DvTape()) {
        source.right -= source.right / 2;
        source.bottom -= source.bottom / 2;
    } else {
        HalveByQuality(source, s.quality);
    }
    // Both rectangles are kept even without a surface: SetVideoWindow compares the next position
    // with overlayDest, and OverlayOff passes both to the library.
    s.overlaySource = source;
    s.overlayDest = dest;
    if (!s.overlay)
        return false;
    // For families B and C in formats 1 and 2 the overlay is first enabled one line lower; only
    // the second call's result counts.
    if (!traits_.audioRing && s.overlayFormat != 0) {
        const RECT down = {dest.left, dest.top + 1, dest.right, dest.bottom + 1};
        g_overlay.DDEnableOverlay(&source, &down, 0);
    }
    if (!g_overlay.DDEnableOverlay(&source, &dest, 0))
        return false;
    // The board is given at least 45 by 36 on PAL, or 45 by 30 otherwise, so a 40 by 20 source is
    // passed as 45 by 36.
    const int width = std::max<LONG>(source.right, 45);
    const int height = std::max<LONG>(source.bottom, s.pal ? 36 : 30);
    if (traits_.audioRing)
        g_core.KdvStartOverlay(window, static_cast<BYTE*>(s.overlay), width, height, 1);
    else if (DvTape())
        StartTapePreview();
    else
        g_core.KdvStartOverlay2(window, static_cast<BYTE*>(s.overlay), width, height, s.overlayFormat, s.overlayPitch);
    return true;
}

// Does nothing once ringHeld is false, so Close calls it before ending the ring.
void FamilyHalDevice::OverlayOff(bool stopBoard)
{
    LayerLock hold(kDeviceLock | kOverlayLock);
    FamilyState& s = State();
    if (!s.ringHeld || handover::StartLocked(s.common) || s.Word(kWordCaptureBusy))
        return;
    if (stopBoard) {
        // Family A asks once; B and C retry for up to about 10 seconds.
        for (int i = 0; i < 100 && !g_core.KdvStopOverlay() && !traits_.audioRing; ++i)
            Sleep(100);
        // This joins the thread that copies into the surface, so it has to come before
        // CloseOverlay.
        s.tapePreview = {};
    }
    if (!s.overlay)
        return;
    g_overlay.DDDisableOverlay(&s.overlaySource, &s.overlayDest, 0);
    CloseOverlay(true);
    s.overlay = nullptr;
    s.overlayWindow = 0;
}

void FamilyHalDevice::FillColourKey() { FillByGdi(window_, rect_, State().keyBrush); }

BOOL FamilyHalDevice::SetVideoWindow(HWND window, const RECT* rect)
{
    LayerLock hold(kDeviceLock | kOverlayLock);
    FamilyState& s = State();
    if (s.openCount == 0 || window == s.notifyWindow || !rect)
        return 0;
    // Without an enabled device or a surface, the window and rectangle are only remembered, and
    // the call still succeeds.
    if (!enabled_ || (!s.overlay && !CreateOverlay(window))) {
        window_ = window;
        rect_ = *rect;
        return 1;
    }
    RECT dest, area;
    if (!ScreenRect(window, *rect, dest) || !ScreenClientArea(window, area))
        return 1;
    // A pure move keeps the surface: 360 by 288 going from x 10 to x 50 is only placed again,
    // while growing to 400 by 288 takes the rebuild below.
    if (SameSize(dest, s.overlayDest) && !SameRect(dest, s.overlayDest) && !firstCommit_) {
        PlaceOverlay(window, *rect);
        window_ = window;
        rect_ = *rect;
        FillColourKey();
    } else if (!SameRect(dest, s.overlayDest)) {
        OverlayOff(true);
        if (!CreateOverlay(window)) {
            OverlayOff(true);
        } else {
            window_ = window;
            rect_ = *rect;
            PlaceOverlay(window, *rect);
            if (traits_.record == kRecordFamilyC)
                Sleep(40);
            else if (traits_.record == kRecordFamilyA && firstCommit_)
                Sleep(100);
        }
    }
    // The key is painted only when the target lies inside the client area; family C also needs a
    // surface.
    if (Inside(dest, area) && !firstCommit_ && (traits_.record != kRecordFamilyC || s.overlay))
        FillColourKey();
    // While tape output is armed the flag is left alone, so if it is set, even a pure move
    // rebuilds the overlay.
    if (!s.TapeArmed())
        firstCommit_ = false;
    return 1;
}

// The picture the hardware shows becomes the still that stays on the window.
void FamilyHalDevice::TakeStillFromRing(LONG frame)
{
    FamilyState& s = State();
    // The still is replaced only if the window is still the one given to Enable.
    if (window_ != s.enabledWindow)
        return;
    EnsureStill();
    std::memcpy(still_.data(), g_core.MavGetPlaybackFrameAddr(static_cast<DWORD>(frame)), s.pictureBytes);
}

void FamilyHalDevice::DrawDiagnosticText()
{
    const FamilyState& s = State();
    if (!s.diagnostic)
        return;
    // The first figure is the frames queued ahead: write 12 with 5 played shows 7.
    DrawQueueText(window_, rect_, s.font, traits_.record == kRecordFamilyC ? "%03d/%03d,x%-3d" : "%3d/%3d,x%-3d",
                  s.write - Played(), s.ringSize, speed_);
}
