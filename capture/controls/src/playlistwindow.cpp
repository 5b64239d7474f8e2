/*
 * Shows the clips as a scrolling grid and handles selecting, reordering, dragging out and dropping
 * in. cells_ owns the clips and its order is the play order shown; selected_, current_ and
 * pressed_ are plain pointers into it and must be cleared before a cell goes. Changes to the list
 * run through RecalcLayout, which gives the cells their content positions; painting and hit tests
 * shift these by the scroll bars. Thumbnails are made lazily: a paint without a picture starts a
 * timer, the timer decodes one, and the result is painted again.
 */
#include "kovideo/playlistwindow.h"

#include "suite/dvpicture.h"
#include "suite/edge.h"
#include "suite/timecodetext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace kovideo {

namespace {

// Cell geometry, relative to the cell.
const QRect kThumbRect(10, 8, 80, 60);
const QRect kNameRect(96, 8, 100, 18);
const QRect kIconRects[3] = {{96, 25, 16, 16}, {96, 40, 16, 16}, {96, 55, 16, 16}};
const QRect kTimeRects[3] = {{118, 23, 100, 18}, {118, 38, 100, 18}, {118, 53, 100, 18}};
// The three rows of a cell: in, out and duration, in the order of the values array in PaintCell.
const char* const kIconLetters[3] = {"I", "O", "D"};
// The window's own drop mark colour, 0x7F0000 as the system stores colours.
const QColor kDropMarkColour(0, 0, 0x7F);
constexpr int kAutoScrollMargin = 32;
// The double-click rectangle's size around the first press.
constexpr int kDoubleClickSize = 4;

// Shared by all play list windows of the process; drop-frame counts only while g_pal is false.
bool g_pal = false;
bool g_dropFrame = true;

// The last recorded left press of the hand-made double-click test.
struct PressRecord {
    // Kept in screen coordinates and shared by all the windows, so it does not depend on
    // scrolling.
    QElapsedTimer time;
    QPoint point;
    bool valid = false;
} g_lastPress;

ThumbnailList<CClipObject>& Thumbnails()
{
    // One list for the process, so kMaxThumbnails limits all windows together, and the cell it
    // drops may belong to another window.
    static ThumbnailList<CClipObject> list;
    return list;
}

std::vector<std::string> PathsOf(const QMimeData* mime)
{
    std::vector<std::string> paths;
    if (mime)
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

} // namespace

bool CClipObject::Open(const std::string& path)
{
    path_ = path;
    // An opened clip has at least one frame, so in point 0 exists and DropFiles can use the frame
    // count less one as out point.
    return clip_.Open(path, TRUE) && clip_.GetFrameCount() > 0;
}

PlayListWindow::PlayListWindow(QWidget* parent, koedit::CommonMem memory, HWND parentWindow)
    : QAbstractScrollArea(parent), memory_(memory), parentWindow_(parentWindow), deselectTimer_(new QTimer(this)),
      drag_(new ClipDragSource(this, memory)), thumbnailTimer_(new QTimer(this))
{
    setObjectName("PlayListWindow");
    // Always shown, so the viewport's width, and with it the number of columns, does not change
    // when the rows outgrow the height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAcceptDrops(true);
    // paintEvent fills the whole area itself, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    deselectTimer_->setSingleShot(true);
    // Carries out the deselection that a press on the selected cell put off. A double click in the
    // meantime clears pendingDeselect_, and the timeout then does nothing.
    connect(deselectTimer_, &QTimer::timeout, this, [this] {
        if (!pendingDeselect_)
            return;
        pendingDeselect_ = false;
        SetSelected(nullptr);
        Send(kListSelection, nullptr);
    });
    thumbnailTimer_->setSingleShot(true);
    // With interval 0 one thumbnail is decoded per pass of the event loop, so input and painting
    // get their turn between two clips. The timer restarts until LoadNextThumbnail finds no more
    // work.
    thumbnailTimer_->setInterval(0);
    connect(thumbnailTimer_, &QTimer::timeout, this, [this] {
        if (LoadNextThumbnail())
            thumbnailTimer_->start();
    });
    RecalcLayout();
}

PlayListWindow::~PlayListWindow()
{
    drag_->Clear();
    // The process-wide list outlives this window and would otherwise keep pointers to destroyed
    // cells.
    for (const auto& cell : cells_)
        Thumbnails().Remove(cell.get());
}

void PlayListWindow::SetPal(bool pal) { g_pal = pal; }
void PlayListWindow::SetDropFrame(bool dropFrame) { g_dropFrame = dropFrame; }
int PlayListWindow::ThumbnailCount() { return Thumbnails().Count(); }

// ---- The list ----

std::vector<std::unique_ptr<CClipObject>>::iterator PlayListWindow::Find(const CClipObject* cell)
{
    return std::find_if(cells_.begin(), cells_.end(), [cell](const auto& c) { return c.get() == cell; });
}

CClipObject* PlayListWindow::AddClip(const std::string& path) { return InsertClip(nullptr, path); }

// The clip is opened before it joins the list, so a file that fails leaves the list as it was. A
// before that is not in the list makes Find return the end, and the clip is appended.
CClipObject* PlayListWindow::InsertClip(CClipObject* before, const std::string& path)
{
    auto cell = std::make_unique<CClipObject>();
    if (!cell->Open(path))
        return nullptr;
    CClipObject* made = cell.get();
    cells_.insert(before ? Find(before) : cells_.end(), std::move(cell));
    RecalcLayout();
    return made;
}

void PlayListWindow::RemoveClip(CClipObject* cell)
{
    const auto it = Find(cell);
    if (it == cells_.end())
        return;
    // All plain pointers to the cell, here and in the thumbnail list, must go before erase
    // destroys it. The owner is not notified of the removal.
    if (selected_ == cell)
        selected_ = nullptr;
    if (current_ == cell)
        current_ = nullptr;
    if (pressed_ == cell)
        pressed_ = nullptr;
    Thumbnails().Remove(cell);
    cells_.erase(it);
    RecalcLayout();
    viewport()->update();
}

void PlayListWindow::RemoveAll()
{
    selected_ = current_ = pressed_ = nullptr;
    for (const auto& cell : cells_)
        Thumbnails().Remove(cell.get());
    cells_.clear();
    RecalcLayout();
    viewport()->update();
}

CClipObject* PlayListWindow::GetClipAt(int index) const
{
    return index >= 0 && index < GetCount() ? cells_[static_cast<std::size_t>(index)].get() : nullptr;
}

int PlayListWindow::IndexOf(const CClipObject* cell) const
{
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].get() == cell)
            return static_cast<int>(i);
    return -1;
}

