// The common controls.
#include "platform/ui/controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace ui {

SpinControl::SpinControl(QWidget* parent, int buddyId) : QWidget(parent), buddyId_(buddyId)
{
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        connect(b, &QToolButton::pressed, this, [this] { held_.start(); });
    }
    connect(up_, &QToolButton::clicked, this, [this] { StepHeld(1, held_.isValid() ? held_.elapsed() : 0); });
    connect(down_, &QToolButton::clicked, this, [this] { StepHeld(-1, held_.isValid() ? held_.elapsed() : 0); });
}

void SpinControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

void SpinControl::SetRange(int minimum, int maximum)
{
    // Bounds given in reverse are swapped, and a position outside the new range is pulled in
    // without a call to moved.
    minimum_ = std::min(minimum, maximum);
    maximum_ = std::max(minimum, maximum);
    position_ = std::clamp(position_, minimum_, maximum_);
}

void SpinControl::SetPosition(int position)
{
    position_ = std::clamp(position, minimum_, maximum_);
}

void SpinControl::StepHeld(int direction, long heldMs)
{
    Step(direction * acceleration_.Increment(heldMs));
}

void SpinControl::Step(int delta)
{
    const int next = std::clamp(position_ + delta, minimum_, maximum_);
    // At an end of the range nothing changes, so moved is not called; SetPosition does not call it
    // either.
    if (next == position_)
        return;
    position_ = next;
    if (moved)
        moved(position_);
}

void EditControl::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (lostFocus)
        lostFocus();
}

void EditControl::keyPressEvent(QKeyEvent* event)
{
    // Up counts as +1 and Down as -1; other keys, or an edit without a spin control, keep the line
    // edit's own handling.
    const int direction = event->key() == Qt::Key_Up ? 1 : event->key() == Qt::Key_Down ? -1 : 0;
    if (!spin || direction == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Auto-repeat leaves the timer running, so elapsed() is the whole time the key has been down
    // and the step can grow with it; a fresh press starts again from 0.
    if (!event->isAutoRepeat() || !keyHeld_.isValid())
        keyHeld_.start();
    spin->StepHeld(direction, keyHeld_.elapsed());
}

TabControl::TabControl(QWidget* parent) : QWidget(parent)
{
    bar_ = new QTabBar(this);
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    pane_ = new QFrame(this);
    pane_->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    // Made after the bar, the pane would lie above it; lowered, it lets the bar cover the pixel
    // row they share.
    pane_->lower();
}

void TabControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void TabControl::Layout()
{
    const int row = bar_->sizeHint().height();
    bar_->setGeometry(0, 0, width(), row);
    // The pane starts one pixel inside the tab row: with a row of 24 and a height of 200 it begins
    // at 23 and is 177 high, ending at the bottom edge.
    pane_->setGeometry(0, row - 1, width(), height() - row + 1);
}

ListView::ListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    // A QTreeWidget starts with one column; at 0 the columns are just those InsertColumn adds.
    setColumnCount(0);
}

int ListView::InsertColumn(int column, const QString& title, int width)
{
    // setHeaderLabels writes the titles from column 0 on, so the old ones are gathered and the new
    // one put among them. Cells of existing rows do not move along, so columns belong in place
    // before the rows.
    QStringList titles;
    for (int i = 0; i < columnCount(); ++i)
        titles << headerItem()->text(i);
    column = std::clamp(column, 0, static_cast<int>(titles.size()));
    titles.insert(column, title);
    setColumnCount(static_cast<int>(titles.size()));
    setHeaderLabels(titles);
    setColumnWidth(column, width);
    return column;
}

int ListView::InsertItem(int row, const QString& text, LPARAM data)
{
    // A row past the end appends: 99 in a list of 3 becomes 3. The returned row is the one to use
    // with SetItemText.
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(data));
    insertTopLevelItem(row, item);
    return row;
}

void ListView::SetItemText(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setText(column, text);
}

QString ListView::ItemText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

LPARAM ListView::ItemData(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? static_cast<LPARAM>(item->data(0, Qt::UserRole).toLongLong()) : 0;
}

int ListView::SelectedRow() const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            return i;
    return -1;
}

void ListView::SelectRow(int row)
{
    clearSelection();
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        item->setSelected(true);
        setCurrentItem(item);
    }
}

