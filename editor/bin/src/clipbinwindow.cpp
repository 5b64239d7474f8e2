/*
 * Lays out, paints and scrolls the clip bin, and turns mouse input into selection, reordering and
 * drags to other windows. RecalcLayout fills layout_, which painting and hit testing both read, so
 * they agree on where an item is. A press stores the item's index, leaving the window with the
 * button held starts the drag, and a drop back on the bin moves the item at that stored index.
 * During a drag, common memory holds a flag with the clip's in and out points; a timer clears the
 * flag a second after the drag ends.
 */
#include "koedit/clipbinwindow.h"

#include "binshared.h"
#include "koedit/editorprofile.h"
#include "kovacore/kovaapi.h"
#include "media/avithread.h"
#include "media/devicelink.h"
#include "platform/profile.h"
#include "suite/clipkind.h"
#include "suite/edge.h"
#include "suite/siblinglink.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>

#include <algorithm>

namespace koedit {

namespace {

// A bin item's drag carries this format besides its file, so that a drop
// on the bin knows the drag is its own.
const char* const kBinDragFormat = "application/x-kova-bin-item";
constexpr int kDragEndMs = 1000;

// A COLORREF has red in its low byte: 0x6FD0D0 is red 0xD0, green 0xD0, blue 0x6F.
QColor FromColorRef(COLORREF c) { return QColor(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF); }

// Japanese text takes the Japanese face.
bool HasWideCharacters(const std::string& name)
{
    // The cast matters where char is signed, as such bytes would be negative there. Any byte
    // outside ASCII counts, so an accented letter is enough.
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void DrawEdge(QPainter& p, const QRect& r, bool raised)
{
    if (raised)
        suite::DrawEdge(p, r, kBinHighlight, kBinShadow);
    else
        suite::DrawEdge(p, r, kBinShadow, kBinHighlight);
}

} // namespace

// A null host is replaced by defaultHost_, so the other methods call host_ without testing it. A
// host passed in is not owned and must outlive the window.
ClipBinWindow::ClipBinWindow(QWidget* parent, ClipBinHost* host)
    : QWidget(parent), host_(host ? host : &defaultHost_), memory_(KdvGetCommonMem()),
      m_reader(std::make_unique<CAVIThread>())
{
    setObjectName("ThumbnailPnl");
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_reader->SetMute(TRUE);
    format_.pal = (KdvGetAdjustment(kAdjustVideoStandard) & 0xFFFF) != 0;
    format_.dvcpro = KdvGetAdjustment(kAdjustDvFormat) == 258;
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setRange(0, 0);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int row) { ScrollTo(row); });
    // Comes last because it needs format_.pal for the metrics and the scroll bar for the layout.
    // It also writes the value just read back to the profile.
    SetSmallThumbnails(GetPrivateProfileInt("Config", "ThumbnailSmallDsp", 0, kEditorProfile) != 0);
}

// The timer that would clear the drag flag dies with the window, so the flag is cleared here.
ClipBinWindow::~ClipBinWindow()
{
    items_.clear();
    if (memory_.Valid())
        memory_.Store(KOVA_DRAG_FLAG, 0);
}

// The metrics must be renewed before RecalcLayout, which works out columns and rows from them.
void ClipBinWindow::SetSmallThumbnails(bool small)
{
    small_ = small;
    metrics_ = BinMetrics::For(small, format_.pal);
    WritePrivateProfileString("Config", "ThumbnailSmallDsp", small ? "1" : "0", kEditorProfile);
    RecalcLayout(false);
}

// Call this after any change to the item count, window size or metrics; toEnd asks for the last
// rows instead of the current first row.
void ClipBinWindow::RecalcLayout(bool toEnd)
{
    const int barWidth = m_scrollBar->sizeHint().width();
    layout_ =
        LayoutBin(metrics_, width(), height(), barWidth, static_cast<int>(items_.size()), layout_.firstRow, toEnd);
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    // A new range or value would emit valueChanged and run ScrollTo in the middle of this update.
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setRange(0, layout_.maxFirstRow);
    m_scrollBar->setPageStep(layout_.visibleRows);
    m_scrollBar->setValue(layout_.firstRow);
    update();
}

// Reached from the scroll bar and from AutoScroll. In the second case the bar must follow, with
// its signal blocked so that it doesn't call back.
void ClipBinWindow::ScrollTo(int row)
{
    row = std::clamp(row, 0, layout_.maxFirstRow);
    if (row == layout_.firstRow)
        return;
    layout_.firstRow = row;
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setValue(row);
    update();
}

void ClipBinWindow::resizeEvent(QResizeEvent*) { RecalcLayout(false); }

void ClipBinWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // WA_OpaquePaintEvent keeps Qt from erasing the background, so the whole area has to be filled
    // here, even while a project is loading.
    p.fillRect(rect(), kBinFace);
    if (host_->Loading())
        return;
    const int first = layout_.firstRow * layout_.columns;
    for (int position = 0; first + position < static_cast<int>(items_.size()); ++position) {
        const QPoint o = CellOrigin(metrics_, layout_, position);
        // Positions run row by row downwards, so nothing after the first cell below the window can
        // be visible.
        if (o.y() > height())
            break;
        DrawItem(p, *items_[first + position], o);
    }
    if (!m_selRect.isEmpty()) {
        // Only the frame looks inverted: the picture is drawn again.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // XOR with white inverts each channel: the face's 192 becomes 63.
        p.fillRect(m_selRect, Qt::white);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The selection is kept as a rectangle, so its item is found again through the centre. A
        // WAVE item has no picture to redraw and stays inverted.
        const int index = BinHitTest(metrics_, layout_, static_cast<int>(items_.size()), m_selRect.center(), height());
        if (index >= 0 && items_[index]->kind != kClipKindWave)
            p.drawImage(m_selRect.topLeft() + QPoint(6, 6), small_ ? items_[index]->small : items_[index]->large);
    }
}

void ClipBinWindow::DrawItem(QPainter& p, const BinItem& item, QPoint o)
{
    const QRect frame = metrics_.FrameRect(o.x(), o.y());
    const QRect picture = metrics_.PictureRect(o.x(), o.y());
    const QRect label = metrics_.LabelRect(o.x(), o.y());
    const QColor labelColor = FromColorRef(LabelColor(item.kind, item.audioRate, kBinFaceRef));
    const QRect image(o + QPoint(6, 6), QSize(metrics_.imageWidth, metrics_.imageHeight));
    if (item.kind == kClipKindWave) {
        p.fillRect(image, kBinFace);
        const QIcon icon = style()->standardIcon(QStyle::SP_MediaVolume);
        p.drawPixmap(QRect(image.center() - QPoint(15, 15), QSize(32, 32)), icon.pixmap(32, 32));
    } else {
        p.drawImage(image, small_ ? item.small : item.large);
    }
    p.fillRect(label, labelColor);
    DrawEdge(p, label, false);

    const bool japanese = HasWideCharacters(item.name);
    QFont font(japanese ? "ＭＳ Ｐゴシック" : "Arial");
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(item.reference ? Qt::white : Qt::black);
    const QRect text = small_ ? label.adjusted(3, 0, -3, 0) : label;
    const int align = (small_ ? Qt::AlignLeft : Qt::AlignHCenter) | (japanese ? Qt::AlignVCenter : Qt::AlignBottom);
    p.drawText(text, align | Qt::TextSingleLine, QString::fromStdString(LabelText(item.kind, item.name)));
    DrawEdge(p, frame, true);
    DrawEdge(p, picture, false);
}

// Sets the item that the context commands such as ShowClipProperties work on. A point beside the
// items stores -1 and leaves nothing selected.
bool ClipBinWindow::SelectAt(QPoint point)
{
    ClearSelection();
    QRect cell;
    contextIndex_ = BinHitTest(metrics_, layout_, static_cast<int>(items_.size()), point, height(), &cell);
    if (contextIndex_ < 0)
        return false;
    m_selRect = cell;
    update();
    return true;
}

void ClipBinWindow::ClearSelection()
{
    if (m_selRect.isEmpty())
        return;
    m_selRect = QRect();
    update();
}

void ClipBinWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    QRect cell;
    const int index =
        BinHitTest(metrics_, layout_, static_cast<int>(items_.size()), event->position().toPoint(), height(), &cell);
    if (index < 0)
        return QWidget::mousePressEvent(event);
    pressIndex_ = index;
    pressPoint_ = event->position().toPoint();
    pressHeld_ = true;
    m_selRect = cell;
    update();
}

void ClipBinWindow::mouseMoveEvent(QMouseEvent* event)
{
    // The drag starts when the mouse leaves the bin with the button held;
    // an earlier drag that a target took leaves nothing in its way.
    if ((event->buttons() & Qt::LeftButton) && pressHeld_ && !rect().contains(event->position().toPoint())) {
        // Cleared before the drag, because exec runs its own event loop and the button's release
        // goes to the drag rather than to mouseReleaseEvent.
        pressHeld_ = false;
        StartDrag(pressIndex_);
    }
}

void ClipBinWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressHeld_)
        return QWidget::mouseReleaseEvent(event);
    // A click: as a drag that ended where it began.
    pressHeld_ = false;
    ClearSelection();
}

// The returned data belongs to the caller, and StartDrag hands it to the QDrag. The index must be
// valid, as it isn't checked here.
QMimeData* ClipBinWindow::BeginDrag(int index)
{
    BinItem& item = *items_[index];
    // CellOrigin counts from the first visible row: with 4 columns and first row 1, item 5 is at
    // position 1. Two pixels inward lies within the cell.
    SelectAt(CellOrigin(metrics_, layout_, index - layout_.firstRow * layout_.columns) + QPoint(2, 2));
    m_topHits = m_bottomHits = 0;
    // The editors and siblings that take the drop read the clip's in and
    // out from the link header while the flag is set.
    if (memory_.Valid()) {
        memory_.Store(KOVA_DRAG_FLAG, 1);
        memory_.SetHeaderClip({item.path, item.in, item.out, 0});
    }
    m_dragItem = &item;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(item.path))});
    data->setData(kBinDragFormat, QByteArray::number(index));
    return data;
}

void ClipBinWindow::EndDrag(bool dropped)
{
    if (!dropped)
        m_dragItem = nullptr;
    ClearSelection();
    // A timer left from an earlier drag is stopped so that the full second counts from the latest
    // end.
    if (m_dragTimer)
        killTimer(m_dragTimer);
    // The flag outlives the drag for a while, giving a target in another process time to read the
    // clip after the drop.
    m_dragTimer = startTimer(kDragEndMs);
}

void ClipBinWindow::StartDrag(int index)
{
    auto* drag = new QDrag(this);
    drag->setMimeData(BeginDrag(index));
    // exec blocks until the drag is over; IgnoreAction means that no target took it.
    EndDrag(drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) != Qt::IgnoreAction);
}

void ClipBinWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_dragTimer)
        return QWidget::timerEvent(event);
    if (memory_.Valid())
        memory_.Store(KOVA_DRAG_FLAG, 0);
    killTimer(m_dragTimer);
    m_dragTimer = 0;
}

void ClipBinWindow::AutoScroll(QPoint point)
{
    // Near the top or bottom edge the bin scrolls after a short hold.
    const bool top = point.y()<8, bottom = point.y()> height() - 10;
    // These count successive move events, not time: the 11th in the strip scrolls, and since the
    // count stays at 11, each further one scrolls another row. Leaving the strip resets it.
    m_topHits = top ? std::min(m_topHits + 1, 11) : 0;
    m_bottomHits = bottom ? std::min(m_bottomHits + 1, 11) : 0;
    const int row = layout_.firstRow + (m_topHits >= 11 ? -1 : m_bottomHits >= 11 ? 1 : 0);
    if (row != layout_.firstRow && row >= 0 && row <= layout_.maxFirstRow) {
        // m_selRect is in window coordinates and would mark a different item once the rows have
        // moved.
        ClearSelection();
        ScrollTo(row);
    }
}

void ClipBinWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Checking the source as well as the format keeps out items dragged from another bin window.
    if (event->mimeData()->hasFormat(kBinDragFormat) && event->source() == this)
        event->acceptProposedAction();
}

void ClipBinWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_dragItem)
        AutoScroll(event->position().toPoint());
    event->acceptProposedAction();
}

void ClipBinWindow::dropEvent(QDropEvent* event)
{
    DropOnBin(event->position().toPoint());
    event->acceptProposedAction();
}

// Moves the item at pressIndex_ to the target's place. MoveBinItem refuses a drop beside the items
// or onto the item itself, and then neither the link nor the host hears of it.
void ClipBinWindow::DropOnBin(QPoint point)
{
    if (items_.size() < 2)
        return;
    m_dragItem = nullptr;
    const int target = BinHitTest(metrics_, layout_, static_cast<int>(items_.size()), point, height());
    if (!MoveBinItem(items_, pressIndex_, target))
        return;
    RecalcLayout(false);
    if (SiblingLink* link = host_->Link())
        link->RecordsMoved(kClipBin, static_cast<DWORD>(target), static_cast<DWORD>(pressIndex_));
    m_selRect = QRect();
    host_->MarkModified();
    update();
}

void ClipBinWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index =
        BinHitTest(metrics_, layout_, static_cast<int>(items_.size()), event->position().toPoint(), height());
    // The press before the double click stored an index; it is dropped so that it can't serve a
    // later move.
    pressIndex_ = -1;
    if (index >= 0)
        OpenClip(index);
    else
        AddClipsFromDialog();
}

} // namespace koedit
