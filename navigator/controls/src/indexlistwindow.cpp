#include "navicontrols/indexlistwindow.h"

#include "navicontrols/dvframeinfo.h"
#include "suite/recdate.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>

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
constexpr int kLineStepX = 210;
constexpr int kLineStepY = 76;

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

IndexListWindow::IndexListWindow(QWidget* parent, IndexListModel& model)
    : QWidget(parent), model_(model), columns_(IndexColumns(true))
{
    font_ = QFont("Arial");
    font_.setPointSize(9);
    setAutoFillBackground(false);
    headerItems_ = new QStandardItemModel(this);
    header_ = new QHeaderView(Qt::Horizontal, this);
    header_->setModel(headerItems_);
    header_->setSectionsClickable(false);
    header_->setStretchLastSection(false);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setMinimumSectionSize(0);
    header_->setFixedHeight(HeaderHeight());
    SyncHeader();
    // A column dragged wider or narrower: the rows are measured again.
    connect(header_, &QHeaderView::sectionResized, this, [this](int index, int, int size) {
        if (index < static_cast<int>(columns_.size()) && columns_[static_cast<std::size_t>(index)].width != size) {
            columns_[static_cast<std::size_t>(index)].width = size;
            Relayout();
        }
    });
    vertical_ = new QScrollBar(Qt::Vertical, this);
    vertical_->setSingleStep(kLineStepY);
    connect(vertical_, &QScrollBar::valueChanged, this, [this](int value) {
        if (value != scroll_)
            ScrollTo(value);
    });
    horizontal_ = new QScrollBar(Qt::Horizontal, this);
    horizontal_->setSingleStep(kLineStepX);
    connect(horizontal_, &QScrollBar::valueChanged, this, [this](int value) {
        if (value != hscroll_)
            ScrollHorzTo(value);
    });
}

int IndexListWindow::HeaderHeight() const { return QFontMetrics(font_).height() + 4; }

void IndexListWindow::SyncHeader()
{
    const QSignalBlocker quiet(header_);
    headerItems_->setColumnCount(static_cast<int>(columns_.size()));
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const int section = static_cast<int>(i);
        headerItems_->setHeaderData(section, Qt::Horizontal, QString(columns_[i].title));
        header_->resizeSection(section, columns_[i].width);
    }
}

void IndexListWindow::SetThumbnailMode(bool shown)
{
    // The columns both modes show keep the width they were given.
    std::vector<IndexColumn> next = IndexColumns(shown);
    for (IndexColumn& column : next)
        for (const IndexColumn& old : columns_)
            if (old.kind == column.kind)
                column.width = old.width;
    columns_ = std::move(next);
    thumbnails_ = shown;
    SyncHeader();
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
    PlaceBars();
    ScrollTo(scroll_);
    ScrollHorzTo(hscroll_);
    update();
}

void IndexListWindow::RefreshRow(IndexListItem* row)
{
    model_.Refresh(row);
    cache_.erase(row);
    update();
}

const IndexRowData* IndexListWindow::Drawn(const IndexListItem* row) const
{
    const auto it = cache_.find(row);
    return it != cache_.end() && row->fetched ? &it->second : nullptr;
}

int IndexListWindow::ContentHeight() const { return model_.Count() ? model_.Count() * (RowHeight() + 1) + 1 : 0; }

int IndexListWindow::ContentWidth() const
{
    int sum = 0;
    for (const IndexColumn& column : columns_)
        sum += column.width;
    return sum;
}

// Each bar shows only when its contents do not fit, the other bar taken off.
void IndexListWindow::PlaceBars()
{
    const int barWidth = vertical_->sizeHint().width(), barHeight = horizontal_->sizeHint().height();
    const int rowsHeight = height() - HeaderHeight();
    bool horizontal = ContentWidth() > width();
    const bool vertical = ContentHeight() > rowsHeight - (horizontal ? barHeight : 0);
    horizontal = ContentWidth() > width() - (vertical ? barWidth : 0);
    vertical_->setVisible(vertical);
    horizontal_->setVisible(horizontal);
    visible_ = QSize(width() - (vertical ? barWidth : 0), std::max(0, rowsHeight - (horizontal ? barHeight : 0)));
    header_->setGeometry(0, 0, width(), HeaderHeight());
    vertical_->setGeometry(visible_.width(), HeaderHeight(), barWidth, visible_.height());
    horizontal_->setGeometry(0, height() - barHeight, visible_.width(), barHeight);
}

void IndexListWindow::ScrollTo(int offset)
{
    const int maximum = std::max(0, ContentHeight() - visible_.height());
    scroll_ = std::clamp(offset, 0, maximum);
    const QSignalBlocker quiet(vertical_);
    vertical_->setRange(0, maximum);
    vertical_->setPageStep(std::max(1, visible_.height()));
    vertical_->setValue(scroll_);
    update();
}

void IndexListWindow::ScrollHorzTo(int offset)
{
    const int maximum = std::max(0, ContentWidth() - visible_.width());
    hscroll_ = std::clamp(offset, 0, maximum);
    const QSignalBlocker quiet(horizontal_);
    horizontal_->setRange(0, maximum);
    horizontal_->setPageStep(std::max(1, std::min(visible_.width(), ContentWidth())));
    horizontal_->setValue(hscroll_);
    header_->setOffset(hscroll_);
    update();
}

// The contents move toward the target in steps, each drawn.
void IndexListWindow::SmoothScrollTo(int offset, int divisor)
{
    const int maximum = std::max(0, ContentHeight() - visible_.height());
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
    const int header = HeaderHeight();
    p.setClipRect(0, header, visible_.width(), visible_.height());
    for (int i = 0; i < model_.Count(); ++i) {
        IndexListItem* row = model_.RowAt(i);
        const int y = header + row->top - scroll_;
        if (y + RowHeight() < header || y > height())
            continue;
        int x = -hscroll_;
        for (const IndexColumn& column : columns_) {
            if (x + column.width > 0 && x < visible_.width())
                DrawCell(p, column, QRect(x, y, column.width, RowHeight()), row);
            x += column.width;
        }
    }
    // The drop mark: the separator above the row the drag would land before.
    if (dragSource_ && (dropMark_ || dropAtEnd_)) {
        const int top = dropMark_ ? dropMark_->top - 1 : ContentHeight() - 1;
        p.fillRect(0, header + top - scroll_, width(), 1, palette().color(QPalette::Highlight));
    }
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
    const int x = p.x() + hscroll_;
    const int lastStart = ContentWidth() - columns_.back().width;
    const bool inComment = x >= lastStart && x < lastStart + columns_.back().width;
    if (notify)
        notify(inComment ? kListDoubleClickComment : kListDoubleClick, RowAtPoint(p));
}

void IndexListWindow::resizeEvent(QResizeEvent*) { Relayout(); }

} // namespace navi
