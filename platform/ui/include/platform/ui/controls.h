// The common controls the programs use, with the rules of the originals:
// spin arrows with acceleration, edits that report losing the focus, tab
// rows, list boxes, list views, sunken picture frames, owner-drawn areas and
// trackbars with a selection range.
#pragma once

#include "platform/ui/commands.h"
#include "platform/window.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTreeWidget>

#include <functional>

class QTabBar;
class QToolButton;

namespace ui {

// Up and down arrows that move a position within a range; each move is
// reported with the new position. Holding an arrow (or the buddy edit's
// arrow key) steps by the acceleration table's increment for the time held.
class SpinControl : public QWidget {
public:
    SpinControl(QWidget* parent, int buddyId);

    void SetRange(int minimum, int maximum);
    void SetPosition(int position);
    void SetAcceleration(const SpinAcceleration& acceleration) { acceleration_ = acceleration; }
    int Position() const { return position_; }
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    int BuddyId() const { return buddyId_; }
    // One step up (direction 1) or down (-1) after the arrow was held heldMs.
    void StepHeld(int direction, long heldMs);

    bool numeric = false; // LpxGui's numeric edits keep their step here
    int step = 1;
    int decimals = 0;

    std::function<void(int position)> moved;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int delta);

    int minimum_ = 0, maximum_ = 100, position_ = 0;
    int buddyId_;
    SpinAcceleration acceleration_;
    QElapsedTimer held_;
    QToolButton *up_, *down_;
};

// A one-line edit. With a spin as its buddy, the Up and Down keys step it.
class EditControl : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    SpinControl* spin = nullptr;
    std::function<void()> lostFocus;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QElapsedTimer keyHeld_;
};

// A tab row over a pane; pages are the dialog's own children placed under
// the row. The page added last starts the chain of pages.
class TabControl : public QWidget {
public:
    explicit TabControl(QWidget* parent);
    QTabBar* bar() const { return bar_; }
    void Layout();
    QWidget* lastPage = nullptr;
    bool quiet = false; // selection changes made by the program are not notified

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabBar* bar_;
    QFrame* pane_;
};

class ListControl : public QListWidget {
public:
    using QListWidget::QListWidget;
    bool quiet = false;
};

// A list view in report form: rows of texts under column headers, each row
// with a 32-bit item value.
class ListView : public QTreeWidget {
public:
    explicit ListView(QWidget* parent);
    int InsertColumn(int column, const QString& title, int width);
    // Inserts at row (clamped to the end); returns the row.
    int InsertItem(int row, const QString& text, LPARAM data = 0);
    void SetItemText(int row, int column, const QString& text);
    QString ItemText(int row, int column) const;
    LPARAM ItemData(int row) const;
    int ItemCount() const { return topLevelItemCount(); }
    // The first selected row, -1 when none.
    int SelectedRow() const;
    void SelectRow(int row);
    void DeleteAllItems() { clear(); }
};

// A trackbar: ticks, line and page sizes and a selection range drawn along
// the groove. Moves are reported with the WM_HSCROLL code and position.
class Trackbar : public QSlider {
public:
    explicit Trackbar(QWidget* parent);
    void SetSelection(int start, int end);
    void ClearSelection() { SetSelection(0, -1); }
    int SelectionStart() const { return selStart_; }
    int SelectionEnd() const { return selEnd_; }
    void SetTickFrequency(int frequency) { setTickInterval(frequency); }
    std::function<void(WORD code, int position)> scrolled;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int selStart_ = 0, selEnd_ = -1;
};

// The position slider of a clip or a timeline as every application shows it:
// a frame a step, a tick and a page every 300 frames, empty until something
// opens. Tests find it by its name, "PositionSlider".
Trackbar* MakePositionSlider(QWidget* parent);

// A control whose mouse presses, moves and left-button releases go to its
// owner as those messages, at points of its client area.
template <class Base>
class MouseReporting : public Base {
public:
    using Base::Base;
    std::function<void(UINT message, QPoint client)> mouse;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
extern template class MouseReporting<QFrame>;
extern template class MouseReporting<QWidget>;

// A sunken frame, optionally showing a picture at (1, 1) of its client area;
// mouse presses, moves and releases are reported.
class FrameControl : public MouseReporting<QFrame> {
public:
    explicit FrameControl(QWidget* parent);
    void SetPicture(const QImage& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

// Painted by its owner, who also gets its mouse.
class OwnerDrawControl : public MouseReporting<QWidget> {
public:
    explicit OwnerDrawControl(QWidget* parent);
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The mouse message of a press: WM_RBUTTONDOWN or WM_LBUTTONDOWN.
UINT PressMessage(const QMouseEvent* event);
// A point as the low and high words of lParam.
LPARAM PointParam(QPoint p);

// Mouse capture: every mouse event goes to the widget until released.
void SetCapture(QWidget* widget);
void ReleaseCapture();
QWidget* GetCapture();

} // namespace ui