// Keeps selected_ and the cells' selected flags in step and repaints both cells. It does not
// notify; the mouse handlers send kListSelection themselves.
void PlayListWindow::SetSelected(CClipObject* cell)
{
    if (selected_ == cell)
        return;
    if (selected_) {
        selected_->selected = false;
        viewport()->update(CellRect(selected_));
    }
    selected_ = cell;
    if (cell) {
        cell->selected = true;
        viewport()->update(CellRect(cell));
    }
}

// A cell that is not in the list clears the selection.
void PlayListWindow::Select(CClipObject* cell) { SetSelected(IndexOf(cell) >= 0 ? cell : nullptr); }

void PlayListWindow::SetCurrentClip(CClipObject* cell)
{
    if (current_) {
        current_->current = false;
        viewport()->update(CellRect(current_));
    }
    current_ = IndexOf(cell) >= 0 ? cell : nullptr;
    if (current_) {
        current_->current = true;
        viewport()->update(CellRect(current_));
    }
}

void PlayListWindow::SetClipIn(CClipObject* cell, LONG frame)
{
    if (IndexOf(cell) < 0)
        return;
    cell->in = frame;
    // The picture and its entry in the thumbnail list go together, as the list counts only cells
    // that have one. The repaint shows the placeholder, which lets the timer decode the new in
    // frame.
    DropThumbnail(*cell);
    Thumbnails().Remove(cell);
    viewport()->update(CellRect(cell));
}

