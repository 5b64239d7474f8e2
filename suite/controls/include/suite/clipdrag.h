// A clip dragged out of KoVideo, to the editor or back: the link header
// names the clip, its range and its sender, and the common drag flag is up
// from the start of the drag. The drop that comes back ends the drag; when
// nobody took it, both flags are cleared 500 ms after the drag loop returned.
#pragma once

#include "suite/commonmem.h"

#include <QObject>

#include <functional>

class QMimeData;
class QTimer;
class QWidget;

namespace kovideo {

class ClipDragSource : public QObject {
public:
    ClipDragSource(QObject* parent, koedit::CommonMem memory);
    ~ClipDragSource() override;

    // Writes the header, raises both flags and runs the drag loop offering
    // the file; the clear-up timer starts when the drag is still ours.
    void Start(QWidget* source, const koedit::LinkHeaderClip& clip);
    // Our own drag came back as a drop: it ends, the timer with it.
    void EndAtDrop();
    // Both flags down (the timer's work).
    void Clear();
    bool Active() const { return own_; }
    // For tests: the loop that stands in for the platform's drag loop.
    void SetDragLoop(std::function<void(QMimeData*)> loop) { loop_ = std::move(loop); }

private:
    koedit::CommonMem memory_;
    QTimer* timer_;
    bool own_ = false;
    std::function<void(QMimeData*)> loop_;
};

} // namespace kovideo
