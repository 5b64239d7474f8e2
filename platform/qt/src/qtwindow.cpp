/*
 * Joins the window-message queue of the GUI thread to Qt's event loop and ties widgets to window
 * handles. The queue's wake hook posts a Qt event, on which MessageBridge takes one message and
 * dispatches it; the poll hook runs Qt's events while code waits for messages. The bridge also
 * filters the application's events to keep the key state, and each QtWindowBinding filters its
 * widget's window to keep the active handle. The first binding installs the bridge.
 */
#include "platform/qtwindow.h"

#include "platform/msgloop.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <map>

namespace {

// Delivers the GUI thread's window messages from inside Qt's event loop, one
// per Qt event, so that Qt's own events keep their turn between them.
class MessageBridge : public QObject {
public:
    static void Install()
    {
        // The application owns the bridge and deletes it; the QPointer then turns null, so a later
        // call makes a new one.
        static QPointer<MessageBridge> bridge;
        if (!bridge)
            bridge = new MessageBridge;
    }

    bool event(QEvent* e) override
    {
        if (e->type() != DeliverEvent())
            return QObject::event(e);
        // Cleared before the message is taken, so that a wake during the dispatch posts a new
        // event and is not lost.
        posted_ = false;
        // Inside GetMessage, PeekMessage or PumpOneMessage the messages are
        // theirs to take, one at a time.
        if (InEventLoopPoll())
            return true;
        MSG msg{};
        if (TakeThreadMessage(&msg)) {
            if (msg.message == WM_QUIT) {
                // WM_QUIT is not dispatched; it ends Qt's loop with wParam as exit code.
                QCoreApplication::exit(static_cast<int>(msg.wParam));
            } else {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        return true;
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // 0 means a key without a virtual-key code, which is left out of the state.
            if (int vk = VirtualKey(static_cast<QKeyEvent*>(e)->key())) {
                const bool down = e->type() == QEvent::KeyPress;
                SetAsyncKeyState(vk, down);
                auto* widget = qobject_cast<QWidget*>(watched);
                // Only a press in a widget records a window; a release clears the entry, so a
                // later Hide does not touch that key.
                pressed_in_[static_cast<std::size_t>(vk)] = down && widget ? widget->window() : nullptr;
            }
            break;
        case QEvent::Hide:
        case QEvent::WindowBlocked:
            // A window that closes, or that a modal window blocks, no longer
            // gets the releases of the keys pressed in it: they count as up.
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
                ReleaseKeysOf(widget);
            break;
        case QEvent::ApplicationDeactivate:
            // Keys released while another application has the focus never
            // reach us: forget them all.
            for (int vk = 0; vk < 256; ++vk)
                SetAsyncKeyState(vk, false);
            break;
        case QEvent::Wheel:
            // Returning true swallows the wheel event; drop_wheel_ is set only while a poll that
            // asked for it runs.
            if (drop_wheel_)
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    MessageBridge() : QObject(QCoreApplication::instance())
    {
        QCoreApplication::instance()->installEventFilter(this);
        ThreadEventLoopHooks hooks;
        hooks.wake = [this] {
            // exchange lets only the first of several wakes post an event until event() has
            // cleared the flag, so a burst of messages does not flood Qt's queue.
            if (!posted_.exchange(true))
                QCoreApplication::postEvent(this, new QEvent(DeliverEvent()));
        };
        hooks.poll = [this](bool wait, bool drop_wheel) {
            // A handler run by processEvents may poll again, so the outer setting is saved and put
            // back.
            bool outer = drop_wheel_;
            drop_wheel_ = drop_wheel;
            QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
            drop_wheel_ = outer;
        };
        SetThreadEventLoopHooks(std::move(hooks));
    }
    // The hooks hold this and must not outlive the bridge.
    ~MessageBridge() override { SetThreadEventLoopHooks({}); }

    static QEvent::Type DeliverEvent()
    {
        // Registered once, because every registerEventType call hands out a new number.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    static int VirtualKey(int key)
    {
        switch (key) {
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Right:
            return VK_RIGHT;
        default:
            // Letters and digits carry the same codes in both.
            if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
                return key;
            return 0;
        }
    }

    void ReleaseKeysOf(const QWidget* window)
    {
        // Entries of destroyed windows are null and never match, since window is not null here.
        for (std::size_t vk = 0; vk < pressed_in_.size(); ++vk)
            if (pressed_in_[vk] == window) {
                SetAsyncKeyState(static_cast<int>(vk), false);
                pressed_in_[vk] = nullptr;
            }
    }

    std::atomic<bool> posted_{false};
    bool drop_wheel_ = false;
    // The window each held key was pressed in.
    std::array<QPointer<QWidget>, 256> pressed_in_;
};

// Holds QPointers, so a destroyed widget reads as null even while its handle is still listed.
std::map<HWND, QPointer<QWidget>>& BoundWidgets()
{
    static std::map<HWND, QPointer<QWidget>> widgets;
    return widgets;
}

} // namespace

QWidget* QtWindowBinding::WidgetOf(HWND hwnd)
{
    const auto it = BoundWidgets().find(hwnd);
    return it == BoundWidgets().end() ? nullptr : it->second.data();
}

QtWindowBinding::QtWindowBinding(QWidget* widget, const std::string& class_name, WindowProcedure procedure)
    : QObject(widget)
{
    // Installed first, so the hooks are in place before the new handle can get messages.
    MessageBridge::Install();
    // The callback may run after the widget is gone, so it holds a QPointer and checks it.
    QPointer<QWidget> target(widget);
    hwnd_ = RegisterWindow(class_name, widget->windowTitle().toStdString(), std::move(procedure), [target] {
        if (!target)
            return;
        QWidget* top = target->window();
        top->raise();
        top->activateWindow();
    });
    if (hwnd_)
        BoundWidgets()[hwnd_] = widget;
    widget->window()->installEventFilter(this);
    // A window that is already active gets no further WindowActivate, so its state is taken over
    // here.
    if (widget->window()->isActiveWindow())
        SetActiveWindow(hwnd_);
}

bool QtWindowBinding::eventFilter(QObject* watched, QEvent* e)
{
    // On deactivation the handle is cleared only if it is still the active one; otherwise a
    // binding activated just before would lose its place.
    if (e->type() == QEvent::WindowActivate)
        SetActiveWindow(hwnd_);
    else if (e->type() == QEvent::WindowDeactivate && GetActiveWindow() == hwnd_)
        SetActiveWindow(0);
    return QObject::eventFilter(watched, e);
}

QtWindowBinding::~QtWindowBinding()
{
    if (hwnd_) {
        // Taken off the list before the handle is destroyed, so WidgetOf no longer finds it while
        // DestroyWindow runs.
        BoundWidgets().erase(hwnd_);
        DestroyWindow(hwnd_);
    }
}
