// The preview pane: the frames the board receives or sends, decoded by the
// software DV codec and stretched onto the pane, or the no-signal picture.
#pragma once

#include "platform/wintypes.h"
#include "suite/previewrules.h"

#include <QImage>
#include <QWidget>

#include <vector>

namespace koedit {

class PreviewPane : public QWidget {
public:
    explicit PreviewPane(QWidget* parent);
    // Decodes one DV frame at the decode size of halfDecode (0 full, 1
    // half, 2 one eighth) and shows it; false when it is not DV.
    bool ShowFrame(const BYTE* frame, bool pal, int halfDecode);
    void SetNoSignal(bool noSignal);
    // While the overlay shows the picture the pane paints its colour key.
    void SetOverlayKey(bool on, QColor key);
    // The pane's rectangle on the screen.
    QRect ScreenRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }
    bool NoSignal() const { return noSignal_; }
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    bool noSignal_ = true;
    bool overlay_ = false;
    QColor key_;
};

} // namespace koedit