void PlayListWindow::SetClipOut(CClipObject* cell, LONG frame)
{
    if (IndexOf(cell) < 0)
        return;
    cell->out = frame;
    viewport()->update(CellRect(cell));
}

// Does nothing when either cell is not in the list or both are the same.
void PlayListWindow::Move(CClipObject* target, CClipObject* cell, bool behind)
{
    const auto it = Find(cell);
    if (it == cells_.end() || IndexOf(target) < 0 || target == cell)
        return;
    std::unique_ptr<CClipObject> held = std::move(*it);
    cells_.erase(it);
    // The target is looked up after the erase, which shifts positions and invalidates iterators.
    // Moving A behind C in A B C D leaves B C D, and A goes in at index 2: B C A D.
    cells_.insert(Find(target) + (behind ? 1 : 0), std::move(held));
    RecalcLayout();
    // Sent even when the cell lands where it was, as when A is moved before B in A B.
    Send(kListMoved, cell);
}

void PlayListWindow::MoveBefore(CClipObject* target, CClipObject* cell) { Move(target, cell, false); }

void PlayListWindow::MoveAfter(CClipObject* target, CClipObject* cell) { Move(target, cell, true); }

void PlayListWindow::SetBackColor(QColor colour)
{
    background_ = colour;
    viewport()->update();
}

void PlayListWindow::Send(int code, CClipObject* cell, QPoint point)
{
    if (notify_)
        notify_({code, cell, cell ? cell->userValue : 0, point});
}

// ---- Layout and scrolling ----

void PlayListWindow::RecalcLayout()
{
    grid_ = ComputeGrid(viewport()->width(), GetCount());
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    if (cells_.empty()) {
        h->setRange(0, 0);
        v->setRange(0, 0);
        h->setValue(0);
        v->setValue(0);
    } else {
        h->setPageStep(std::max(viewport()->width(), 1));
        h->setSingleStep(kCellWidth);
        // A last column that only partly fits is reached by scrolling: at a width of 480, three
        // columns take 630 pixels and the range is 150.
        h->setRange(0, std::max(0, kCellWidth * grid_.columns - viewport()->width()));
        v->setPageStep(std::max(viewport()->height(), 1));
        v->setSingleStep(kCellHeight);
        v->setRange(0, std::max(0, kCellHeight * grid_.rows - viewport()->height()));
    }
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const QPoint origin = CellOrigin(static_cast<int>(i), grid_);
        CClipObject& cell = *cells_[i];
        // Only cells that moved are repainted, at the old and the new place. A new cell still has
        // x = -1 and so no old place.
        if (cell.position != origin) {
            if (cell.position.x() >= 0)
                viewport()->update(CellRect(&cell));
            cell.position = origin;
            viewport()->update(CellRect(&cell));
        }
    }
}

void PlayListWindow::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    RecalcLayout();
    viewport()->update();
}

// Cells are painted from the scroll bars' values, so a scroll redraws the whole viewport.
void PlayListWindow::scrollContentsBy(int, int) { viewport()->update(); }

