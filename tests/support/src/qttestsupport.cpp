#include "kova/qttestsupport.h"

#include "kova/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>
#include <QtTest/QTest>

namespace kova::test {

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return WaitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        timeout);
}

bool SaveScreenshot(QWidget* widget, const QString& folder, const QString& name)
{
    return QDir().mkpath(folder) && widget->grab().save(folder + "/" + name);
}

void TypeIntoEdit(QLineEdit* edit, const std::string& text)
{
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(text));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

} // namespace kova::test
