// Dialogs and property sheets built from control tables in code. A dialog
// finds its controls by id, and every control signal reaches it as the
// window message the control would send (a click as WM_COMMAND with
// BN_CLICKED, a text change as EN_CHANGE, a lost focus as EN_KILLFOCUS, a
// spin as WM_VSCROLL, a slider or trackbar as WM_HSCROLL), on the GUI thread.
#pragma once

#include "platform/dialogs.h" // IDOK, IDCANCEL
#include "platform/ui/controls.h"
#include "platform/ui/strings.h"
#include "platform/window.h"

#include <QDialog>

#include <map>
#include <vector>

class QPainter;
class QTabWidget;

// Control kinds of a template.
enum UiControlKind : int {
    UI_STATIC = 1, // a text
    UI_FRAME,      // a sunken frame: previews and placeholders
    UI_GROUP,      // a group box with its title
    UI_BUTTON,     // a push button
    UI_DEFBUTTON,  // the default push button
    UI_CHECK,      // a check box, toggled by a click
    UI_RADIO,      // a radio button; one of its group is checked by a click
    UI_PUSHRADIO,  // a radio button drawn as a push button
    UI_EDIT,       // a one-line edit
    UI_SPIN,       // up and down arrows beside the edit named by buddy
    UI_COMBO,      // a drop-down list
    UI_LIST,       // a list box
    UI_TAB,        // a tab control
    UI_SLIDER,     // a horizontal slider
    UI_PROGRESS,   // a progress bar
    UI_OWNERDRAW,  // drawn by the dialog (WM_DRAWITEM), which also gets its mouse messages
    UI_TRACKBAR,   // a trackbar with ticks and a selection range (WM_HSCROLL)
    UI_LISTVIEW,   // a list view in report form
};

inline constexpr DWORD UI_GROUPSTART = 0x1; // a radio button that starts a new group
inline constexpr DWORD UI_DISABLED = 0x2;   // starts disabled

struct UiControlTemplate {
    int kind;                // UiControlKind
    int id;                  // -1 for texts nobody addresses
    int x, y, width, height; // pixels within the dialog
    const char* text;        // nullptr: none
    const char* textJa;      // nullptr: text
    int buddy;               // UI_SPIN: the id of its edit; otherwise 0
    DWORD flags;             // UI_GROUPSTART, UI_DISABLED
};

struct UiDialogTemplate {
    int id;
    int width, height; // pixels
    const char* caption;
    const char* captionJa;
    const UiControlTemplate* controls;
    int controlCount;
};

// WM_NOTIFY's lParam.
struct UiNotifyHeader {
    QWidget* from;
    int id;
    int code;
};

// WM_DRAWITEM's lParam for an owner-drawn control: paint width x height.
struct UiDrawItem {
    int id;
    QWidget* control;
    QPainter* painter;
    int width;
    int height;
};

// WM_SHOWWINDOW reaches a dialog when its window is first shown.
inline constexpr UINT WM_SHOWWINDOW = 0x0018;

namespace ui {

// While window handles its WindowActivate event: the window that gave the
// activation up was one of its own (a child at any depth, which may be gone
// by now), as the activation message names the other window. Followed from
// the first dialog on.
bool ActivatedFromItsOwnWindow(const QWidget* window);

class Dialog : public QDialog {
public:
    // A top-level dialog (parent null or its owner) or a child dialog (a
    // page or panel) inside parent.
    Dialog(QWidget* parent, const UiDialogTemplate& dialogTemplate, bool child = false);
    ~Dialog() override;

    QWidget* Item(int id) const;
    template <class T>
    T* ItemAs(int id) const
    {
        return dynamic_cast<T*>(Item(id));
    }
    QString ItemText(int id) const;
    void SetItemText(int id, const QString& text);
    void EnableItem(int id, bool on);
    // The control with the keyboard focus; 0 when none of the table's has it.
    int FocusedItem() const;

    // Runs the dialog's message handling.
    INT_PTR Send(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_INITDIALOG with the creation parameter.
    void Start(LPARAM parameter = 0);
    // Start, then modal: IDOK, IDCANCEL or what EndDialog gave.
    int DoModal();
    void EndDialog(int result) { done(result); }
    bool IsChild() const { return child_; }

protected:
    // The default handling: WM_INITDIALOG runs OnInitDialog, WM_COMMAND
    // IDOK and IDCANCEL run OnOK and OnCancel, other commands OnCommand, and
    // WM_VSCROLL from a spin OnSpin with the spin's id and position.
    virtual INT_PTR Message(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnInitDialog() { return true; }
    virtual bool OnCommand(int /*id*/, int /*code*/) { return false; }
    virtual void OnSpin(int /*id*/, int /*position*/) {}
    virtual void OnOK() { done(IDOK); }
    virtual void OnCancel() { done(IDCANCEL); }

    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Build(const UiDialogTemplate& dialogTemplate);
    void Command(int id, WORD notification, QWidget* control);

    bool child_;
    bool shown_ = false;
    std::map<int, QWidget*> items_;
};

// A page of a property sheet: a child dialog with the sheet's steps.
class PropertyPage : public Dialog {
public:
    PropertyPage(const UiDialogTemplate& dialogTemplate) : Dialog(nullptr, dialogTemplate, true) {}
    // The page comes to the front; it may refuse to leave (false).
    virtual void OnSetActive() {}
    virtual bool OnKillActive() { return true; }
    // OK or Apply: the page takes its values.
    virtual void OnApply() {}
    // Cancel: the page puts its earlier values back.
    virtual void OnReset() {}
};

// Pages on tabs with OK, Cancel and Apply. The sheet owns its pages.
class PropertySheet : public QDialog {
public:
    PropertySheet(QWidget* parent, const QString& caption);
    void AddPage(PropertyPage* page, const QString& title);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    PropertyPage* Page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    int ActiveIndex() const;
    void SetActivePage(int index);
    // Takes the page at index off the sheet, which still owns it (it can be
    // added again); false when no page stands there.
    bool RemovePage(int index);
    // OK: every page applies and the sheet ends with IDOK. Apply: the same
    // without ending. Cancel: every page resets; IDCANCEL.
    void PressOK();
    void PressApply();
    void PressCancel();
    int DoModal() { return exec(); }

protected:
    void reject() override { PressCancel(); }

private:
    QTabWidget* tabs_;
    std::vector<PropertyPage*> pages_;
    int current_ = 0;
};

} // namespace ui
