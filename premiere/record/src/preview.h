// The live preview of one record-module context: the DV stream arriving at
// the board, decoded in software and shown in the host's capture window,
// through the overlay library when the display allows and by GDI otherwise,
// letterboxed for 16:9 pictures. A periodic timer drives it apart from the
// host; the first-user flag of the board is held while it runs.
#pragma once

#include "prhost/recordrecords.h"

#include "platform/bitmapinfo.h"
#include "platform/gdi.h"
#include "platform/wintypes.h"

#include <atomic>
#include <mutex>
#include <vector>

class RecordModuleApp;

// A periodic timer whose callback never re-enters and may be held off.
class PreviewTimer {
public:
    using Callback = void (*)(UINT id, void* data);
    PreviewTimer() = default;
    ~PreviewTimer() { Kill(); }
    PreviewTimer(const PreviewTimer&) = delete;
    PreviewTimer& operator=(const PreviewTimer&) = delete;

    // The running id if there is one; else starts (0 on failure).
    UINT Start(UINT periodMs, Callback callback, void* data);
    void Kill();
    void Enable(bool on) { enabled_ = on; }

private:
    static void Event(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

    std::atomic<UINT> id_{0};
    std::atomic<bool> enabled_{true};
    std::atomic<bool> inCallback_{false};
    Callback callback_ = nullptr;
    void* data_ = nullptr;
};

// Whether a previewed frame's sound plays: only from a deck whose status is
// stable and a valid stream, in the play-like modes (stop and loading only
// while the stream runs); in pause and frame step only for a frame whose
// time code differs from the last one heard there (kept in lastPaused).
struct PreviewSoundState {
    bool stable = false;
    bool valid = false;
    bool streamRunning = false;
    BYTE deckMode = 0;
    LONG timecode = -1;
};
bool PreviewSoundPlays(const PreviewSoundState& state, LONG& lastPaused);

class RecordPreview {
public:
    explicit RecordPreview(RecordModuleApp& app);
    ~RecordPreview();
    RecordPreview(const RecordPreview&) = delete;
    RecordPreview& operator=(const RecordPreview&) = delete;

    void SetWindow(HWND window) { window_ = window; }
    HWND Window() const { return window_; }
    void SetPlacement(const HostPreviewPlacement& placement) { placement_ = placement; }

    // Opens the overlay (falling back to GDI) and starts the timer.
    void Start();
    void Stop();
    bool Active() const { return active_; }
    bool OverlayOpen() const { return overlayOpen_; }
    // The overlay placed anew at the placement (or opened when it is not).
    void Place();
    // Keeps the preview placed: the 16:9 state and the window's position.
    void Idle();
    // One frame of the board's stream, on the timer's thread.
    void Tick();

private:
    struct Size {
        int width, height;
    };
    Size DecodedSize() const;
    bool OpenOverlay();
    void CloseOverlay();
    bool PlaceOverlay();
    // The placement on the screen, letterboxed for 16:9.
    RECT ScreenRect(POINT origin) const;
    RECT ClientBand() const;
    void PaintArea(int mode);
    void Repaint();
    void DrawFrame(const BYTE* frame, bool mute);
    void DrawByGdi(const BYTE* frame);
    bool IsStreamValid();
    bool IsWideFrame() const;
    static bool DeviceConnected();

    RecordModuleApp& app_;
    HWND window_ = 0;
    HostPreviewPlacement placement_{};
    PreviewTimer timer_;
    std::mutex lock_; // the tick against the host's placement
    std::atomic<bool> active_{false};
    bool overlayOpen_ = false;
    int overlayMode_ = -1; // 0 YUY2, 1 16-bit RGB, 2 UYVY
    DWORD pitch_ = 0;
    BYTE* surface_ = nullptr;
    RECT source_{}, screen_{};
    POINT origin_{};
    bool wide_ = false;
    std::vector<BYTE> gdiBuffer_;
    int skipCount_ = 0;
    bool valid_ = true;
    bool noSignal_ = true;
    int lastConnection_ = -1;
    LONG firstMonitored_ = -1;
    LONG lastShown_ = -1;
    LONG lastPausedTimecode_ = -1;
};
