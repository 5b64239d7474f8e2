// Binds a Qt widget to a window handle, so that the messages other threads
// and processes post or send to the handle run the widget's window procedure
// on the GUI thread, and a request to bring the handle to the front raises
// the widget's window. The first binding also makes the GUI thread keep the
// key state (GetAsyncKeyState) from the application's key events, and the
// handle is the active window (GetActiveWindow) while the widget's window is.
#pragma once

#include "platform/window.h"

#include <QObject>
#include <string>

class QWidget;

class QtWindowBinding : public QObject {
public:
    // Made on the GUI thread. The binding is a child of the widget: it goes,
    // and its handle with it, when the widget goes. The handle's title is the
    // widget's window title at binding time.
    QtWindowBinding(QWidget* widget, const std::string& class_name, WindowProcedure procedure);
    ~QtWindowBinding() override;

    // 0 when no handle could be made (last error set).
    HWND hwnd() const { return hwnd_; }
    // The widget bound to a handle of this process; null for another
    // process's window or one that is gone. GUI thread only.
    static QWidget* WidgetOf(HWND hwnd);

protected:
    // Follows the activation of the widget's window (GetActiveWindow).
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    HWND hwnd_ = 0;
};
