// Where the view's live preview goes: the shared overlay preview window in
// KoNavi's build. The frame and deck panel talk to it only through this
// interface.
#pragma once

#include "suite/overlaypreviewwindow.h"

namespace navi {

class PreviewMonitor {
public:
    virtual ~PreviewMonitor() = default;
    virtual void StartMonitor() = 0;
    virtual void StopMonitor() = 0;
    // The board is still held where a stop would give it up.
    virtual bool StopPending() const = 0;
    // The periodic update at each timer notification.
    virtual void UpdateMonitor() = 0;
    // While the monitor shows the input, the view keeps the device
    // library's timer notification for the main frame.
    virtual bool Monitoring() const = 0;
    // The main frame moved: the overlay follows it on the screen.
    virtual void FollowMove() = 0;
    // Every second notification: a picture that turned 16:9 or back
    // re-places the overlay, letterboxed or not.
    virtual void FollowPictureShape() = 0;
};

// The monitor at the view's top left, 260 x 195.
class PreviewMonitorWindow : public PreviewMonitor {
public:
    PreviewMonitorWindow(QWidget* view, HWND mainWindow);
    void StartMonitor() override { window_->StartMonitor(); }
    void StopMonitor() override { window_->StopMonitor(); }
    bool StopPending() const override { return window_->StopPending(); }
    void UpdateMonitor() override { window_->UpdateMonitor(); }
    bool Monitoring() const override { return window_->Monitoring(); }
    void FollowMove() override { window_->FollowMove(); }
    void FollowPictureShape() override;
    overlaywnd::OverlayPreviewWindow& Window() { return *window_; }

private:
    overlaywnd::OverlayPreviewWindow* window_; // owned by the view
};

} // namespace navi