QPoint PlayListWindow::ToContent(QPoint client) const
{
    return client + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// The reverse of ToContent: content position less the scroll values. The result may lie outside
// the viewport.
QRect PlayListWindow::CellRect(const CClipObject* cell) const
{
    if (!cell)
        return {};
    return QRect(cell->position, QSize(kCellWidth, kCellHeight))
        .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

CClipObject* PlayListWindow::CellAtPoint(QPoint client) const
{
    // CellAt gives -1 beside the cells, which GetClipAt turns into null.
    return GetClipAt(CellAt(ToContent(client), grid_, GetCount()));
}

void PlayListWindow::ScrollSmoothly(QScrollBar* bar, int target)
{
    // The bar limits its own value, so a target outside its range would never be reached and the
    // loop would not end.
    target = std::clamp(target, bar->minimum(), bar->maximum());
    while (bar->value() != target) {
        bar->setValue(bar->value() + SmoothScrollStep(bar->value(), target));
        // repaint draws at once, unlike update, so each step is seen although the loop does not
        // return to the event loop until the target is reached.
        viewport()->repaint();
    }
}

void PlayListWindow::EnsureVisible(CClipObject* cell)
{
    if (IndexOf(cell) < 0)
        return;
    // Scrolls until the cell is at the top left corner, or as near to it as the bars' ranges
    // allow.
    ScrollSmoothly(horizontalScrollBar(), cell->position.x());
    ScrollSmoothly(verticalScrollBar(), cell->position.y());
}

void PlayListWindow::wheelEvent(QWheelEvent* event)
{
    if (cells_.empty()) {
        RecalcLayout();
        return;
    }
    QScrollBar* v = verticalScrollBar();
    ScrollSmoothly(v, WheelScrollTarget(v->value(), event->angleDelta().y()));
    event->accept();
}

// ---- Painting ----

void PlayListWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, background_);
    for (const auto& cell : cells_) {
        const QRect r = CellRect(cell.get());
        if (r.intersects(area))
            PaintCell(painter, *cell, area);
    }
    // Painted after the cells so that it lies on top of them.
    if (!dropMark_.isNull())
        painter.fillRect(dropMark_, kDropMarkColour);
    // Each paint wakes the thumbnail timer, since it may have shown cells without a picture. If
    // there are none, the timer stops after one look.
    if (!thumbnailTimer_->isActive())
        thumbnailTimer_->start();
}

