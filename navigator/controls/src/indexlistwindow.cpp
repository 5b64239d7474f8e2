#include "navicontrols/indexlistwindow.h"

#include "navicontrols/dvframeinfo.h"
#include "tapeindex/recdate.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace navi {

namespace {

enum Kind {
    kNumber = 0,
    kThumb = 1,
    kStacked = 2,
    kIn = 3,
    kOut = 4,
    kDuration = 5,
    kDate2 = 7,
    kDate1 = 8,
    kComment = 9
};

constexpr int kMaxScreenLines = 5;
constexpr int kWheelStep = 61;

QString Tc(const CTimeCode& tc, bool dropFrame) { return QString::fromStdString(TimecodeText(tc, dropFrame)); }

} // namespace

std::vector<IndexColumn> IndexColumns(bool thumbnails)
{
    if (thumbnails)
        return {{"No", 40, kNumber},
                {"Contents", 80, kThumb},
                {"TimeCode", 120, kStacked},
                {"RecTime", 90, kDate2},
                {"Comment", 120, kComment}};
    return {{"No", 40, kNumber},         {"In", 80, kIn},          {"Out", 80, kOut},
            {"Duration", 80, kDuration}, {"RecTime", 140, kDate1}, {"Comment", 120, kComment}};
}

std::vector<QString> WrapComment(const QString& comment, const QFontMetrics& metrics, int width, int maxLines)
{
    std::vector<QString> lines;
    if (width <= 8)
        return lines;
    QString line;
    for (const QChar c : comment) {
        if (!line.isEmpty() && metrics.horizontalAdvance(line + c) > width) {
            lines.push_back(line);
            line.clear();
            if (static_cast<int>(lines.size()) == maxLines)
                return lines;
        }
        line += c;
    }
    if (!line.isEmpty())
        lines.push_back(line);
    return lines;
}

IndexListWindow::IndexListWindow(QWidget* parent, IndexListModel& model) : QWidget(parent), model_(model)
{
    font_ = QFont("Arial");
    font_.setPointSize(9);
    setAutoFillBackground(false);
    vertical_ = new QScrollBar(Qt::Vertical, this);
    vertical_->setSingleStep(76);
    connect(vertical_, &QScrollBar::valueChanged, this, [this](int value) {
        if (value != scroll_)
            ScrollTo(value);
    });
}

int IndexListWindow::HeaderHeight() const { return QFontMetrics(font_).height() + 4; }

void IndexListWindow::SetThumbnailMode(bool shown)
{
    thumbnails_ = shown;
    Relayout();
    if (notify)
        notify(kListRefresh, nullptr);
}

void IndexListWindow::SetDropFrame(bool on)
{
    dropFrame_ = on;
    update();
}

void IndexListWindow::Relayout()
{
    for (int i = 0; i < model_.Count(); ++i)
        model_.RowAt(i)->top = 1 + i * (RowHeight() + 1);
    ScrollTo(scroll_);
    update();
}

void IndexListWindow::RefreshRow(IndexListItem* row)
{
    model_.Refresh(row);
    cache_.erase(row);
    update();
}

int IndexListWindow::ContentHeight() const { return model_.Count() ? model_.Count() * (RowHeight() + 1) + 1 : 0; }

void IndexListWindow::ScrollTo(int offset)
{
    const int visible = height() - HeaderHeight();
    const int maximum = std::max(0, ContentHeight() - visible);
    scroll_ = std::clamp(offset, 0, maximum);
    const QSignalBlocker quiet(vertical_);
    vertical_->setRange(0, maximum);
    vertical_->setPageStep(std::max(1, visible));
    vertical_->setValue(scroll_);
    vertical_->setVisible(maximum > 0);
    update();
}

// The contents move toward the target in steps, each drawn.
void IndexListWindow::SmoothScrollTo(int offset, int divisor)
{
    const int maximum = std::max(0, ContentHeight() - (height() - HeaderHeight()));
    for (int at : ScrollSteps(scroll_, std::clamp(offset, 0, maximum), divisor)) {
        ScrollTo(at);
        repaint();
    }
}

void IndexListWindow::EnsureVisible(IndexListItem* row)
{
    if (model_.IndexOf(row) >= 0)
        SmoothScrollTo(row->top - 1, 16);
}

