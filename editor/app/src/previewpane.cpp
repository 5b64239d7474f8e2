#include "previewpane.h"

#include "suite/dvpicture.h"

#include <QPainter>

namespace koedit {

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent)
{
    setObjectName("PreviewPnl");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool PreviewPane::ShowFrame(const BYTE* frame, bool pal, int halfDecode)
{
    if (!suite::FitPicture(picture_, DecodeSize(pal, halfDecode)) || !suite::DecodeDvPicture(frame, picture_))
        return false;
    update();
    return true;
}

void PreviewPane::SetNoSignal(bool noSignal)
{
    if (noSignal_ == noSignal)
        return;
    noSignal_ = noSignal;
    update();
}

void PreviewPane::SetOverlayKey(bool on, QColor key)
{
    overlay_ = on;
    key_ = key;
    update();
}

void PreviewPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The overlay shows the live picture through the key colour; with no
    // signal there is no picture, and the pane shows that instead.
    if (overlay_ && !noSignal_) {
        painter.fillRect(rect(), key_);
        return;
    }
    if (noSignal_ || picture_.isNull()) {
        painter.fillRect(rect(), QColor(0, 0, 128));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, "No Signal");
        return;
    }
    // Stretched onto the whole pane, smoothed as a halftone stretch is.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture_);
}

} // namespace koedit
