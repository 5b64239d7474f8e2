// LpxGui's dialogs on Qt: a dialog is built from a module's template, finds
// its controls by id and turns their signals into the window messages its
// procedure expects.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QString>

#include <functional>
#include <map>

#include "lpxgui.h"

class QTabBar;
class QToolButton;

namespace lpxgui {

// ---- Resources

// Whether the module's Japanese texts are used: the default locale's language.
bool JapaneseTexts();
// String id of the module in the user's language; empty when it has none.
QString ModuleString(const LpxModule *module, int id);
// A string argument: with id -1 the pointer is the text (UTF-8), otherwise a module.
QString StringArgument(const void *moduleOrText, int id);
const LpxDialogTemplate *FindTemplate(const LpxModule *module, int id);
QPixmap ModuleIcon(const LpxModule *module, int id);
QPixmap ModuleBitmap(const LpxModule *module, int id);
// A text with at most count characters.
QString Clip(const QString &text, int count);

// ---- The parameter lock
//
// Dialog procedures run holding it, and the settings preview holds it while
// the plug-in renders: a render never sees a parameter block half changed by
// a control. A modal loop inside a procedure (a message box, a colour dialog,
// a nested dialog) lets it go until the loop ends, so the preview keeps running.
class ParameterSection {
public:
    ParameterSection();
    ~ParameterSection();
    ParameterSection(const ParameterSection &) = delete;
    ParameterSection &operator=(const ParameterSection &) = delete;
};

class ParameterRelease {
public:
    ParameterRelease();
    ~ParameterRelease();
    ParameterRelease(const ParameterRelease &) = delete;
    ParameterRelease &operator=(const ParameterRelease &) = delete;

private:
    int held_;
};

// ---- Controls that keep state of their own

// Up and down arrows that move a position within a range; the position is
// reported to the dialog as WM_VSCROLL. The user word of a numeric edit
// (step and decimals) lives here once ZrItemInitNumber has set it up.
class SpinControl : public QWidget {
public:
    SpinControl(QWidget *parent, int buddyId);

    void SetRange(int minimum, int maximum);
    void SetPosition(int position);
    int Position() const { return position_; }
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    int BuddyId() const { return buddyId_; }

    bool numeric = false; // set up by ZrItemInitNumber
    int step = 1;
    int decimals = 0;

    // Called with the new position after an arrow click.
    std::function<void(int)> moved;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Step(int delta);

    int minimum_ = 0, maximum_ = 100, position_ = 0;
    int buddyId_;
    QToolButton *up_, *down_;
};

// A one-line edit; a numeric edit's text points back to its spin.
class EditControl : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    SpinControl *spin = nullptr;
    std::function<void()> lostFocus;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// A tab row over a pane; pages are the dialog's own children placed under
// the row. The page added last starts the chain of pages.
class TabControl : public QWidget {
public:
    explicit TabControl(QWidget *parent);
    QTabBar *bar() const { return bar_; }
    // Places the tab row and the pane in the control.
    void Layout();
    QWidget *lastPage = nullptr;
    bool quiet = false; // selection changes made by the program are not notified

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QTabBar *bar_;
    QFrame *pane_;
};

class ListControl : public QListWidget {
public:
    using QListWidget::QListWidget;
    bool quiet = false;
};

// A sunken frame, optionally showing a picture at (1, 1) of its client area;
// mouse presses, moves and releases go to the dialog.
class FrameControl : public QFrame {
public:
    explicit FrameControl(QWidget *parent);
    void SetPicture(const QImage &picture);
    std::function<void(UINT message, QPoint client)> mouse;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage picture_;
};

// Painted by the dialog (WM_DRAWITEM); its mouse goes to the dialog too.
class OwnerDrawControl : public QWidget {
public:
    explicit OwnerDrawControl(QWidget *parent);
    std::function<void(QPainter &)> paint;
    std::function<void(UINT message, QPoint client)> mouse;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// ---- Dialogs

class DialogWindow : public QDialog {
public:
    // A top-level dialog (parent null or an owner window) or a child dialog
    // inside parent. WM_INITDIALOG is sent by Start.
    DialogWindow(QWidget *parent, bool child, const LpxModule *module, const LpxDialogTemplate &dialogTemplate,
                 LpxDlgProc procedure, LPARAM parameter);
    ~DialogWindow() override;

    // The dialog a window handle stands for; null for other windows.
    static DialogWindow *From(LpxWnd window);

    const LpxModule *module() const { return module_; }
    QWidget *Item(int id) const;
    INT_PTR Send(UINT message, WPARAM wParam, LPARAM lParam);
    void Start();

    // The page created before this one on the same tab control.
    QWidget *previousPage = nullptr;

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Build(const LpxDialogTemplate &dialogTemplate);
    void Command(int id, WORD notification, QWidget *control);

    const LpxModule *module_;
    LpxDlgProc procedure_;
    LPARAM parameter_;
    bool child_;
    bool shown_ = false;
    std::map<int, QWidget *> items_;
};

// WM_SHOWWINDOW reaches a dialog procedure when its window is first shown.
inline constexpr UINT WM_SHOWWINDOW = 0x0018;

// Modal dialog from a template: the result given to EndDialog (IDCANCEL when
// the template is missing).
int DialogBox(const LpxModule *module, int templateId, QWidget *owner, LpxDlgProc procedure, LPARAM parameter);
void EndDialog(LpxWnd dlg, int result);
// A child dialog of parent from a template, hidden, after WM_INITDIALOG.
DialogWindow *CreateChildDialog(QWidget *parent, const LpxModule *module, int templateId, LpxDlgProc procedure,
                                LPARAM parameter);

// LpxGui's own resources.
const LpxModule &LpxGuiModule();

} // namespace lpxgui
