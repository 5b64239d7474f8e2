/*
 * Shows decoded DV frames on a hardware overlay. Create opens the library, takes the first surface
 * format the display accepts, sets the colour key and hands over to Place, which positions and
 * enables the overlay. ShowFrame then decodes each frame, either through a staging buffer or
 * straight into one quarter of the surface when pages are flipped. The flag active_ guards Place
 * and ShowFrame, and a failed placement tears everything down through Destroy, so a new Create is
 * needed afterwards.
 */
#include "suite/overlaypreview.h"

#include "kovacore/kovaapi.h"
#include "kovadd.h"
#include "platform/profile.h"
#include "suite/overlaykey.h"
#include "suite/previewrules.h"
#include "zrsoftdv.h"

#include <cstring>

namespace koedit {

namespace {

constexpr DWORD kAdjustOverlayUyvy = 258;

DWORD InfoWord(const BYTE* info, int offset)
{
    DWORD v;
    std::memcpy(&v, info + offset, 4);
    return v;
}

// "OvlStretch": absent is written as "0"; -1 asks the library.
bool ReadStretch()
{
    // The default of -2 tells a missing key from a stored 0 or -1.
    int stretch = static_cast<int>(GetPrivateProfileInt("KOVA", "OvlStretch", -2, "tirvane.ini"));
    if (stretch == -2) {
        WritePrivateProfileString("KOVA", "OvlStretch", "0", "tirvane.ini");
        stretch = 0;
    } else if (stretch == -1) {
        DWORD caps[4] = {};
        stretch = DDGetMiniCaps(caps, 0) && caps[2] != 0 && caps[2] < 500 ? 1 : 0;
    }
    return stretch != 0;
}

} // namespace

// A failure between DDOpen and the setting of active_ leaves the library open; the inactive branch
// of Destroy closes it.
bool OverlayPreview::Create(HWND window, COLORREF key, const Settings& settings, const QRect& destination)
{
    settings_ = settings;
    DWORD canOverlay = 0;
    if (!DDOpen(0) || !DDCanOverlay(&canOverlay, 0) || canOverlay == 0)
        return false;
    const int lines = settings.pal ? 576 : 480;
    // UYVY first, then YUY2, then 16-bit RGB; the board is told which order
    // of the 4:2:2 bytes its surface takes.
    if (DDCreateOverlay(window, 720, lines, 2)) {
        KdvSetAdjustment(kAdjustOverlayUyvy, 1);
        kind_ = 2;
    } else if (DDCreateOverlay(window, 720, lines, 0)) {
        kind_ = 0;
    } else if (DDCreateOverlay(window, 720, lines, 3)) {
        KdvSetAdjustment(kAdjustOverlayUyvy, 0);
        kind_ = 1;
    } else {
        return false;
    }
    BYTE info[80] = {};
    if (!DDGetInformation(info, 0)) {
        DDDestroyOverlay(0);
        kind_ = -1;
        return false;
    }
    const DisplayFormat display{InfoWord(info, KOVADD_INFO_BITS), InfoWord(info, KOVADD_INFO_RED_MASK),
                                InfoWord(info, KOVADD_INFO_RED_MASK + 4), InfoWord(info, KOVADD_INFO_RED_MASK + 8)};
    const std::optional<DWORD> value = settings.displayKey(key, display, canOverlay, {});
    if (!value || (display.bitsPerPixel != 0 && !DDSetColorKey(*value, *value, 0))) {
        DDDestroyOverlay(0);
        kind_ = -1;
        return false;
    }
    displayKey_ = *value;
    pitch_ = InfoWord(info, KOVADD_INFO_PITCH);
    stretch_ = ReadStretch();
    surface_ = static_cast<BYTE*>(DDGetSurfaceLinearAddress());
    if (staging_.empty())
        staging_.resize(static_cast<std::size_t>(pitch_) * lines);
    if (display.bitsPerPixel == 0 || !surface_) {
        DDDestroyOverlay(0);
        kind_ = -1;
        return false;
    }
    // Must be set before the call to Place, which refuses to work while the overlay is inactive.
    active_ = true;
    return Place(false, destination);
}

RECT OverlayPreview::SourceRect() const
{
    const QSize size = DecodeSize(settings_.pal, settings_.halfDecode);
    RECT source{0, 0, size.width(), size.height()};
    // The surface holds four half-size pictures. Bit 1 of the index selects the right column and
    // bit 0 the lower row, so 2 is upper right and 3 lower right.
    if (settings_.flipPages && settings_.halfDecode == 1) {
        const int dx = (flipIndex_ & 2) ? size.width() : 0, dy = (flipIndex_ & 1) ? size.height() : 0;
        source = {dx, dy, dx + size.width(), dy + size.height()};
    }
    return source;
}

bool OverlayPreview::Enable()
{
    const RECT source = SourceRect();
    if (!DDEnableOverlay(&source, &destination_, 0)) {
        Destroy();
        return false;
    }
    return true;
}

bool OverlayPreview::Place(bool replace, const QRect& destination)
{
    if (!active_)
        return false;
    // RECT excludes its right and bottom edges, while QRect::right() and bottom() lie one less, so
    // the edges are computed from width and height.
    destination_ = {destination.left(), destination.top(), destination.left() + destination.width(),
                    destination.top() + destination.height()};
    const QSize size = DecodeSize(settings_.pal, settings_.halfDecode);
    // With stretch_ off the overlay cannot be made smaller than the decoded picture, so a smaller
    // destination takes it down altogether.
    if (!stretch_ && (destination.width() < size.width() || destination.height() < size.height())) {
        Destroy();
        return false;
    }
    if (!replace && kind_ == 0) {
        // Shown one pixel lower first, so that the display redraws it.
        const RECT source = SourceRect();
        RECT lower = destination_;
        ++lower.top;
        ++lower.bottom;
        DDEnableOverlay(&source, &lower, 0);
    }
    return Enable();
}

void OverlayPreview::Destroy()
{
    if (!active_) {
        DDClose(0);
        return;
    }
    // Taken down in the reverse order of creation: hidden, surface destroyed, library closed.
    const RECT source = SourceRect();
    DDDisableOverlay(&source, &destination_, 0);
    DDDestroyOverlay(0);
    DDClose(0);
    active_ = false;
    kind_ = -1;
    surface_ = nullptr;
}

bool OverlayPreview::ShowFrame(const BYTE* frame)
{
    if (!active_)
        return false;
    const QSize size = DecodeSize(settings_.pal, settings_.halfDecode);
    const DWORD compression = kind_ == 2 ? ZRSOFTDV_UYVY : kind_ == 0 ? ZRSOFTDV_YUY2 : 0;
    BITMAPINFOHEADER header = SurfaceDecodeHeader(size, compression, pitch_);
    if (settings_.flipPages && settings_.halfDecode == 1) {
        // The index moves on first, so decoding goes into a quarter other than the one last shown,
        // and Enable switches to it only once the decode has succeeded. All three surface formats
        // use two bytes a pixel, hence 2 x left.
        flipIndex_ = (flipIndex_ + 1) % 4;
        const RECT source = SourceRect();
        BYTE* quadrant = surface_ + static_cast<std::size_t>(source.top) * pitch_ + 2 * source.left;
        return SoftCodecDecodeDV(frame, &header, quadrant) == 0 && Enable();
    }
    BYTE* target = staging_.empty() ? surface_ : staging_.data();
    if (SoftCodecDecodeDV(frame, &header, target) != 0)
        return false;
    if (target == surface_)
        return true;
    // A full-size picture is copied in one block, padding included, cut down to a multiple of four
    // bytes. A smaller one is copied row by row, because it fills only the left part of each
    // pitch.
    if (settings_.halfDecode == 0) {
        std::memcpy(surface_, target, (static_cast<std::size_t>(size.height()) * pitch_) & ~std::size_t{3});
    } else {
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(surface_ + y * pitch_, target + y * pitch_, static_cast<std::size_t>(size.width()) * 2);
    }
    return true;
}

} // namespace koedit
