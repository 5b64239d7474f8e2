// Where the view's live preview goes: the overlay preview window that the
// capture application builds is put here once it exists. Until then the
// view holds a black monitor area of the same size, and the frame and
// deck panel talk to it only through this interface.
#pragma once

#include <QWidget>

namespace navi {

class PreviewMonitor {
public:
    virtual ~PreviewMonitor() = default;
    virtual void StartMonitor() = 0;
    virtual void StopMonitor() = 0;
    // The periodic update at each timer notification.
    virtual void UpdateMonitor() = 0;
    // While the monitor shows the input, the view keeps the device
    // library's timer notification for the main frame.
    virtual bool Monitoring() const = 0;
};

// The stand-in: the monitor's area, painted black, monitoring nothing.
class BlankPreviewMonitor : public PreviewMonitor, public QWidget {
public:
    explicit BlankPreviewMonitor(QWidget* parent);
    void StartMonitor() override {}
    void StopMonitor() override {}
    void UpdateMonitor() override {}
    bool Monitoring() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace navi
