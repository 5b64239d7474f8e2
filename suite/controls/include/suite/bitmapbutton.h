// MyBitmapBtn: a push button drawn from four bitmaps (normal, hot, pressed,
// disabled), lit while the pointer is over it, that posts its command to its
// owner when clicked and tells the owner when the pointer enters or leaves
// and when it is pressed or released.
// An optional mask says which pixels belong to the button (black ones);
// without a mask the bitmaps take the system's 3-D colours.
#pragma once

#include "platform/wintypes.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

namespace kovideo {

// The system's 3-D colours a bitmap's five greys become.
struct ThreeDColours {
    QRgb darkShadow, shadow, face, light, highlight;
    static ThreeDColours FromPalette(const QPalette& palette);
};
// KoVideo's recolouring: each channel below 240 rounded to (value + 16)
// with its low five bits cleared, from 240 on 255; then black, 0x808080,
// 0xC0C0C0, 0xE0E0E0 and white become the 3-D colours. exact (KoNavi's
// build): the greys are compared without rounding.
QRgb Recolour3D(QRgb pixel, const ThreeDColours& colours, bool exact = false);

class MyBitmapBtn : public QWidget {
public:
    enum State { Normal = 0, Hot = 1, Pressed = 2, Disabled = 3 };
    // The normal bitmap must exist and gives the size; a mask, when given,
    // must exist too. owner receives the command as WM_COMMAND.
    MyBitmapBtn(QWidget* parent, QPoint topLeft, std::array<QImage, 4> bitmaps, QImage mask, int command, HWND owner);
    bool Valid() const { return valid_; }

    void SetBitmaps(std::array<QImage, 4> bitmaps);
    int Command() const { return command_; }
    int CurrentState() const { return state_; }
    // WM_NOTIFY's state: 1 entered or pressed, 0 left, released or disabled,
    // a 0 only after a 1.
    std::function<void(int state)> notify;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool HitTest(QPoint local) const;
    void DrawButton(int state);
    void Notify(int state);

    std::array<QImage, 4> bitmaps_;
    QImage mask_;
    int command_;
    HWND owner_;
    int state_ = Normal;
    bool pressed_ = false;
    bool told_ = false; // the owner's last notice from this button was a 1
    bool valid_ = false;
};

} // namespace kovideo
