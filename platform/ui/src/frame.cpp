// Frame window, menus, tool bars, status panes, documents and the application.
#include "platform/ui/frame.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWidgetAction>

namespace ui {

std::vector<std::string> PathsFromMime(const QMimeData* mime)
{
    std::vector<std::string> paths;
    // A null mime object or one without URLs gives an empty list; URLs that are not local files
    // are left out, so a dragged web link yields no path.
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

QMimeData* MimeForPaths(const std::vector<std::string>& paths)
{
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(p));
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

namespace {

int CommandOf(const QAction* action)
{
    // 0 stands for no command: separators and submenus carry no data.
    return action->data().isValid() ? action->data().toInt() : 0;
}

// One level of a menu table from index i up to its UI_END; returns the
// index after it.
int FillMenu(QMenu* menu, const UiMenuItem* items, int count, int i)
{
    for (; i < count; ++i) {
        const UiMenuItem& item = items[i];
        if (item.flags & UI_END)
            return i + 1;
        if (item.flags & UI_POPUP) {
            QMenu* sub = menu->addMenu(Localised(item.text, item.textJa));
            // The nested call returns the index after its UI_END, and the loop's ++i adds one
            // more, hence the -1: a popup at 4 whose UI_END is at 7 returns 8, i becomes 7, and
            // the loop goes on at 8.
            i = FillMenu(sub, items, count, i + 1) - 1;
            continue;
        }
        if (item.id == 0 && !item.text) {
            menu->addSeparator();
            continue;
        }
        // "Open...\tCtrl+O": the key text shows on the right.
        const QStringList parts = Localised(item.text, item.textJa).split(u'\t');
        QAction* action = menu->addAction(parts.value(0));
        if (parts.size() > 1)
            action->setShortcut(QKeySequence(parts[1]));
        action->setShortcutContext(Qt::WidgetShortcut); // the accelerator table decides, not Qt
        action->setData(item.id);
        // Only a checked entry shows a mark; an unchecked one shows none.
        action->setCheckable(item.flags & UI_CHECKED);
        action->setChecked(item.flags & UI_CHECKED);
        action->setEnabled(!(item.flags & UI_GRAYED));
    }
    return i;
}

void ApplyUpdate(QAction* action, const CmdUi& state)
{
    action->setEnabled(state.enabled);
    // The mark shows while checked; unchecked, the entry shows no box.
    action->setCheckable(state.checked);
    action->setChecked(state.checked);
    if (state.text)
        action->setText(QString::fromStdString(*state.text));
}

int Modifiers(Qt::KeyboardModifiers m)
{
    // Other bits, such as the keypad's, are dropped: the accelerator table compares modifiers for
    // equality, and a leftover bit would keep a key from matching.
    return (m & Qt::ShiftModifier ? FSHIFT : 0) | (m & Qt::ControlModifier ? FCONTROL : 0) |
           (m & Qt::AltModifier ? FALT : 0);
}

} // namespace

QMenu* BuildMenu(const UiMenuItem* items, int count, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    FillMenu(menu, items, count, 0);
    return menu;
}

QAction* FindMenuAction(QMenu* menu, int id)
{
    // Searches depth first. An action that opens a submenu is never the answer itself, and id 0
    // finds nothing, since separators carry it too.
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* found = FindMenuAction(a->menu(), id))
                return found;
        } else if (CommandOf(a) == id && id != 0)
            return a;
    }
    return nullptr;
}

void UpdateMenu(QMenu* menu, const CommandRouter& router)
{
    for (QAction* a : menu->actions()) {
        if (a->menu())
            UpdateMenu(a->menu(), router);
        else if (int id = CommandOf(a))
            ApplyUpdate(a, router.Update(id));
    }
}

void MessageTarget::BindWindow(QWidget* widget, const std::string& className)
{
    binding_ = new QtWindowBinding(widget, className, [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
}

FrameWindow::FrameWindow(const std::string& className)
{
    BindWindow(this, className);
    // Installed on the application, since keys go to whichever child has the focus and the owned
    // dialogs are followed too; the filter sorts out what concerns this window.
    qApp->installEventFilter(this);
    // The program's activation, as the system reports it to its top windows.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { ActivationChanged(state == Qt::ApplicationActive); });
    // The update step runs while the program idles, as often as a person
    // could notice.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, [this] { UpdateCommands(); });
    idle->start(200);
}

FrameWindow::~FrameWindow()
{
    // Taken off while the frame is still whole; the child widgets deleted later by the base class
    // still send events.
    qApp->removeEventFilter(this);
}

bool FrameWindow::RunCommand(int id)
{
    // Asked afresh, because a tool button can show a state some 200 ms old. A command that no
    // router handles counts as disabled too, unless an update handler enables it.
    if (!commands_.Update(id).enabled)
        return false;
    return OnCommand(id, 0);
}

bool FrameWindow::OnCommand(int id, LPARAM)
{
    return commands_.Route(id);
}

LRESULT FrameWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        return OnCommand(LOWORD(static_cast<DWORD>(wParam)), lParam) ? 0 : 1;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_ACTIVATEAPP:
        activation_.Told(wParam != 0);
        OnActivateApp(wParam != 0);
        return 0;
    case WM_CLOSE:
        close();
        return 0;
    default:
        return 0;
    }
}

