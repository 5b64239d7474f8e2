// NaviToolBar: the main frame's tool bar of ten bitmap push buttons, placed
// by the bar itself for horizontal, vertical and floating docking. The
// button bitmaps are drawn here, in the five greys that take the system's
// 3-D colours.
#pragma once

#include "konavi/toolbarlayout.h"
#include "platform/wintypes.h"

#include <QImage>
#include <QTimer>
#include <QToolBar>

#include <array>
#include <functional>
#include <vector>

namespace kovideo {
class MyBitmapBtn;
}

namespace navi {

// Normal, hot, pressed and disabled, 23 x 23, of button index (0-9).
std::array<QImage, 4> ToolButtonBitmaps(int index);

class NaviToolBar : public QToolBar {
public:
    // owner: the frame's window, which the buttons' commands are posted to.
    NaviToolBar(QWidget* parent, HWND owner);

    kovideo::MyBitmapBtn* Button(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
    int LayoutKind() const { return layout_.Kind(); }
    // Places the buttons for a layout kind (nothing when they are there).
    void PlaceButtons(int kind);

    // Whether the frame's update rule enables a command (polled).
    std::function<bool(int command)> enabled;
    // The status-bar prompt while the pointer is over a button; empty when
    // it leaves.
    std::function<void(const QString& text)> prompt;

private:
    void Relayout();
    void UpdateButtons();

    QWidget* area_;
    std::vector<kovideo::MyBitmapBtn*> buttons_;
    ToolBarLayout layout_;
    QTimer update_;
};

} // namespace navi