void PlayListWindow::PaintCell(QPainter& painter, CClipObject& cell, const QRect& area)
{
    const QRect r = CellRect(&cell);
    const QPoint o = r.topLeft();
    painter.save();
    painter.setClipRect(area);
    const QPalette& pal = palette();
    painter.fillRect(r, pal.button());
    suite::DrawEdge(painter, r, pal.light().color(), pal.dark().color());

    QFont nameFont("Arial");
    nameFont.setPointSize(10);
    painter.setFont(nameFont);
    painter.setPen(pal.buttonText().color());
    const QString name = QString::fromStdString(std::filesystem::path(cell.Path()).stem().string());
    painter.drawText(kNameRect.translated(o), Qt::AlignLeft | Qt::AlignTop, name);

    QFont iconFont("Arial");
    iconFont.setPixelSize(10);
    iconFont.setBold(true);
    painter.setFont(iconFont);
    for (int i = 0; i < 3; ++i) {
        const QRect icon = kIconRects[i].translated(o);
        // The current clip is told by its red icons, the selected one by inverted colours, so a
        // cell can show both.
        painter.fillRect(icon.adjusted(1, 1, -1, -1), cell.current ? QColor(0xC0, 0, 0) : pal.dark().color());
        painter.setPen(Qt::white);
        painter.drawText(icon, Qt::AlignCenter, kIconLetters[i]);
    }
    const koedit::VideoFlags flags{g_pal, !g_pal && g_dropFrame};
    // The out frame belongs to the clip, hence the + 1: in 10 and out 39 last 30 frames.
    const DWORD values[3] = {static_cast<DWORD>(cell.in), static_cast<DWORD>(cell.out),
                             static_cast<DWORD>(cell.out - cell.in + 1)};
    QFont timeFont("Courier New");
    timeFont.setPointSize(9);
    painter.setFont(timeFont);
    for (int i = 0; i < 3; ++i) {
        const QString text = QString::fromStdString(koedit::TimecodeText(values[i], flags));
        const QRect place = kTimeRects[i].translated(o);
        // A grey copy one pixel down and right serves as the shadow of the time code.
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawText(place.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, text);
        painter.setPen(pal.buttonText().color());
        painter.drawText(place, Qt::AlignLeft | Qt::AlignTop, text);
    }
    if (cell.selected) {
        // XOR with white inverts what has been drawn of the cell so far. The thumbnail comes after
        // it and keeps its true colours, so the normal mode must be back by then.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(r, Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    PaintThumbnail(painter, cell, o);
    painter.restore();
}

void PlayListWindow::PaintThumbnail(QPainter& painter, CClipObject& cell, QPoint origin)
{
    const QRect area = kThumbRect.translated(origin);
    painter.setPen(palette().dark().color());
    // drawRect covers one pixel more than the rectangle's size, so this frame lies just outside
    // the 80 x 60 picture.
    painter.drawRect(area.adjusted(-1, -1, 0, 0));
    if (!cell.thumbnail.isNull()) {
        painter.drawImage(area.topLeft(), cell.thumbnail);
        // Drawing counts as use and moves the cell to the front of the list. The cell pushed off
        // the end must lose its picture here, as the list only holds pointers.
        if (CClipObject* dropped = Thumbnails().Touch(&cell))
            DropThumbnail(*dropped);
        return;
    }
    painter.fillRect(area, Qt::black);
    QFont font("Arial");
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(area.left() + 2, area.top() + 45, "Now Loading...");
    // Painting the placeholder makes the cell eligible for LoadNextThumbnail again, also after its
    // picture was dropped.
    cell.thumbnailTried = false;
}

// ---- Thumbnails ----

void PlayListWindow::DropThumbnail(CClipObject& cell)
{
    // Leaves the thumbnail list alone: Touch has already taken out the cell it returns, and
    // SetClipIn removes its own.
    cell.thumbnail = QImage();
    cell.thumbnailFrame = -1;
}

bool PlayListWindow::DecodeThumbnail(CClipObject& cell)
{
    const int lines = g_pal ? 576 : 480;
    std::vector<BYTE> frame(g_pal ? 144000 : 120000);
    if (!cell.Clip().GetFrame(cell.in, frame.data()))
        return false;
    QImage picture;
    if (!suite::FitPicture(picture, {720, lines}) || !suite::DecodeDvPicture(frame.data(), picture))
        return false;
    // The aspect ratio is ignored so that PAL and NTSC pictures both fill the 80 x 60 area.
    cell.thumbnail = picture.scaled(kThumbRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cell.thumbnailFrame = cell.in;
    if (CClipObject* dropped = Thumbnails().Touch(&cell))
        DropThumbnail(*dropped);
    return true;
}

// Handles the first visible cell not yet tried, in list order. It returns true even when decoding
// fails, so the timer goes on to the next cell.
bool PlayListWindow::LoadNextThumbnail()
{
    const QRect visible = viewport()->rect();
    for (const auto& cell : cells_) {
        if (cell->thumbnailTried || !CellRect(cell.get()).intersects(visible))
            continue;
        cell->thumbnailTried = true;
        // A cell that cannot be decoded is not repainted, or it would be
        // tried again at once.
        if (DecodeThumbnail(*cell))
            viewport()->update(CellRect(cell.get()));
        return true;
    }
    return false;
}

// ---- The mouse ----

bool PlayListWindow::DetectDoubleClick(QMouseEvent* event)
{
    // A press with Shift or Ctrl neither completes a double click nor replaces the recorded press.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    const QPoint p = event->globalPosition().toPoint();
    const int half = kDoubleClickSize / 2;
    if (g_lastPress.valid && g_lastPress.time.elapsed() < QApplication::doubleClickInterval() &&
        std::abs(p.x() - g_lastPress.point.x()) <= half && std::abs(p.y() - g_lastPress.point.y()) <= half) {
        // The record is used up, so a third quick press starts a new pair instead of making a
        // second double click.
        g_lastPress.valid = false;
        return true;
    }
    g_lastPress.time.start();
    g_lastPress.point = p;
    g_lastPress.valid = true;
    return false;
}

void PlayListWindow::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        rightDown_ = true;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (DetectDoubleClick(event)) {
        // Returns before buttonDown_ is set, so this press can neither start a drag nor arm the
        // deselection on release.
        pendingDeselect_ = false;
        Send(kListDoubleClick, CellAtPoint(p), p);
        return;
    }
    buttonDown_ = true;
    pressed_ = CellAtPoint(p);
    if (!pressed_) {
        SetSelected(nullptr);
        Send(kListSelection, nullptr, p);
    } else if (!pressed_->selected) {
        SetSelected(pressed_);
        Send(kListSelection, pressed_, p);
    } else {
        // The selected cell stays selected for now, as this press may turn into a drag or a double
        // click. ArmDeselect starts the timer once the button is up.
        pendingDeselect_ = true;
        deselectTimer_->stop();
    }
    pressTime_.start();
}

void PlayListWindow::mouseMoveEvent(QMouseEvent* event)
{
    // The drag begins once the pointer leaves the pressed cell, or after
    // the system's drag delay with the button held.
    if (!buttonDown_ || !pressed_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint p = event->position().toPoint();
    if (CellRect(pressed_).contains(p) && pressTime_.elapsed() < QApplication::startDragTime())
        return;
    // Only one drag at a time: none begins while this window's last one is unsettled or the flag
    // in the common memory is set.
    if (drag_->Active() || memory_.Load(koedit::KOVA_DRAG_FLAG) != 0)
        return;
    StartDrag(pressed_);
    // The platform's drag loop returns after the button is released, so the work of the release is
    // done here, with the pointer's present position.
    buttonDown_ = false;
    ArmDeselect(mapFromGlobal(QCursor::pos()));
}

void PlayListWindow::ArmDeselect(QPoint client)
{
    // Only a release on the pressed cell deselects it. pressed_ can be null by now if the clip was
    // removed during the drag.
    if (!pendingDeselect_ || !pressed_ || !CellRect(pressed_).contains(client))
        return;
    // Waits out the rest of the double-click time, counted from the press: of 400 ms, a press held
    // for 150 leaves 250. A longer hold gives 0.
    const qint64 left = QApplication::doubleClickInterval() - pressTime_.elapsed();
    deselectTimer_->start(static_cast<int>(std::max<qint64>(left, 0)));
}

void PlayListWindow::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        // A right click counts only when its press came to this window too.
        if (rightDown_) {
            rightDown_ = false;
            Send(kListRightClick, CellAtPoint(p), p);
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (buttonDown_)
        ArmDeselect(p);
    buttonDown_ = false;
    ShowDropMark({});
}

// ---- Dragging out ----

void PlayListWindow::StartDrag(CClipObject* cell)
{
    // The parent window goes along as the sender, by which DropHeaderClip can tell a clip that
    // came from here.
    drag_->Start(this, {cell->Path(), cell->in, cell->out, parentWindow_});
}

// ---- Dropping in ----

PlayListWindow::DropTarget PlayListWindow::FindDropTarget(QPoint client, bool skipPressed) const
{
    DropTarget t;
    t.cell = CellAtPoint(client);
    // Beside the cells the last one is the target; in an empty list there is none.
    if (!t.cell && !cells_.empty())
        t.cell = cells_.back().get();
    // The dragged cell is no target for the drop mark, as dropping it on itself changes nothing.
    if (skipPressed && drag_->Active() && t.cell == pressed_)
        t.cell = nullptr;
    if (t.cell)
        t.leading = InLeadingHalf(ToContent(client), t.cell->position, grid_.singleColumn);
    return t;
}

void PlayListWindow::ShowDropMark(const DropTarget& target)
{
    // A target without a cell gives a null rectangle, which hides the mark.
    const QRect mark =
        target.cell ? DropMarkRect(CellRect(target.cell).topLeft(), grid_.singleColumn, target.leading) : QRect();
    if (mark == dropMark_)
        return;
    viewport()->update(dropMark_);
    dropMark_ = mark;
    viewport()->update(dropMark_);
}

void PlayListWindow::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void PlayListWindow::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint p = event->position().toPoint();
    ShowDropMark(FindDropTarget(p, true));
    // Near an edge the window scrolls toward it by an eighth of the way in.
    const QRect inner =
        viewport()->rect().adjusted(kAutoScrollMargin, kAutoScrollMargin, -kAutoScrollMargin, -kAutoScrollMargin);
    if (!inner.contains(p)) {
        // The distance past the 32-pixel margin, negative toward the left. At x = 8 it is -24,
        // which scrolls 3 pixels left for this move event.
        const int dx = p.x() < inner.left() ? p.x() - inner.left() : p.x() > inner.right() ? p.x() - inner.right() : 0;
        const int dy = p.y() < inner.top() ? p.y() - inner.top() : p.y() > inner.bottom() ? p.y() - inner.bottom() : 0;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx / 8);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + dy / 8);
    }
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    // The window's own clip is moved unless Ctrl asks for a copy; what comes from elsewhere is
    // copied.
    event->setDropAction(drag_->Active() && !ctrl ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void PlayListWindow::dragLeaveEvent(QDragLeaveEvent*) { ShowDropMark({}); }

void PlayListWindow::dropEvent(QDropEvent* event)
{
    if (QWidget* top = window())
        top->activateWindow();
    ShowDropMark({});
    // A clip dragged from a KoVideo or the editor comes with the link
    // header; files from elsewhere come as a list of names.
    if (memory_.Load(koedit::KOVA_DRAG_FLAG) != 0)
        DropHeaderClip(event);
    else
        DropFiles(PathsOf(event->mimeData()), event->position().toPoint());
    event->accept();
}

void PlayListWindow::Place(CClipObject* cell, const DropTarget& target)
{
    // Without a target a newly added cell stays at the end, where AddClip put it.
    if (target.cell)
        Move(target.cell, cell, !target.leading);
}

void PlayListWindow::DropHeaderClip(QDropEvent* event)
{
    // Taken back first, so that each way out below leaves the flag clear and mouseMoveEvent can
    // start another drag.
    memory_.Store(koedit::KOVA_DRAG_FLAG, 0);
    const DropTarget target = FindDropTarget(event->position().toPoint(), false);
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    if (drag_->Active()) {
        drag_->EndAtDrop();
        // FindDropTarget was called without skipping the pressed cell, so a drop on itself is
        // recognised here and ends with nothing changed, with or without Ctrl.
        if (target.cell == pressed_)
            return;
        // Without Ctrl the existing cell is moved. With Ctrl the code goes on and adds a second
        // cell from the header, like a clip from another program.
        if (!ctrl) {
            Place(pressed_, target);
            return;
        }
    }
    const koedit::LinkHeaderClip clip = memory_.HeaderClip();
    if (clip.out < clip.in)
        return;
    CClipObject* cell = AddClip(clip.file);
    if (!cell)
        return;
    // Set directly, as the new cell has no thumbnail to drop yet, and before Place, so that the
    // owner sees the final values when it hears kListMoved.
    cell->in = clip.in;
    cell->out = clip.out;
    Place(cell, target);
    if (clip.sender == parentWindow_)
        SetCurrentClip(cell);
}

void PlayListWindow::DropFiles(const std::vector<std::string>& paths, QPoint client)
{
    // Found before any clip is added, since new cells change the grid under the pointer.
    const DropTarget target = FindDropTarget(client, false);
    CClipObject* previous = nullptr;
    for (const std::string& path : paths) {
        if (path.size() <= 4)
            continue;
        CClipObject* cell = AddClip(path);
        if (!cell)
            continue;
        // Frames count from 0, so the last of 300 is 299 and the whole clip is taken.
        cell->out = cell->Clip().GetFrameCount() - 1;
        // The dropped files keep their order behind the first one placed.
        if (previous)
            MoveAfter(previous, cell);
        else
            Place(cell, target);
        previous = cell;
    }
}

} // namespace kovideo
