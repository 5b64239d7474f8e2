// The application, its frame window, document and window-message plumbing:
// what single-document programs are built of. Menus, tool bars, status panes
// and accelerators come from tables in code; every command (menu, key, tool
// button, or a private WM_COMMAND number posted from a thread or another
// process) reaches the frame's OnCommand as one id and is routed to the
// command targets; the update step enables, checks and relabels the menus'
// and tool bars' entries.
#pragma once

#include "platform/qtwindow.h"
#include "platform/ui/activation.h"
#include "platform/ui/commands.h"
#include "platform/ui/recentfiles.h"
#include "platform/ui/strings.h"

#include <QEvent>
#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

class QKeyEvent;
class QLabel;
class QMenu;
class QMimeData;
class QToolBar;
class QWheelEvent;

// Menu tables, read like the original's menu templates: a UI_POPUP entry
// opens a submenu holding the entries up to its UI_END; id 0 with no text is a
// separator.
inline constexpr int UI_POPUP = 0x1;
inline constexpr int UI_END = 0x2;
inline constexpr int UI_CHECKED = 0x4;
inline constexpr int UI_GRAYED = 0x8;

struct UiMenuItem {
    int flags;
    int id;
    const char* text; // "&File", "&Open...\tCtrl+O": the tab starts the key text
    const char* textJa;
};

// A tool bar button; id 0 is a separator.
struct UiToolButton {
    int id;
    const char* tip;
};

// A status bar pane: its indicator id and initial text.
struct UiStatusPane {
    int id;
    const char* text;
};

namespace ui {

// The local paths of a text/uri-list drop (other URLs are skipped), and the
// mime data that drags local paths.
std::vector<std::string> PathsFromMime(const QMimeData* mime);
QMimeData* MimeForPaths(const std::vector<std::string>& paths);

// Builds a popup from a menu table; its actions carry their command ids.
// activated gets the id of a chosen entry.
QMenu* BuildMenu(const UiMenuItem* items, int count, QWidget* parent);
// The action of a command in a menu and its submenus; null when none.
QAction* FindMenuAction(QMenu* menu, int id);
// The update step on every action of the menu that has a command id.
void UpdateMenu(QMenu* menu, const CommandRouter& router);

// A widget bound to a window handle: messages to the handle run WindowProc
// on the GUI thread, whoever sent them.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    HWND Hwnd() const { return binding_ ? binding_->hwnd() : 0; }

protected:
    void BindWindow(QWidget* widget, const std::string& className);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
    QtWindowBinding* binding_ = nullptr;
};

class FrameWindow : public QMainWindow, public MessageTarget {
public:
    explicit FrameWindow(const std::string& className);
    ~FrameWindow() override;

    CommandRouter& Commands() { return commands_; }
    const CommandRouter& Commands() const { return commands_; }
    // Runs a command as a menu choice would; false when nobody handles it
    // or the update step disables it.
    bool RunCommand(int id);

    void SetMenu(const UiMenuItem* items, int count);
    void SetAccelerators(const AcceleratorTable& table) { accelerators_ = table; }
    const AcceleratorTable& Accelerators() const { return accelerators_; }
    QToolBar* AddToolBar(const QString& title, const UiToolButton* buttons, int count, Qt::ToolBarArea area);
    // Puts a control in place of the button at index (counting separators).
    void EmbedControl(QToolBar* bar, int index, QWidget* control);
    // A command that shows or hides a tool bar, checked while the bar shows.
    void RouteBarToggle(int id, QToolBar* bar);
    QAction* ToolAction(QToolBar* bar, int id) const;
    void SetStatusPanes(const UiStatusPane* panes, int count);
    int PaneCount() const { return static_cast<int>(panes_.size()); }
    void SetPaneText(int index, const QString& text);
    QString PaneText(int index) const;
    // The update step over the tool bars (menus update as they open).
    void UpdateCommands();
    void DragAcceptFiles(bool accept) { setAcceptDrops(accept); }
    // The list whose entries the menus holding its commands show (not owned;
    // null for none); choosing an entry runs open with its path, and an entry
    // that no longer opens leaves the list.
    void SetRecentFileList(RecentFileList* list, std::function<bool(const std::string&)> open);

protected:
    // WM_COMMAND: OnCommand with the low word; WM_TIMER: OnTimer;
    // WM_ACTIVATEAPP: OnActivateApp; WM_CLOSE: close().
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual bool OnCommand(int id, LPARAM lParam);
    virtual void OnTimer(UINT_PTR /*id*/) {}
    virtual void OnActivateApp(bool /*active*/) {}
    virtual void OnDropFiles(const std::vector<std::string>& /*paths*/) {}
    // Keys for this window before the accelerators; true consumes the key.
    virtual bool PreTranslateKey(QKeyEvent* /*event*/) { return false; }
    // Wheel turns over this window, before the widget under the mouse; true
    // consumes the turn.
    virtual bool PreTranslateWheel(QWheelEvent* /*event*/) { return false; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ActivationChanged(bool active);
    void FollowOwnedWindow(QObject* watched, QEvent::Type type);

    ActivationRule activation_;
    CommandRouter commands_;
    AcceleratorTable accelerators_;
    std::vector<QToolBar*> toolBars_;
    std::vector<QLabel*> panes_;
    RecentFileList* recentFiles_ = nullptr;
    std::function<bool(const std::string&)> openRecent_;
};

// A document: its path and modified flag, and the framework's save question.
class Document {
public:
    virtual ~Document() = default;
    const std::string& PathName() const { return path_; }
    void SetPathName(const std::string& path) { path_ = path; }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);
    virtual bool OnSaveDocument(const std::string& path);
    // Asks whether to save a modified document: Yes saves, No goes on,
    // Cancel (or a failed save) answers false.
    bool SaveModified(HWND owner);
    // The framework's word for a file it could not open, naming it.
    static void ReportOpenFailure(HWND owner, const std::string& path, const char* program);

private:
    std::string path_;
    bool modified_ = false;
};

// The application object: InitInstance builds the program's windows; a
// failed start still runs ExitInstance, so every step it took is undone.
class Application {
public:
    virtual ~Application() = default;
    // Makes the QApplication, starts, runs the event loop, exits. 1 when the
    // start failed, otherwise ExitInstance's code.
    int Run(int argc, char** argv);
    const std::vector<std::string>& Arguments() const { return args_; }

protected:
    virtual bool InitInstance() = 0;
    virtual int ExitInstance() { return 0; }

private:
    std::vector<std::string> args_;
};

} // namespace ui
