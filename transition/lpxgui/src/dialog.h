// LpxGui's dialogs on Qt: a dialog is built from a module's template, finds
// its controls by id and turns their signals into the window messages its
// procedure expects.
#pragma once

#include <QPixmap>
#include <QString>

#include <functional>
#include <map>

#include "lpxgui.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class QTabBar;
class QToolButton;

namespace lpxgui {

// ---- Resources

using ui::JapaneseTexts;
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

// ---- Controls: the framework's common controls

using ui::EditControl;
using ui::FrameControl;
using ui::ListControl;
using ui::OwnerDrawControl;
using ui::SpinControl;
using ui::TabControl;

// ---- Dialogs

// A dialog of the framework whose messages go to a dialog procedure,
// holding the parameter lock.
class DialogWindow : public ui::Dialog {
public:
    // A top-level dialog (parent null or an owner window) or a child dialog
    // inside parent. WM_INITDIALOG is sent by Start.
    DialogWindow(QWidget *parent, bool child, const LpxModule *module, const LpxDialogTemplate &dialogTemplate,
                 LpxDlgProc procedure, LPARAM parameter);
    ~DialogWindow() override;

    // The dialog a window handle stands for; null for other windows.
    static DialogWindow *From(LpxWnd window);

    const LpxModule *module() const { return module_; }
    void Start() { Dialog::Start(parameter_); }

    // The page created before this one on the same tab control.
    QWidget *previousPage = nullptr;

protected:
    INT_PTR Message(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    const LpxModule *module_;
    LpxDlgProc procedure_;
    LPARAM parameter_;
};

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
