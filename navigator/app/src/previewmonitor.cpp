#include "previewmonitor.h"

namespace navi {

PreviewMonitorWindow::PreviewMonitorWindow(QWidget* view, HWND mainWindow)
    : window_(new overlaywnd::OverlayPreviewWindow(view, mainWindow, overlaywnd::MonitorBuild::Navigator))
{
    // Without the overlay library the window stays, painted but showing no
    // picture, as the view's layout expects it.
    window_->Create(QRect(0, 0, 260, 195));
}

void PreviewMonitorWindow::FollowPictureShape()
{
    if (window_->IsWideFrame() == window_->Letterboxed())
        return;
    window_->Reposition(false);
    window_->update();
}

} // namespace navi
