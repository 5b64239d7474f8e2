#include "preview.h"

#include "recordapp.h"

#include "kovacore/kovaapi.h"
#include "platform/qtwindow.h"
#include "suite/overlaypreviewwindow.h"

#include <QTimer>

namespace {

constexpr DWORD kAdjustOverlayFormat = 258;

// The board learns the overlay's byte order: 1 for UYVY, 0 for 16-bit RGB
// (YUY2 leaves it as it was).
void NoteOverlayFormat(int format)
{
    if (format == overlaywnd::kFormatUyvy)
        KdvSetAdjustment(kAdjustOverlayFormat, 1);
    else if (format == overlaywnd::kFormatRgb16)
        KdvSetAdjustment(kAdjustOverlayFormat, 0);
}

} // namespace

RecordPreview::RecordPreview(RecordModuleApp& app, const BOOL& hostEnabled) : app_(app), hostEnabled_(hostEnabled) {}

RecordPreview::~RecordPreview() { delete monitor_.data(); }

void RecordPreview::SetPlacement(HWND window, const HostPreviewPlacement& placement)
{
    window_ = window;
    placement_ = placement;
}

QRect RecordPreview::PlacementRect() const
{
    return QRect(placement_.left, placement_.top, placement_.width, placement_.height);
}

bool RecordPreview::OverlayOpen() const { return monitor_ && monitor_->OverlayInUse(); }

bool RecordPreview::MakeMonitor()
{
    QWidget* host = QtWindowBinding::WidgetOf(window_);
    if (monitor_ && monitor_->parentWidget() == host)
        return true;
    // A monitor in another window goes, and the preview starts anew.
    delete monitor_.data();
    active_ = false;
    if (!host)
        return false;
    monitor_ = new overlaywnd::OverlayPreviewWindow(host, window_, overlaywnd::MonitorBuild::Record);
    monitor_->displayMode = app_.HalfDecode();
    monitor_->Create(PlacementRect());
    ticker_ = new QTimer(monitor_);
    QObject::connect(ticker_, &QTimer::timeout, monitor_, [this] { Tick(); });
    Repaint();
    return true;
}

void RecordPreview::Start()
{
    if (!MakeMonitor())
        return;
    if (active_) {
        if (!monitor_->OverlayInUse())
            OpenOverlay();
        return;
    }
    active_ = true;
    monitor_->setGeometry(PlacementRect());
    monitor_->StartMonitor();
    OpenOverlay();
    app_.ReadDropFrame();
    ticker_->start(static_cast<int>(app_.PreviewTickMs()));
    origin_ = monitor_->mapToGlobal(QPoint(0, 0));
}

void RecordPreview::Stop()
{
    if (!active_)
        return;
    active_ = false;
    if (!monitor_)
        return;
    ticker_->stop();
    monitor_->StopMonitor();
}

void RecordPreview::PaintStopped()
{
    if (!MakeMonitor())
        return;
    monitor_->setGeometry(PlacementRect());
    monitor_->update();
}

void RecordPreview::Repaint()
{
    if (!monitor_)
        return;
    monitor_->pictureOn = hostEnabled_ != 0;
    monitor_->update();
}

// The overlay opened at the monitor's place, or placed anew when it is open.
void RecordPreview::OpenOverlay()
{
    if (!monitor_->OverlayInUse()) {
        const bool open = monitor_->OpenOverlay();
        NoteOverlayFormat(monitor_->Format());
        if (open)
            return;
    }
    PlaceOverlay();
}

// Where the overlay cannot show, the monitor draws the picture in the window.
void RecordPreview::PlaceOverlay()
{
    if (monitor_->OverlayInUse() && monitor_->Reposition(false))
        return;
    monitor_->CloseOverlay();
    monitor_->Reposition(false); // the drawn picture follows the stream's shape
}

void RecordPreview::Place()
{
    if (!active_)
        return;
    if (!MakeMonitor())
        return;
    if (!active_) {
        Start(); // the placement is in another window now
        return;
    }
    monitor_->setGeometry(PlacementRect());
    OpenOverlay();
}

void RecordPreview::Idle()
{
    if (!active_ || !monitor_)
        return;
    // Where a modal dialog of the host's disables the window, the preview
    // stays as it is until the dialog is gone.
    if (const QWidget* host = QtWindowBinding::WidgetOf(window_); host && !host->isEnabled())
        return;
    const QPoint origin = monitor_->mapToGlobal(QPoint(0, 0));
    if (monitor_->IsWideFrame() != monitor_->Letterboxed())
        PlaceOverlay();
    else if (origin != origin_)
        monitor_->Reposition(true);
    origin_ = origin;
}

void RecordPreview::FollowWindow()
{
    if (active_ && monitor_)
        monitor_->Reposition(true);
}

void RecordPreview::Tick()
{
    if (hostEnabled_ && monitor_)
        monitor_->UpdateMonitor();
}
