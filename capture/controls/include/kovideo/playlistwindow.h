// PlayListWindow: the play list strip under KoVideo's main view, a grid of
// clip cells (CClipObject) with the thumbnail of each clip's in frame, its
// name and its in, out and duration time codes. The mouse selects, opens
// (double click) and reorders cells; files dropped from a file manager are
// added; a cell dragged out goes to the editor or another KoVideo through
// the link header of the common memory and its drag flag.
#pragma once

#include "kovideo/playlistgrid.h"
#include "media/avithread.h"
#include "suite/clipdrag.h"
#include "suite/commonmem.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMimeData;
class QTimer;

namespace kovideo {

class CClipObject {
public:
    // Opens the clip; false when the file is no DV AVI clip.
    bool Open(const std::string& path);
    const std::string& Path() const { return path_; }
    // The clip's frames, for the thumbnail and the list's checks.
    CAVIThread& Clip() { return clip_; }

    LONG userValue = 0;
    LONG in = 0, out = 0;
    bool current = false, selected = false;
    QPoint position{-1, -1}; // in the grid's content coordinates
    QImage thumbnail;        // 80 x 60, null when none
    LONG thumbnailFrame = -1;
    bool thumbnailTried = false;

private:
    std::string path_;
    CAVIThread clip_;
};

// What the window tells its owner.
enum PlayListCode : int { kListDoubleClick = 1, kListRightClick = 2, kListSelection = 4, kListMoved = 6 };
struct PlayListNotify {
    int code = 0;
    CClipObject* cell = nullptr;
    LONG userValue = 0;
    QPoint point; // client coordinates of the mouse message, 0, 0 for none
};

class PlayListWindow : public QAbstractScrollArea {
public:
    PlayListWindow(QWidget* parent, koedit::CommonMem memory, HWND parentWindow);
    ~PlayListWindow() override;

    void SetNotify(std::function<void(const PlayListNotify&)> notify) { notify_ = std::move(notify); }
    // The cells' time codes: NTSC unless pal; ';' frames in drop-frame.
    static void SetPal(bool pal);
    static void SetDropFrame(bool dropFrame);

    // A new cell on the file (in and out 0), or null when it does not open.
    CClipObject* AddClip(const std::string& path);
    CClipObject* InsertClip(CClipObject* before, const std::string& path);
    void RemoveClip(CClipObject* cell);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(cells_.size()); }
    CClipObject* GetClipAt(int index) const;
    int IndexOf(const CClipObject* cell) const;
    CClipObject* GetSelection() const { return selected_; }
    void Select(CClipObject* cell);
    CClipObject* GetCurrentClip() const { return current_; }
    void SetCurrentClip(CClipObject* cell);
    // A new in point drops the thumbnail; the next paint makes it anew.
    void SetClipIn(CClipObject* cell, LONG frame);
    void SetClipOut(CClipObject* cell, LONG frame);
    // The cell out of the list and back in front of or behind target; the
    // owner hears code 6.
    void MoveBefore(CClipObject* target, CClipObject* cell);
    void MoveAfter(CClipObject* target, CClipObject* cell);
    void EnsureVisible(CClipObject* cell);
    void SetBackColor(QColor colour);
    // One thumbnail of a visible cell decoded; false when none is left.
    bool LoadNextThumbnail();

    // The cell under a viewport point, or null.
    CClipObject* CellAtPoint(QPoint client) const;
    QRect CellRect(const CClipObject* cell) const; // in viewport coordinates
    int Columns() const { return grid_.columns; }
    bool SingleColumn() const { return grid_.singleColumn; }
    bool OwnDrag() const { return drag_->Active(); }
    // The cell this window's unsettled drag carries, or null.
    CClipObject* DraggedClip() const { return drag_->Active() ? pressed_ : nullptr; }
    QRect DropMark() const { return dropMark_; }
    // The drag runs here; tests put their own loop in place of the
    // platform's, which blocks until the button is released.
    void SetDragLoop(std::function<void(QMimeData*)> loop) { drag_->SetDragLoop(std::move(loop)); }
    // Cells with a thumbnail in the whole process.
    static int ThumbnailCount();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct DropTarget {
        CClipObject* cell = nullptr;
        bool leading = false;
    };
    void RecalcLayout();
    void Move(CClipObject* target, CClipObject* cell, bool behind);
    void PaintCell(QPainter& painter, CClipObject& cell, const QRect& area);
    void PaintThumbnail(QPainter& painter, CClipObject& cell, QPoint origin);
    bool DecodeThumbnail(CClipObject& cell);
    void DropThumbnail(CClipObject& cell);
    void Send(int code, CClipObject* cell, QPoint point = {});
    void SetSelected(CClipObject* cell);
    bool DetectDoubleClick(QMouseEvent* event);
    void ArmDeselect(QPoint client);
    void StartDrag(CClipObject* cell);
    DropTarget FindDropTarget(QPoint client, bool skipPressed) const;
    void ShowDropMark(const DropTarget& target);
    void Place(CClipObject* cell, const DropTarget& target);
    void DropHeaderClip(QDropEvent* event);
    void DropFiles(const std::vector<std::string>& paths, QPoint client);
    void ScrollSmoothly(QScrollBar* bar, int target);
    QPoint ToContent(QPoint client) const;
    std::vector<std::unique_ptr<CClipObject>>::iterator Find(const CClipObject* cell);

    koedit::CommonMem memory_;
    HWND parentWindow_;
    std::vector<std::unique_ptr<CClipObject>> cells_;
    PlayListGrid grid_;
    CClipObject* selected_ = nullptr;
    CClipObject* current_ = nullptr;
    CClipObject* pressed_ = nullptr;
    QRect dropMark_;
    QColor background_ = Qt::white;
    bool pendingDeselect_ = false;
    QElapsedTimer pressTime_;
    bool buttonDown_ = false, rightDown_ = false;
    QTimer* deselectTimer_;
    ClipDragSource* drag_;
    QTimer* thumbnailTimer_;
    std::function<void(const PlayListNotify&)> notify_;
};

} // namespace kovideo
