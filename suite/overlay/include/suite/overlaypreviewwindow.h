// OverlayPreviewWindow: the live monitor of the board's input, a child
// window that shows each monitored DV frame through the overlay library
// (decoded straight into its surface, seen through a colour key the window
// paints), or, without an overlay, decoded to RGB and drawn; the input's
// sound plays on the computer. The owner forwards the device's periodic
// notification to UpdateMonitor, calls StartMonitor and StopMonitor when it
// is activated and deactivated, and Reposition when it moves. One monitor
// per process: the overlay library holds one surface.
#pragma once

#include "platform/ui/frame.h"
#include "suite/boardwait.h"
#include "suite/commonmem.h"
#include "suite/monitorframe.h"
#include "suite/previewrules.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

class QTimer;

namespace overlaywnd {

// KoNavi's monitor shows a fixed 260 x 195 reduction in fit mode, switches
// display mode itself, fails without a first show and claims the device
// library's timer notification for the main window while it monitors.
// The deck dialog's monitor starts stopped, opens the overlay only when its
// start timer takes the board and nobody holds the overlay, claims the
// notification for its dialog (mainWindow), and letterboxes a 16:9 picture
// it draws itself too.
// The record module's monitor, at the placement in the outside editor's
// capture window (mainWindow), also starts stopped and letterboxes what it
// draws, but its owner has taken the board and opens the overlay itself, and
// ticks it by a window timer and opens the sound itself. Its overlay always
// scales the decoded picture (without "OvlStretch" it refuses a place smaller
// than that), it draws every new frame, and its 16:9 band, overlay and paint
// alike, has an even number of lines. Stopped (or not switched on), it shows
// the button face, or navy until a signal has been seen, which a stop does
// not forget; a 16:9 stream's band between black bars there too.
enum class MonitorBuild { Capture, Navigator, DeckControl, Record };

class OverlayPreviewWindow : public QWidget, public ui::MessageTarget {
public:
    // Reads the standard, the common memory and "SkipFrame", and opens the
    // computer's sound output. mainWindow: the application's main window,
    // whose presence lets the monitor run (0 while there is none).
    OverlayPreviewWindow(QWidget* parent, HWND mainWindow, MonitorBuild build = MonitorBuild::Capture);
    ~OverlayPreviewWindow() override;

    // The window's creation: the overlay library opened, "OvlStretch" and
    // "FlipDD" read, the colour key found, the surface made and shown. False
    // when the library cannot be opened or the key cannot be set; without a
    // surface the window draws frames itself.
    bool Create(const QRect& geometry);

    bool StartMonitor();
    bool StopMonitor();
    // The board is still held where a stop would give it up.
    bool StopPending() const;
    bool UpdateMonitor();
    bool Reposition(bool moveOnly);
    bool OpenOverlay();
    void CloseOverlay();
    // KoNavi: the overlay closed and reopened in the new mode; while muted no
    // sound is queued. False when the overlay could not be reopened.
    bool SetDisplayMode(int mode, bool muteAudio);
    // The owner moved: a shown overlay follows the window.
    void FollowMove();
    // The last monitored frame is 16:9.
    bool IsWideFrame() const;

    void SetMainWindow(HWND window) { mainWindow_ = window; }
    // 1 fit (half size), 2 one eighth, any other full size; set before
    // OpenOverlay.
    int displayMode = 1;
    // Cleared while a search drives the deck.
    bool monitorEnabled = true;
    // The record module: cleared while the host has not switched the picture
    // on; the area then shows what a stopped monitor shows.
    bool pictureOn = true;
    // KoNavi: the monitor took the timer notification for the main window
    // (the main frame reads the board's DV format then).
    std::function<void()> monitoringStarted;

    bool OverlayInUse() const { return inUse_; }
    bool Placeholder() const { return placeholder_; }
    bool Monitoring() const { return monitoring_; }
    bool RetryRunning() const { return retryTimer_ != nullptr; }
    bool Letterboxed() const { return letterbox_; }
    bool Muted() const { return muted_; }
    int Format() const { return format_; }
    COLORREF ColorKey() const { return colorKey_; }
    // What the window path drew last (null while the overlay shows frames).
    const QImage& Picture() const { return picture_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    bool CreateOverlaySurface();
    bool ShowOverlay(bool show, bool moveOnly);
    bool SetOverlayColorKey(COLORREF key);
    COLORREF FindColorKey();
    void DisplayFrame(const BYTE* frame, BYTE* surface, bool noAudio);
    void DecodeIntoSurface(const BYTE* frame, BYTE* surface, QSize size);
    void DrawInWindow(const BYTE* frame, QSize size);
    bool IsPictureValid();
    void RetryTick();
    void SetPlaceholder();
    QRect ScreenClient() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }
    QSize OutputSize() const;
    RECT FlipQuarter() const;
    koedit::InputState ReadInput() const;

    void ClaimNotification();
    // The board is taken: the input re-selected, the sound opened, ticks drawn.
    void BeginMonitoring();
    bool ClaimsNotification() const { return build_ == MonitorBuild::Navigator || build_ == MonitorBuild::DeckControl; }
    // Waits stopped for its owner, and letterboxes a picture it draws itself.
    bool StartsStopped() const { return build_ == MonitorBuild::DeckControl || build_ == MonitorBuild::Record; }
    // The overlay shows the decoded picture scaled to the window.
    bool ScalesInHardware() const { return stretch_ || build_ == MonitorBuild::Record; }
    QRect Letterbox(const QRect& client) const;

    HWND mainWindow_;
    MonitorBuild build_;
    bool muted_ = false;
    int frameWidth_ = 720, frameHeight_ = 480;
    MonitorStandard standard_;
    COLORREF colorKey_ = 0;
    bool shown_ = false, surfaceCreated_ = false, libraryOpen_ = false, inUse_ = false;
    int format_ = kFormatNone;
    koedit::CommonMem memory_;
    const BYTE* info_ = nullptr;
    bool stopped_ = false, monitoring_ = true, letterbox_ = false;
    QTimer* retryTimer_ = nullptr;
    koedit::BoardWait boardWait_;
    BYTE* surface_ = nullptr;
    DWORD pitch_ = 0;
    LONG lastFrame_ = -1;
    int skipFrame_ = 0, stretch_ = 0, flipDD_ = 0, flipQuarter_ = 0;
    std::vector<BYTE> systemBuffer_;
    QImage picture_;
    int lastConnected_ = -1;
    bool placeholder_ = true;
    RECT destination_{};
    // What the Parts keep once per process; one monitor per process.
    RECT lastSource_{}, lastDestination_{};
    bool shownOnce_ = false;
    koedit::SkipCounter skip_;
    koedit::LiveLatch latch_;
    LONG lastPauseTimecode_ = -1;
};

} // namespace overlaywnd
