#include "kova/qttestsupport.h"

#include "kova/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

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

} // namespace kova::test
