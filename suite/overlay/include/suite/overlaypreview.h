// The preview through the overlay library: its surface kinds, colour key,
// placement over the preview pane, and frames decoded into the surface.
#pragma once

#include "platform/wintypes.h"
#include "suite/overlaykey.h"

#include <QRect>

#include <vector>

namespace koedit {

class OverlayPreview {
public:
    struct Settings {
        bool pal = false;
        int halfDecode = 1;
        int flipPages = 0;
        // The key in the display's format; none: no overlay.
        std::optional<DWORD> (*displayKey)(COLORREF key, const DisplayFormat& display, DWORD canOverlay,
                                           const std::vector<COLORREF>& systemPalette) = OverlayColorKey;
    };

    // Opens the library and makes a surface for the window; then places it
    // at destination (screen coordinates). False (and the library closed
    // again by Destroy) when no overlay can be used.
    bool Create(HWND window, COLORREF key, const Settings& settings, const QRect& destination);
    // Recomputes source and destination and shows the overlay; with replace
    // set nothing happens while none runs. False when it had to go.
    bool Place(bool replace, const QRect& destination);
    void Destroy();
    // Decodes one DV frame into the surface and shows it.
    bool ShowFrame(const BYTE* frame);

    bool Active() const { return active_; }
    // -1 none, 0 YUY2, 1 16-bit RGB, 2 UYVY.
    int Kind() const { return kind_; }
    // The key in the display's format, as the pane paints it.
    DWORD DisplayKey() const { return displayKey_; }

private:
    RECT SourceRect() const;
    bool Enable();

    Settings settings_;
    bool active_ = false;
    int kind_ = -1;
    bool stretch_ = false;
    DWORD pitch_ = 0;
    DWORD displayKey_ = 0;
    BYTE* surface_ = nullptr;
    std::vector<BYTE> staging_;
    int flipIndex_ = 0;
    RECT destination_{};
};

} // namespace koedit