void FrameWindow::SetRecentFileList(RecentFileList* list, std::function<bool(const std::string&)> open)
{
    // The routes are added once. Their handlers read recentFiles_ and openRecent_ when they run,
    // so a later call just swaps these two; the list is not copied and has to outlive its use
    // here.
    const bool routed = recentFiles_ || openRecent_;
    recentFiles_ = list;
    openRecent_ = std::move(open);
    if (routed)
        return;
    const int first = RecentFileList::kFirstCommand, last = first + RecentFileList::kMaxSize - 1;
    // The id gives the index: kFirstCommand + 2 is entry 2, the third newest.
    commands_.OnRange(first, last, [this](int id) {
        // A file that no longer opens leaves the list.
        if (recentFiles_ && (!openRecent_ || !openRecent_(recentFiles_->PathOfCommand(id))))
            recentFiles_->Remove(id - RecentFileList::kFirstCommand);
    });
    // Commands past the end of the list have an empty path and stay disabled, so RunCommand does
    // not get to the handler with them.
    commands_.OnUpdateRange(
        first, last, [this](CmdUi& cmd) { cmd.Enable(recentFiles_ && !recentFiles_->PathOfCommand(cmd.id).empty()); });
}

void FrameWindow::SetMenu(const UiMenuItem* items, int count)
{
    QMenuBar* bar = menuBar();
    bar->clear();
    // No step in the loop head: FillMenu returns the index after the popup's UI_END, where the
    // next top-level popup may start. Entries outside a popup are passed over.
    for (int i = 0; i < count;) {
        if (!(items[i].flags & UI_POPUP)) {
            ++i;
            continue;
        }
        QMenu* menu = bar->addMenu(Localised(items[i].text, items[i].textJa));
        i = FillMenu(menu, items, count, i + 1);
        // The recent files go in first, so that the update that follows also sets the state of the
        // new entries.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            if (recentFiles_)
                recentFiles_->UpdateMenu(menu);
            UpdateMenu(menu, commands_);
        });
        // QMenu emits triggered for the entries of its submenus as well, so one connection per top
        // menu serves the whole tree.
        connect(menu, &QMenu::triggered, this, [this](QAction* a) {
            if (int id = CommandOf(a))
                RunCommand(id);
        });
    }
}

