/*
 * Runs a drag that carries a clip's file URL, with the clip itself and a raised drag flag
 * published in common memory. The flag's life ends in one of two ways: EndAtDrop gives it up and
 * leaves it set, or Clear, run by the timer or the destructor, lowers it.
 */
#include "suite/clipdrag.h"

#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace kovideo {

namespace {

constexpr int kDragSettleMs = 500;

} // namespace

ClipDragSource::ClipDragSource(QObject* parent, koedit::CommonMem memory)
    : QObject(parent), memory_(memory), timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    timer_->setInterval(kDragSettleMs);
    connect(timer_, &QTimer::timeout, this, [this] { Clear(); });
}

ClipDragSource::~ClipDragSource() { Clear(); }

void ClipDragSource::Start(QWidget* source, const koedit::LinkHeaderClip& clip)
{
    own_ = true;
    memory_.Store(koedit::KOVA_DRAG_FLAG, 1);
    memory_.SetHeaderClip(clip);
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(clip.file))});
    if (loop_) {
        loop_(mime);
        delete mime;
    } else {
        auto* drag = new QDrag(source);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    }
    // A drop handled while the drag loop ran has already reset own_ through EndAtDrop, so no
    // clearing is scheduled then.
    if (own_)
        timer_->start();
}

void ClipDragSource::EndAtDrop()
{
    own_ = false;
    timer_->stop();
}

void ClipDragSource::Clear()
{
    timer_->stop();
    if (!own_)
        return;
    own_ = false;
    memory_.Store(koedit::KOVA_DRAG_FLAG, 0);
}

} // namespace kovideo
