// MainToolBar: the frame's tool bar of thirteen bitmap push buttons at the
// places the frame's layout gives them, each posting its command to the
// frame.
#pragma once

#include "platform/wintypes.h"

#include <QWidget>

#include <functional>
#include <map>

namespace kovideo {

class MyBitmapBtn;

class MainToolBar : public QWidget {
public:
    static constexpr int kHeight = 32;
    // Buttons for owner's commands; notify gets a held button's command,
    // 0 when it is let go.
    MainToolBar(QWidget* parent, HWND owner, std::function<void(int command)> notify);

    // The buttons at their places for the full-size or the normal preview.
    void Place(bool fullSize);
    // The play list button's look: the strip shown or hidden.
    void ShowPlayListState(bool shown);
    // Each button enabled as its command is.
    void Enable(const std::function<bool(int command)>& enabled);
    MyBitmapBtn* Button(int command) const;

private:
    std::map<int, MyBitmapBtn*> buttons_;
};

} // namespace kovideo