Trackbar::Trackbar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::TicksBelow);
    // actionTriggered comes after sliderPosition() is adjusted but before value() follows, so the
    // new position is read from sliderPosition().
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        static const std::pair<int, WORD> codes[] = {
            {SliderSingleStepAdd, SB_LINERIGHT}, {SliderSingleStepSub, SB_LINELEFT}, {SliderPageStepAdd, SB_PAGERIGHT},
            {SliderPageStepSub, SB_PAGELEFT},    {SliderToMinimum, SB_LEFT},         {SliderToMaximum, SB_RIGHT},
            {SliderMove, SB_THUMBTRACK}};
        for (const auto& [kind, code] : codes)
            if (scrolled && kind == action)
                scrolled(code, sliderPosition());
    });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        if (scrolled)
            scrolled(SB_THUMBPOSITION, sliderPosition());
    });
}

Trackbar* MakePositionSlider(QWidget* parent)
{
    auto* slider = new Trackbar(parent);
    slider->setObjectName("PositionSlider");
    slider->setTickInterval(300);
    slider->setSingleStep(1);
    slider->setPageStep(300);
    slider->setRange(0, 0);
    return slider;
}

void Trackbar::SetSelection(int start, int end)
{
    selStart_ = start;
    selEnd_ = end;
    update();
}

void Trackbar::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    // An end before the start hides the selection, and an empty range must stop here because x()
    // divides by its length.
    if (selEnd_ < selStart_ || maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // Maps a value to a pixel: with a range of 0 to 3000 and a groove at 10, 200 wide, 1500 gives
    // 10 + 1500 * 200 / 3000 = 110. Values outside the range stick to its ends, and the long long
    // product keeps long ranges from overflowing int.
    const auto x = [&](int v) {
        return groove.left() + static_cast<int>(static_cast<long long>(std::clamp(v, minimum(), maximum()) - minimum()) *
                                                groove.width() / (maximum() - minimum()));
    };
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(x(selStart_), groove.center().y() - 2), QPoint(x(selEnd_), groove.center().y() + 2)),
                     palette().highlight());
}

FrameControl::FrameControl(QWidget* parent) : MouseReporting(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void FrameControl::SetPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void FrameControl::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft() + QPoint(1, 1), picture_);
}

namespace {

// Counted from inside the frame: with a border of 1, widget point (5, 7) becomes (4, 6). Points on
// the left or top border, or beyond it, are negative.
QPoint ClientPoint(const QWidget* w, const QMouseEvent* event)
{
    return event->position().toPoint() - w->contentsRect().topLeft();
}

QPointer<QWidget>& Captured()
{
    // A QPointer turns null when the widget is deleted, so a later release does not touch it.
    static QPointer<QWidget> captured;
    return captured;
}

} // namespace

UINT PressMessage(const QMouseEvent* event)
{
    return event->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
}

LPARAM PointParam(QPoint p)
{
    // x goes in the low word and y in the high word; -1 becomes 0xFFFF, so a receiver has to read
    // each word as signed.
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())));
}

template <class Base>
void MouseReporting<Base>::mousePressEvent(QMouseEvent* event)
{
    if (mouse)
        mouse(PressMessage(event), ClientPoint(this, event));
}

template <class Base>
void MouseReporting<Base>::mouseMoveEvent(QMouseEvent* event)
{
    if (mouse)
        mouse(WM_MOUSEMOVE, ClientPoint(this, event));
}

template <class Base>
void MouseReporting<Base>::mouseReleaseEvent(QMouseEvent* event)
{
    if (mouse && event->button() == Qt::LeftButton)
        mouse(WM_LBUTTONUP, ClientPoint(this, event));
}

// The member bodies are in this source file, so each base used elsewhere needs its instantiation
// here.
template class MouseReporting<QFrame>;
template class MouseReporting<QWidget>;

OwnerDrawControl::OwnerDrawControl(QWidget* parent) : MouseReporting(parent) {}

void OwnerDrawControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (paint)
        paint(painter);
}

void SetCapture(QWidget* widget)
{
    // One widget holds the capture at a time; a null widget just gives it up.
    ReleaseCapture();
    if (widget) {
        widget->grabMouse();
        Captured() = widget;
    }
}

void ReleaseCapture()
{
    if (QWidget* w = Captured())
        w->releaseMouse();
    Captured() = nullptr;
}

QWidget* GetCapture()
{
    return Captured();
}

} // namespace ui