bool IndexListWindow::HandleWheel(const QPoint& global, int delta)
{
    if (!rect().contains(mapFromGlobal(global)))
        return false;
    if (model_.Count() == 0)
        return true;
    const int n = delta / 120;
    SmoothScrollTo(scroll_ - kWheelStep * n * std::abs(n) * std::abs(n) * std::abs(n), 8);
    return true;
}

const IndexRowData& IndexListWindow::Data(IndexListItem* row)
{
    auto it = cache_.find(row);
    if (it == cache_.end() || !row->fetched) {
        IndexRowData data = request ? request(row->entry) : IndexRowData{};
        it = cache_.insert_or_assign(row, std::move(data)).first;
        row->fetched = true;
    }
    return it->second;
}

IndexListItem* IndexListWindow::RowAtPoint(const QPoint& p) const
{
    const int y = p.y() - HeaderHeight() + scroll_;
    for (int i = 0; i < model_.Count(); ++i) {
        IndexListItem* row = model_.RowAt(i);
        if (y >= row->top && y < row->top + RowHeight())
            return row;
    }
    return nullptr;
}

void IndexListWindow::DrawCell(QPainter& p, const IndexColumn& column, const QRect& cell, IndexListItem* row)
{
    const bool selected = row->selected;
    const QColor text = selected ? palette().color(QPalette::HighlightedText) : QColor(Qt::black);
    p.fillRect(cell, selected ? palette().color(QPalette::Highlight) : QColor(Qt::white));
    p.setPen(text);
    const IndexRowData& d = Data(row);
    const QRect inner = cell.adjusted(8, 0, 0, 0);
    switch (column.kind) {
    case kNumber:
        p.drawText(cell.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(row->index + 1));
        break;
    case kThumb:
        if (d.thumbnail.isNull())
            p.drawText(cell.topLeft() + QPoint(4, 4 + p.fontMetrics().ascent()), "Now Loading...");
        else
            p.drawImage(cell.topLeft(), d.thumbnail);
        break;
    case kStacked: {
        const QString lines = "In: " + Tc(d.in, dropFrame_) + "\nOut: " + Tc(d.out, dropFrame_) + "\n( " +
                              (d.duration ? Tc(*d.duration, dropFrame_) : QString()) + " )";
        p.drawText(cell.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, lines);
        break;
    }
    case kIn: p.drawText(inner, Qt::AlignVCenter, Tc(d.in, dropFrame_)); break;
    case kOut: p.drawText(inner, Qt::AlignVCenter, Tc(d.out, dropFrame_)); break;
    case kDuration:
        if (d.duration)
            p.drawText(inner, Qt::AlignVCenter, Tc(*d.duration, dropFrame_));
        break;
    case kDate2:
        if (d.recordingTime)
            p.drawText(cell.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromStdString(tapeindex::DateText(*d.recordingTime) + "\n" +
                                              tapeindex::TimeText(*d.recordingTime)));
        break;
    case kDate1:
        if (d.recordingTime)
            p.drawText(inner, Qt::AlignVCenter,
                       QString::fromStdString(tapeindex::DateText(*d.recordingTime) + "  " +
                                              tapeindex::TimeText(*d.recordingTime)));
        break;
    case kComment: {
        std::vector<QString> lines =
            WrapComment(QString::fromStdString(d.comment), p.fontMetrics(), column.width - 16, kMaxScreenLines);
        const int fit = std::max(1, cell.height() / p.fontMetrics().height());
        if (static_cast<int>(lines.size()) > fit) {
            lines.resize(static_cast<std::size_t>(fit));
            lines.back() += "...";
        }
        QStringList joined;
        for (const QString& l : lines)
            joined << l;
        p.drawText(inner, Qt::AlignVCenter, joined.join('\n'));
        break;
    }
    default: break;
    }
    if (thumbnails_ && column.kind != kThumb) {
        p.setPen(palette().color(QPalette::Button));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
    }
}

void IndexListWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    p.fillRect(rect(), Qt::white);
    const std::vector<IndexColumn> columns = IndexColumns(thumbnails_);
    const int header = HeaderHeight();
    p.save();
    p.setClipRect(0, header, width(), height() - header);
    for (int i = 0; i < model_.Count(); ++i) {
        IndexListItem* row = model_.RowAt(i);
        const int y = header + row->top - scroll_;
        if (y + RowHeight() < header || y > height())
            continue;
        int x = 0;
        for (const IndexColumn& column : columns) {
            DrawCell(p, column, QRect(x, y, column.width, RowHeight()), row);
            x += column.width;
        }
    }
    // The drop mark: the separator above the row the drag would land before.
    if (dragSource_ && (dropMark_ || dropAtEnd_)) {
        const int top = dropMark_ ? dropMark_->top - 1 : ContentHeight() - 1;
        p.fillRect(0, header + top - scroll_, width(), 1, palette().color(QPalette::Highlight));
    }
    p.restore();
    int x = 0;
    for (const IndexColumn& column : columns) {
        const QRect cell(x, 0, column.width, header);
        p.fillRect(cell, palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(cell.adjusted(4, 0, 0, 0), Qt::AlignVCenter, column.title);
        x += column.width;
    }
    p.fillRect(x, 0, width() - x, header, palette().color(QPalette::Button));
}

void IndexListWindow::mousePressEvent(QMouseEvent* event)
{
    IndexListItem* row = RowAtPoint(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // An unselected row under the pointer becomes current first.
        if (row && !row->selected) {
            model_.SetCurrent(row);
            update();
            if (notify)
                notify(kListSelection, row);
        }
        if (QMenu* menu = contextMenu ? contextMenu() : nullptr)
            menu->popup(event->globalPosition().toPoint());
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((mods & Qt::ControlModifier) && row) {
        model_.ToggleSelect(row);
    } else if ((mods & Qt::ShiftModifier) && row) {
        model_.SelectRange(row);
    } else {
        pendingDeselect_ = row && row->selected && model_.Selection().size() == 1;
        if (!pendingDeselect_)
            model_.SetCurrent(row);
        model_.SetAnchor(row);
        dragSource_ = row;
    }
    update();
    if (notify) {
        notify(kListSelection, model_.Current());
        notify(kListRefresh, nullptr);
    }
}

void IndexListWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragSource_)
        return;
    const QPoint p = event->position().toPoint();
    IndexListItem* over = RowAtPoint(p);
    // In a row's lower half the mark goes to the row after it.
    IndexListItem* mark = over;
    dropAtEnd_ = false;
    if (over && p.y() - HeaderHeight() + scroll_ >= over->top + RowHeight() / 2) {
        mark = model_.RowAt(over->index + 1);
        dropAtEnd_ = mark == nullptr;
    }
    if (mark == dragSource_ || (mark && mark->index == dragSource_->index + 1))
        mark = nullptr;
    dropMark_ = mark;
    update();
}

void IndexListWindow::mouseReleaseEvent(QMouseEvent* event)
{
    IndexListItem* source = std::exchange(dragSource_, nullptr);
    IndexListItem* mark = std::exchange(dropMark_, nullptr);
    const bool atEnd = std::exchange(dropAtEnd_, false);
    IndexListItem* over = RowAtPoint(event->position().toPoint());
    if (source && over && over != source && (mark || atEnd)) {
        model_.MoveRow(source, atEnd ? model_.Count() : mark->index);
        Relayout();
        if (notify) {
            notify(kListRefresh, nullptr);
            notify(kListRowsMoved, nullptr);
        }
        return;
    }
    if (source && over == source && pendingDeselect_) {
        QTimer::singleShot(QApplication::doubleClickInterval(), this, [this] {
            if (!std::exchange(pendingDeselect_, false))
                return;
            model_.SetCurrent(nullptr);
            update();
            if (notify)
                notify(kListRefresh, nullptr);
        });
        return;
    }
    update();
    if (notify && source)
        notify(kListRefresh, nullptr);
}

void IndexListWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    pendingDeselect_ = false;
    const QPoint p = event->position().toPoint();
    const std::vector<IndexColumn> columns = IndexColumns(thumbnails_);
    int lastStart = 0;
    for (std::size_t i = 0; i + 1 < columns.size(); ++i)
        lastStart += columns[i].width;
    const bool inComment = p.x() >= lastStart && p.x() < lastStart + columns.back().width;
    if (notify)
        notify(inComment ? kListDoubleClickComment : kListDoubleClick, RowAtPoint(p));
}

void IndexListWindow::resizeEvent(QResizeEvent*)
{
    const int barWidth = vertical_->sizeHint().width();
    vertical_->setGeometry(width() - barWidth, HeaderHeight(), barWidth, std::max(0, height() - HeaderHeight()));
    Relayout();
}

} // namespace navi