QToolBar* FrameWindow::AddToolBar(const QString& title, const UiToolButton* buttons, int count, Qt::ToolBarArea area)
{
    auto* bar = new QToolBar(title, this);
    bar->setObjectName(title);
    for (int i = 0; i < count; ++i) {
        if (buttons[i].id == 0) {
            bar->addSeparator();
            continue;
        }
        const int id = buttons[i].id;
        QAction* a = bar->addAction(QString::fromUtf8(buttons[i].tip));
        a->setToolTip(QString::fromUtf8(buttons[i].tip));
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
    QMainWindow::addToolBar(area, bar);
    toolBars_.push_back(bar);
    return bar;
}

void FrameWindow::EmbedControl(QToolBar* bar, int index, QWidget* control)
{
    const QList<QAction*> actions = bar->actions();
    // The index counts separators too; one out of range appends the control.
    if (index < 0 || index >= actions.size()) {
        bar->addWidget(control);
        return;
    }
    QAction* old = actions[index];
    // Inserted before the old action goes, so the control takes its place and the later indexes
    // stay valid.
    bar->insertWidget(old, control);
    bar->removeAction(old);
}

void FrameWindow::RouteBarToggle(int id, QToolBar* bar)
{
    commands_.On(id, [bar] { bar->setVisible(!bar->isVisible()); });
    commands_.OnUpdate(id, [bar](CmdUi& cmd) { cmd.SetCheck(bar->isVisible()); });
}

QAction* FrameWindow::ToolAction(QToolBar* bar, int id) const
{
    for (QAction* a : bar->actions())
        if (CommandOf(a) == id)
            return a;
    return nullptr;
}

void FrameWindow::SetStatusPanes(const UiStatusPane* panes, int count)
{
    for (QLabel* l : panes_)
        delete l;
    panes_.clear();
    for (int i = 0; i < count; ++i) {
        auto* label = new QLabel(QString::fromUtf8(panes[i].text ? panes[i].text : ""), this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Pane 0 takes the free width, as the original's separator pane does.
        if (i == 0)
            statusBar()->addWidget(label, 1);
        else
            statusBar()->addPermanentWidget(label);
        panes_.push_back(label);
    }
}

void FrameWindow::SetPaneText(int index, const QString& text)
{
    if (index >= 0 && index < PaneCount())
        panes_[static_cast<std::size_t>(index)]->setText(text);
}

QString FrameWindow::PaneText(int index) const
{
    return index >= 0 && index < PaneCount() ? panes_[static_cast<std::size_t>(index)]->text() : QString();
}

void FrameWindow::UpdateCommands()
{
    for (QToolBar* bar : toolBars_)
        for (QAction* a : bar->actions())
            if (int id = CommandOf(a))
                ApplyUpdate(a, commands_.Update(id));
}

void FrameWindow::ActivationChanged(bool active)
{
    switch (activation_.Changed(active, ActivationRule::Clock::now())) {
    case ActivationRule::Step::Deliver:
        OnActivateApp(active);
        break;
    case ActivationRule::Step::TakeBack:
        // The activation goes to the modal dialog if there is one, as the frame behind it could
        // not take input. The rule still counts the program as active, so a report of activation
        // that follows is ignored and OnActivateApp hears of neither.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->activateWindow();
        else
            activateWindow();
        break;
    case ActivationRule::Step::Ignore:
        break;
    }
}

// The dialogs and windows this frame owns, from shown to activated or gone.
void FrameWindow::FollowOwnedWindow(QObject* watched, QEvent::Type type)
{
    // Handled before the cast and the checks: Gone uses just the address and does nothing for a
    // window it does not hold.
    if (type == QEvent::Hide || type == QEvent::Destroy) {
        activation_.Gone(watched, ActivationRule::Clock::now());
        return;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    // Follows windows owned directly by this frame; for a dialog opened from another dialog, the
    // parent's window is that dialog, so it is left out.
    if (!w || !w->isWindow() || w == this || !w->parentWidget() || w->parentWidget()->window() != this)
        return;
    // Popup menus, tool tips and the like are other window types and are not followed.
    if (w->windowType() != Qt::Dialog && w->windowType() != Qt::Window)
        return;
    if (type == QEvent::Show)
        activation_.Shown(w);
    else
        activation_.Activated(w);
}

bool FrameWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::Hide:
    case QEvent::Destroy:
        FollowOwnedWindow(watched, event->type());
        return QMainWindow::eventFilter(watched, event);
    case QEvent::KeyPress:
    case QEvent::Wheel:
        break;
    default:
        return QMainWindow::eventFilter(watched, event);
    }
    // Keys and wheel turns of this window only, not those of its dialogs.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this)
        return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::Wheel)
        return PreTranslateWheel(static_cast<QWheelEvent*>(event)) || QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (PreTranslateKey(key))
        return true;
    // The key is used up even when RunCommand refuses a disabled command, so it does not reach the
    // focused control as typing.
    if (int id = accelerators_.Find(key->key(), Modifiers(key->modifiers()))) {
        RunCommand(id);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrameWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Without an accepted enter event Qt sends no drop, so drags without local files are turned
    // away here.
    if (!PathsFromMime(event->mimeData()).empty())
        event->acceptProposedAction();
}

void FrameWindow::dropEvent(QDropEvent* event)
{
    const std::vector<std::string> paths = PathsFromMime(event->mimeData());
    if (paths.empty())
        return;
    event->acceptProposedAction();
    OnDropFiles(paths);
}

bool Document::OnNewDocument()
{
    path_.clear();
    modified_ = false;
    return true;
}

bool Document::OnOpenDocument(const std::string& path)
{
    path_ = path;
    modified_ = false;
    return true;
}

bool Document::OnSaveDocument(const std::string& path)
{
    // Writes nothing itself. As it clears the modified mark, a derived class should call it once
    // its own write has succeeded.
    path_ = path;
    modified_ = false;
    return true;
}

void Document::ReportOpenFailure(HWND owner, const std::string& path, const char* program)
{
    const std::string text = "Failed to open document.\n" + path;
    MessageBox(owner, text.c_str(), program, MB_OK | MB_ICONSTOP);
}

bool Document::SaveModified(HWND owner)
{
    // True means that the caller may drop the document: nothing to save, saving declined, or
    // saved. False keeps it.
    if (!modified_)
        return true;
    // For "/home/b.txt" this is "b.txt"; without a slash npos + 1 wraps to 0 and the whole path is
    // the name.
    const std::string name = path_.empty() ? "Untitled" : path_.substr(path_.find_last_of('/') + 1);
    const std::string question = "Save changes to " + name + "?";
    switch (MessageBox(owner, question.c_str(), nullptr, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDNO:
        return true;
    case IDYES:
        break;
    default:
        return false;
    }
    std::string target = path_;
    if (target.empty()) {
        FileDialogRequest request;
        request.owner = owner;
        request.open = false;
        request.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
        std::vector<std::string> chosen;
        if (FileDialog(request, chosen) != IDOK || chosen.empty())
            return false;
        target = chosen.front();
    }
    return OnSaveDocument(target);
}

int Application::Run(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Copied after QApplication is made, which removes the arguments it handles itself from argv
    // and argc.
    args_.assign(argv, argv + argc);
    if (!InitInstance()) {
        // ExitInstance also runs after a failed start, so it has to cope with what InitInstance
        // left undone.
        ExitInstance();
        return 1;
    }
    app.exec();
    // The exit code is the one ExitInstance gives; that of exec() is dropped.
    return ExitInstance();
}

} // namespace ui
