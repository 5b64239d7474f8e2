#include "platform/ui/progress.h"

#include "platform/qtwindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

ProgressWindow::ProgressWindow(QWidget* owner, const QString& title, const QString& text, bool cancellable)
    : QDialog(owner ? owner->window() : nullptr)
{
    setWindowTitle(title);
    setObjectName("ProgressWindow");
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(text, this);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    auto* row = new QHBoxLayout;
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    row->addWidget(bar_, 1);
    percent_ = new QLabel("0%", this);
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance("100%") + 4);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(percent_);
    layout->addLayout(row);
    if (cancellable) {
        cancel_ = new QPushButton("Cancel", this);
        connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(cancel_);
        layout->addLayout(buttons);
    }
    setMinimumWidth(360);
    // The work runs under it: nothing else of the program takes input.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    QApplication::processEvents();
}

ProgressWindow::ProgressWindow(HWND owner, const QString& title, const QString& text, bool cancellable)
    : ProgressWindow(QtWindowBinding::WidgetOf(owner), title, text, cancellable)
{
}

void ProgressWindow::SetText(const QString& text) { text_->setText(text); }

void ProgressWindow::SetTotal(long long total) { total_ = std::max(0LL, total); }

int ProgressWindow::Percent() const
{
    return total_ > 0 ? static_cast<int>(std::clamp(done_ * 100 / total_, 0LL, 100LL)) : 0;
}

bool ProgressWindow::Step(long long done)
{
    done_ = done;
    const int percent = Percent();
    if (bar_->value() != percent) {
        bar_->setValue(percent);
        percent_->setText(QString("%1%").arg(percent));
    }
    // The work holds the thread: the window paints and takes its button's
    // press here. Where the display is reached over a socket (a VNC or
    // Wayland screen) its input and its screen updates are socket events
    // too: leaving those out would freeze the window and its Cancel.
    QApplication::processEvents();
    return !cancelled_;
}

void ProgressWindow::reject()
{
    // Esc and the close box cancel only what can be cancelled.
    if (!cancel_)
        return;
    cancelled_ = true;
    cancel_->setEnabled(false);
    SetText("Cancelling...");
}

} // namespace ui
