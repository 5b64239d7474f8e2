// A splash window: its bitmap at its top left, centred over the main window
// (or the screen), gone after 750 ms, when the main window repaints at once.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace ui {

class SplashWindow : public QWidget {
public:
    static constexpr int kShowMs = 750;

    // Shows itself; deletes itself when its time is up (or with the main
    // window, which owns it).
    SplashWindow(const QImage& bitmap, QWidget* mainWindow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QImage bitmap_;
    QPointer<QWidget> main_;
};

} // namespace ui
